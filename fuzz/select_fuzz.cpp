// The keyword selector on any record file and any nine terms: the word
// split, the term match and the select file, against a plain reading of the
// rule.
//
// The last bytes of the input choose the terms: each typed as text (with or
// without the trailing "*"), or taken from a word of the record file so that
// hits are common; the rest is the record file.
//
// Properties: the word split never yields a delimiter and is the line cut
// at its delimiters; a record is selected exactly when some word of it
// equals (or, for a truncated term, begins with) a term of nest 1 and one of
// nest 2 (when nest 2 has a term) and none equals one of nest 3, letters
// a-z taken without regard to case, terms that hold a delimiter never
// matching; the select file is the selected records' lines, each with CR
// LF, in file order.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/text.h"
#include "records/index_engine.h"
#include "records/select_engine.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

bool IsDelimiter(char c) {
  return kTermDelimiters.find(c) != std::string_view::npos;
}

bool WordMatches(std::string_view word, const SearchTerm& term) {
  if (term.text.empty() || term.text.find('\0') != std::string::npos ||
      std::any_of(term.text.begin(), term.text.end(), IsDelimiter))
    return false;
  const std::string upper = ToUpper(word);
  return term.truncated ? upper.starts_with(term.text) : upper == term.text;
}

bool ReferenceHit(const std::vector<std::string>& lines, const SearchTerms& terms) {
  bool hit[kNests] = {false, false, false};
  for (const std::string& line : lines)
    for (std::string_view word : SplitWords(line))
      for (int nest = 0; nest < kNests; ++nest)
        for (int k = 0; k < kTermsPerNest; ++k) hit[nest] |= WordMatches(word, terms.at(nest, k));
  const bool nest2_required = !terms.at(1, 0).text.empty();
  return hit[0] && (!nest2_required || hit[1]) && !hit[2];
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  FuzzedDataProvider fdp(data, size);
  struct Choice {
    bool from_file;
    uint16_t pick;
    bool truncated;
    std::string typed;
  };
  std::vector<Choice> choices;
  for (int t = 0; t < kTermCount; ++t) {
    Choice c;
    c.from_file = fdp.ConsumeBool();
    c.pick = fdp.ConsumeIntegral<uint16_t>();
    c.truncated = fdp.ConsumeBool();
    c.typed = c.from_file ? std::string() : fdp.ConsumeRandomLengthString(kTermWidth);
    choices.push_back(std::move(c));
  }
  const std::string bytes = fdp.ConsumeRemainingBytesAsString();

  // The word split, and the words a term may be taken from.
  std::vector<std::string> words;
  {
    MemoryLineSource lines(bytes);
    for (std::string_view line; lines.Next(line);) {
      const std::vector<std::string_view> pieces = SplitWords(line);
      FUZZ_CHECK(!pieces.empty());
      for (std::string_view w : pieces) {
        FUZZ_CHECK(std::none_of(w.begin(), w.end(), IsDelimiter));
        if (!w.empty()) words.emplace_back(w);
      }
      // The pieces are the trimmed line cut at every delimiter.
      const size_t first = line.find_first_not_of(' ');
      const std::string_view trimmed =
          first == std::string_view::npos
              ? std::string_view()
              : line.substr(first, line.find_last_not_of(' ') - first + 1);
      size_t length = pieces.size() - 1;
      for (std::string_view w : pieces) length += w.size();
      FUZZ_CHECK(length == trimmed.size());
    }
  }

  SearchTerms terms;
  for (int t = 0; t < kTermCount; ++t) {
    const Choice& c = choices[static_cast<size_t>(t)];
    std::string typed = c.typed;
    if (c.from_file && !words.empty()) {
      typed = words[c.pick % words.size()].substr(0, kTermWidth);
      if (c.truncated && typed.size() > 1) typed.resize(1 + c.pick % (typed.size() - 1));
      if (c.truncated) typed += '*';
    }
    terms.terms[static_cast<size_t>(t)] = ParseTerm(typed);
    FUZZ_CHECK(terms.terms[static_cast<size_t>(t)].text ==
               ToUpper(typed.ends_with('*') ? std::string_view(typed).substr(0, typed.size() - 1)
                                            : std::string_view(typed)));
  }

  MemoryLineSource source(bytes);
  RecordIndex index;
  index.Reset();
  BuildRecordIndex(source, index, {}, kNoLineLimit);

  std::string expected;
  int64_t expected_hits = 0;
  {
    MemoryLineSource reading(bytes);
    RecordLineReader reader(reading);
    for (int64_t r = 1; r <= index.count; ++r) {
      FUZZ_CHECK(reader.Start(ReadRecordLines(index, r)));
      std::vector<std::string> lines;
      for (std::string_view line; reader.Next(line);) lines.emplace_back(line);
      if (!ReferenceHit(lines, terms)) continue;
      ++expected_hits;
      for (const std::string& line : lines) expected += line + "\r\n";
    }
  }

  MemoryLineSource record_file(bytes);
  StringSink out;
  const SelectResult result = RunSelect(record_file, index, terms, out);
  FUZZ_CHECK(result.read_error == 0 && result.write_error == 0);
  FUZZ_CHECK(result.hits == expected_hits);
  FUZZ_CHECK(out.bytes() == expected);
  return 0;
}
