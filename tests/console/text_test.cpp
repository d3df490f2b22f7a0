/*
 * Checks string helpers for searching, counting, trimming, byte cleanup, case, number text and
 * padding. Positions in a text count from 1, and 0 means nothing was found. The searches and the
 * number conversions run through tables of cases in a loop, while the other helpers are called
 * directly. The tests share no state, so their order does not matter.
 */
#include "console/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tnvx {
namespace {

struct SearchCase {
  int start;
  std::string text;
  std::string pattern;
  int expected;
};

// A start of -1 searches the whole text; any other start here is the last position where a match
// may begin. The backslashes stand at 3 and 9, so start 7 finds 3 and start 2 finds none.
TEST(TextSearch, InstrLast) {
  const std::vector<SearchCase> cases = {
      {-1, "C:\\TOOLS\\PROGRAM.EXE", "\\", 9},
      {7, "C:\\TOOLS\\PROGRAM.EXE", "\\", 3},
      {9, "C:\\TOOLS\\PROGRAM.EXE", "\\", 9},  // a match beginning at start counts
      {2, "C:\\TOOLS\\PROGRAM.EXE", "\\", 0},
      {-1, "abcabc", "b?", 5},
      {-1, "abcabc", "?", 6},
      {100, "abcabc", "bc", 5},  // start past the end searches everything
      {-1, "ab", "abc", 0},      // pattern longer than text
      {-1, "abc", "x", 0},
      {-1, "", "a", 0},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(InstrLast(c.start, c.text, c.pattern), c.expected)
        << c.start << " '" << c.text << "' '" << c.pattern << "'";
  }
}

// The search runs forward from start, and "?" stands for any one character: "c?b" fits "cab" at
// position 3 of "abcabc". A start of 0 or past the end gives 0, and so does an empty text, even
// with an empty pattern.
TEST(TextSearch, InstrWildAndNoCase) {
  const std::vector<SearchCase> cases = {
      {1, "Record - 12", "Record", 1},
      {2, "Record - 12", "Record", 0},
      {1, "abcabc", "c?b", 3},
      {4, "abcabc", "abc", 4},
      {5, "abcabc", "abc", 0},
      {3, "abc", "", 3},  // empty pattern yields start
      {0, "abc", "a", 0},
      {1, "", "", 0},  // empty text
      {9, "abc", "a", 0},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(InstrWild(c.start, c.text, c.pattern), c.expected)
        << c.start << " '" << c.text << "' '" << c.pattern << "'";
  }
  EXPECT_EQ(InstrWild(1, "Record", "RECORD"), 0);
  EXPECT_EQ(InstrWildNoCase(1, "a Record", "rECo?d"), 3);
  EXPECT_EQ(InstrWildNoCase(4, "a Record", "record"), 0);
  EXPECT_EQ(InstrWildNoCase(2, "xyz", ""), 2);
}

TEST(TextSearch, FindAnyCountMatchesCountCharsIn) {
  // The characters of the set are taken literally here: "*" and "?" match nothing in the name, so
  // the X at 7 is the first hit.
  EXPECT_EQ(FindAnyNoCase(1, "file.TXT", "*?x"), 7);
  // The earliest place in the text wins, not the first character of the set: the dot at 5 comes
  // before the T at 6.
  EXPECT_EQ(FindAnyNoCase(1, "file.TXT", "T."), 5);
  EXPECT_EQ(FindAnyNoCase(7, "file.TXT", "x"), 7);
  EXPECT_EQ(FindAnyNoCase(8, "file.TXT", "x"), 0);
  EXPECT_EQ(FindAnyNoCase(9, "file.TXT", "t"), 0);  // start past the end
  EXPECT_EQ(FindAnyNoCase(1, "file", ""), 0);

  EXPECT_EQ(CountMatches("aaaa", "aa"), 2);  // non-overlapping
  EXPECT_EQ(CountMatches("a-b-c", "?-"), 2);
  EXPECT_EQ(CountMatches("abc", ""), 0);
  EXPECT_EQ(CountMatches("ab", "abc"), 0);

  EXPECT_EQ(CountCharsIn("hello", "lo"), 3);  // l, l, o
  EXPECT_EQ(CountCharsIn("abc", ""), 0);
}

TEST(TextTrim, BlanksAndNuls) {
  // Built by count, because a string made from the literal "\0" would end at the NUL and be empty.
  const std::string nul(1, '\0');
  EXPECT_EQ(LeadingBlanks("  " + nul + " x "), 4);
  EXPECT_EQ(LeadingBlanks(""), 0);
  EXPECT_EQ(TrimBlanksNuls(nul + "  a b " + nul + " "), "a b");
  EXPECT_EQ(TrimBlanksNuls("   "), "");
  EXPECT_EQ(TrimRight("  a b   "), "  a b");
}

TEST(TextBytes, StripHighBitAndReplaceControls) {
  std::string t = "\xC1\x42\x8D";
  // Clearing bit 7 turns C1 into 41 (A) and 8D into 0D (carriage return); 42 has no high bit and
  // stays.
  StripHighBit(t);
  EXPECT_EQ(t, "AB\r");

  std::string c = "a\tb\x1F\x7F\xE9";
  // With no replacement given, a control byte becomes a blank.
  ReplaceControls(c, "");
  EXPECT_EQ(c, "a b \x7F\xE9");  // only bytes below 32; high bytes untouched
  std::string d = "\x01x\x02";
  // Of a longer replacement only the first character is used, so the length of the text stays the
  // same.
  ReplaceControls(d, "#!");
  EXPECT_EQ(d, "#x#");
}

TEST(TextArrays, LastNonEmpty) {
  // Element 0 is unused; elements 1 and 3 hold a letter.
  const std::vector<std::string> items = {"", "a", "", "b", ""};
  EXPECT_EQ(LastNonEmpty(items, 4), 3);
  EXPECT_EQ(LastNonEmpty(items, 2), 1);
  EXPECT_EQ(LastNonEmpty({"", "", ""}, 2), 0);
  EXPECT_EQ(LastNonEmpty(items, 9), 3);  // n beyond the array
}

TEST(TextCase, UpperLowerCompare) {
  EXPECT_EQ(ToUpper("capture.txt \xE9"), "CAPTURE.TXT \xE9");
  EXPECT_EQ(ToLower("CAPTURE.PRO"), "capture.pro");
  EXPECT_TRUE(EqualsNoCase("Capture.TXT", "cAPTURE.txt"));
  EXPECT_FALSE(EqualsNoCase("a", "ab"));
  EXPECT_TRUE(ContainsNoCase("Record - 12", "RECORD"));
  EXPECT_FALSE(ContainsNoCase("Rec", "Record"));
}

TEST(TextNumbers, NumberForms) {
  struct Case {
    int64_t n;
    std::string text, value;
  };
  const std::vector<Case> cases = {
      {12, " 12 ", " 12"},
      {0, " 0 ", " 0"},
      {-5, "-5 ", "-5"},
      {40000, " 40000 ", " 40000"},  // counters past 16 bits
  };
  // A number that is not negative has a blank where the minus sign would be; NumberText also adds
  // a blank at the end.
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.n), c.text);
    EXPECT_EQ(NumberValue(c.n), c.value);
  }
}

TEST(TextNumbers, NumericValueLikeVal) {
  struct Case {
    std::string text;
    int64_t expected;
  };
  const std::vector<Case> cases = {
      {" 12", 12},
      {"12abc", 12},
      {"  -7 ", -7},
      {"+3", 3},
      {"abc", 0},
      {"", 0},
      {" 1.5", 1},
      {"99999999999999999999999", std::numeric_limits<int64_t>::max()},
      {"-99999999999999999999999", std::numeric_limits<int64_t>::min()},
  };
  // Reading stops at the first character that cannot continue a whole number, and values too large
  // for 64 bits stop at the nearest limit instead of wrapping.
  for (const Case& c : cases) EXPECT_EQ(NumericValue(c.text), c.expected) << "'" << c.text << "'";
}

TEST(TextPadding, SpacesAndPadRight) {
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(-1), "");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  EXPECT_EQ(PadRight("abcdef", 4), "abcd");
  EXPECT_EQ(PadRight("ab", 0), "");
}

}  // namespace
}  // namespace tnvx
