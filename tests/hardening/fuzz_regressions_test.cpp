// Inputs the fuzz targets found, kept as plain tests so the normal build
// checks them too (their bytes are also in the fuzz corpus).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/keys.h"
#include "files/names.h"

namespace tnvx {
namespace {

// A "*" in the pattern is a wildcard even where the name holds a "*" too:
// names on disk may contain one, and "*.*" lists every name.
TEST(FuzzRegressions, StarInTheNameDoesNotTakeThePatternsStar) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "*a.b", true},  {"*.*", "*", true},  {"*", "**x", true}, {"*.PRO", "*.pro", true},
      {"a*c", "a*b*c", true}, {"*b", "*a", false}, {"?*", "*", true},  {"*.TXT", "*.PRO", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// The events in script notation, for readable failures.
std::vector<std::string> Decode(const std::string& bytes, size_t piece) {
  KeyDecoder decoder;
  std::vector<std::string> events;
  for (size_t pos = 0; pos < bytes.size(); pos += piece)
    for (const Event& e : decoder.Feed(bytes.substr(pos, piece)))
      events.push_back(DescribeEvent(e));
  for (const Event& e : decoder.Flush()) events.push_back(DescribeEvent(e));
  EXPECT_FALSE(decoder.Pending());
  return events;
}

// An over-long escape sequence (line noise) gives the same keys however the
// terminal's reads cut it.
TEST(FuzzRegressions, LongEscapeSequenceDecodesTheSameInAnyPieces) {
  const std::vector<std::string> inputs = {
      "\x1b[" + std::string(34, '9') + "x",
      "\x1b[" + std::string(40, '1') + "~a",
      "\x1b[<" + std::string(33, '0') + ";1;1M",
      "\x1b[" + std::string(31, '9') + "A\x1b[B",
  };
  for (const std::string& in : inputs) {
    const std::vector<std::string> whole = Decode(in, in.size());
    for (size_t piece = 1; piece <= 16; ++piece)
      EXPECT_EQ(Decode(in, piece), whole)
          << "piece " << piece << ": " << testing::PrintToString(in);
  }
  // Swallowed whole, its final byte too: nothing of it is typed.
  EXPECT_EQ(Decode("\x1b[" + std::string(40, '1') + "~a", 64), std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace tnvx
