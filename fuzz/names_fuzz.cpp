// Names as the user types them and as the disk holds them: the PC set to
// UTF-8 and back, the name normalising and splitting, and the wildcard match
// of the listings, on any bytes.
//
// The first byte splits the rest into a pattern and a name.
//
// Properties: typed PC text survives the way to the disk and back; a name
// from the disk becomes at most as many PC characters as it has bytes, and
// one that came from PC text comes back as that text; a normalised name
// splits into its directory and its file name part; a name without
// wildcards matches itself in any case, and "*" and "*.*" match every name.
#include <string>

#include "files/cp437.h"
#include "files/names.h"
#include "files/text.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  if (size < 1) return 0;
  const size_t cut = data[0] <= size - 1 ? data[0] : size - 1;
  const std::string_view pattern = fuzz::AsText(data + 1, cut);
  const std::string_view name = fuzz::AsText(data + 1 + cut, size - 1 - cut);

  const std::string utf8 = PcToUtf8(name);
  FUZZ_CHECK(Utf8ToPc(utf8, '?') == name);
  FUZZ_CHECK(Utf8ToPc(name, '?').size() <= name.size());

  const std::string normal = NormaliseName(name);
  FUZZ_CHECK(normal.find('\\') == std::string::npos);
  FUZZ_CHECK(normal.empty() || normal.back() != ' ');
  FUZZ_CHECK(DirectoryPart(normal) + FileNamePart(normal) == normal);
  FUZZ_CHECK(FileNamePart(normal).find('/') == std::string::npos);

  // The listings match bare names; a NUL or a "/" is never in one.
  const std::string bare = FileNamePart(normal);
  if (bare.find('\0') == std::string::npos) {
    FUZZ_CHECK(WildcardMatch("*", bare));
    FUZZ_CHECK(WildcardMatch("*.*", bare));
    if (!HasWildcards(bare)) {
      FUZZ_CHECK(WildcardMatch(bare, bare));
      FUZZ_CHECK(WildcardMatch(ToUpper(bare), ToLower(bare)));
    }
  }
  WildcardMatch(pattern, name);  // any pattern against any name: no crash, no hang
  return 0;
}
