// The command line of tnvx's batch commands on any words: the option reader
// and the list splitter, with the options every command takes.
//
// The input is cut at NUL bytes into words.
//
// Properties: a refused command line says why; in an accepted one every
// value read belongs to an option of the command that takes one, and the
// names are words of the line, in their order; a list split at its commas
// joins back to its text.
#include <string>
#include <vector>

#include "batch/arguments.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  using namespace tnvx::batch;
  const std::string_view text = fuzz::AsText(data, size);
  const std::vector<std::string> words = fuzz::SplitAtNul(text);
  static constexpr Option kOptions[] = {
      {"types", 't', true}, {"separate", 's', true}, {"output", 'o', true},
      {"nest1", 0, true},   {"nest2", 0, true},      {"nest3", 0, true},
      {"map", 0, true},     {"verbose", 'v', false}, {"print", 0, false},
  };
  Arguments args;
  std::string error;
  if (!ParseArguments(words, kOptions, args, error)) {
    FUZZ_CHECK(!error.empty());
  } else {
    for (const auto& [name, value] : args.values) {
      bool known = false;
      for (const Option& o : kOptions) known = known || (o.name == name && o.takes_value);
      FUZZ_CHECK(known);
    }
    size_t at = 0;
    for (const std::string& name : args.names) {
      while (at < words.size() && words[at] != name) ++at;
      FUZZ_CHECK(at < words.size());
      ++at;
    }
  }
  for (const std::string& word : words) {
    const std::vector<std::string> items = SplitList(word);
    std::string joined;
    for (size_t i = 0; i < items.size(); ++i) joined += (i > 0 ? "," : "") + items[i];
    FUZZ_CHECK(joined == word);
  }
  return 0;
}
