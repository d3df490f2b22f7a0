// What the utilities program takes from outside: its command line, typed
// locations and names found on disk, turned into list entries, the
// list file and locations.
//
// The input is cut at NUL bytes into words: the command line, and each word
// also a name on disk and a typed location.
//
// Properties: the command line always gives a pattern, and a refusal has
// its reason without control characters; a name on disk is
// shown in its cells and never more, a directory entry in its 40; every
// entry is 40 cells; the size column is 8 cells for any size; the list file
// holds one CR LF line per name; a location has a pattern; a valid list
// file name has none of the characters it may not have.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "support/fuzz_support.h"
#include "utilities/command_line_engine.h"
#include "utilities/dir_list_engine.h"
#include "utilities/list_file_engine.h"
#include "utilities/location_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  FuzzedDataProvider fdp(data, size);
  const int64_t a_size = fdp.ConsumeIntegral<int64_t>();
  const std::string text = fdp.ConsumeRemainingBytesAsString();
  const std::vector<std::string> words = fuzz::SplitAtNul(text);

  const UtilityOptions options = ParseUtilityCommandLine(words);
  FUZZ_CHECK(!options.pattern.empty());
  // A refusal goes to standard error: it says why, with no control character.
  FUZZ_CHECK((options.request == UtilityRequest::kRefused) == !options.refusal.empty());
  for (char c : options.refusal) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32);
  FUZZ_CHECK(SizeColumn(a_size < 0 ? -(a_size + 1) : a_size).size() == 8);

  for (const std::string& word : words) {
    FUZZ_CHECK(ShownFileName(word).size() <= static_cast<size_t>(kShownNameCells));
    FUZZ_CHECK(ShownDirectoryName(word).size() <= static_cast<size_t>(kEntryWidth));
    for (EntryKind kind : {EntryKind::kParent, EntryKind::kDirectory, EntryKind::kFile}) {
      ListEntry entry;
      entry.kind = kind;
      entry.name = word;
      entry.size = a_size < 0 ? 0 : a_size;
      entry.mtime = a_size;
      entry.broken_link = kind == EntryKind::kFile && (a_size & 1) != 0;
      FUZZ_CHECK(EntryText(entry).size() == static_cast<size_t>(kEntryWidth));
    }
    const Location at = SplitLocation(word);
    FUZZ_CHECK(!at.pattern.empty());
    PatternOf(word);
    ListedLocation(word, at.pattern);
    FUZZ_CHECK(ListedPath(word).ends_with('/'));
    if (IsValidListFileName(word)) {
      FUZZ_CHECK(!word.empty() && word.size() <= static_cast<size_t>(kListFileNameMax));
      for (char c : word) FUZZ_CHECK(static_cast<unsigned char>(c) >= 33 && c != '*' && c != '?');
    }
  }
  const std::string list = ListFileText("/some/dir/", words);
  size_t lines = 0;
  for (size_t pos = 0; (pos = list.find("\r\n", pos)) != std::string::npos; pos += 2) ++lines;
  FUZZ_CHECK(lines >= words.size());
  return 0;
}
