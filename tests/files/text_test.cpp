/*
 * Checks the text helpers on small worked inputs: wildcard and case-blind searches, trimming, byte
 * cleaning, number forms, padding, and conversion between UTF-8 names and PC bytes. The larger
 * tests loop over a local table and print the input of a row that fails; the others compare single
 * calls. No fixture or data is shared, so the tests can run in any order. Two position conventions
 * meet here: the Instr functions and FindAnyNoCase count from 1 and return 0 for no match, while
 * FindWildNoCase counts from 0 and returns npos.
 */
#include "files/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "files/cp437.h"

namespace tnvx {
namespace {

// Row shared by the InstrLast and InstrWild tables. Both start and expected count from 1, which
// leaves 0 free to mean no match.
struct SearchCase {
  int start;
  std::string text;
  std::string pattern;
  int expected;
};

// The start limits where a match may begin, searching backwards, and -1 stands for the whole text.
// The backslashes sit at 3 and 9, so start 7 gives 3, start 9 gives 9 and start 2 gives 0. A '?'
// in the pattern takes one character of any kind, so "b?" last matches "bc" at 5.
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

// A start below 1 or past the end finds nothing. An empty pattern matches at the start itself, but
// not in an empty text, where the result stays 0.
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
  // Position 3 is the 'R' after "a ". The next call starts at 4, one past it, and so misses the
  // same word.
  EXPECT_EQ(InstrWildNoCase(1, "a Record", "rECo?d"), 3);
  EXPECT_EQ(InstrWildNoCase(4, "a Record", "record"), 0);
  EXPECT_EQ(InstrWildNoCase(2, "xyz", ""), 2);
}

// 0-based, npos when none: the records' search uses it on whole lines.
TEST(TextSearch, FindWildNoCase) {
  // Position 0 is a real match here, so no match needs a value of its own. An empty pattern in an
  // empty text therefore gives 0, where InstrWild reports none.
  constexpr size_t kNo = std::string_view::npos;
  const struct {
    std::string_view text, pattern;
    size_t from, expected;
  } cases[] = {
      {"a Record", "rECo?d", 0, 2}, {"a Record", "record", 3, kNo},
      {"abcABC", "c?b", 0, 2},      {"abcABC", "ABC", 1, 3},
      {"abc", "abcd", 0, kNo},      {"abc", "", 1, 1},
      {"abc", "", 4, kNo},          {"", "", 0, 0},
      {"a?c", "?", 2, 2},           {"[x]", "[X]", 0, 0},  // only ASCII letters fold
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindWildNoCase(c.text, c.pattern, c.from), c.expected)
        << "'" << c.text << "' '" << c.pattern << "' " << c.from;
}

TEST(TextSearch, FindAnyCountMatchesCountCharsIn) {
  // The second argument is a set of characters, not a pattern: '*' and '?' are literal, or the
  // answer would be 1 instead of the 'X' at 7.
  EXPECT_EQ(FindAnyNoCase(1, "file.TXT", "*?x"), 7);
  // The earliest place in the text wins, whatever the order of the set: '.' at 5 comes before 'T'
  // at 6.
  EXPECT_EQ(FindAnyNoCase(1, "file.TXT", "T."), 5);
  EXPECT_EQ(FindAnyNoCase(7, "file.TXT", "x"), 7);
  EXPECT_EQ(FindAnyNoCase(8, "file.TXT", "x"), 0);
  EXPECT_EQ(FindAnyNoCase(9, "file.TXT", "t"), 0);  // start past the end
  EXPECT_EQ(FindAnyNoCase(1, "file", ""), 0);

  // The search resumes after the whole match, so "aaaa" holds two pairs and not three.
  EXPECT_EQ(CountMatches("aaaa", "aa"), 2);  // non-overlapping
  EXPECT_EQ(CountMatches("a-b-c", "?-"), 2);
  EXPECT_EQ(CountMatches("abc", ""), 0);
  EXPECT_EQ(CountMatches("ab", "abc"), 0);

  EXPECT_EQ(CountCharsIn("hello", "lo"), 3);  // l, l, o
  EXPECT_EQ(CountCharsIn("abc", ""), 0);
}

TEST(TextTrim, BlanksAndNuls) {
  // Built by count because a plain "\0" literal would convert to an empty string.
  const std::string nul(1, '\0');
  // NULs count as blanks: two blanks, the NUL and one more blank make 4.
  EXPECT_EQ(LeadingBlanks("  " + nul + " x "), 4);
  EXPECT_EQ(LeadingBlanks(""), 0);
  EXPECT_EQ(TrimBlanksNuls(nul + "  a b " + nul + " "), "a b");
  EXPECT_EQ(TrimBlanksNuls("   "), "");
  EXPECT_EQ(TrimRight("  a b   "), "  a b");
}

TEST(TextBytes, StripHighBitAndReplaceControls) {
  // 'B' is written as \x42 because it is a hex digit and would be read as part of the escape
  // before it. Clearing bit 7 turns C1 into 41 ('A') and 8D into 0D, so this step can itself
  // produce control bytes.
  std::string t = "\xC1\x42\x8D";
  StripHighBit(t);
  EXPECT_EQ(t, "AB\r");

  std::string c = "a\tb\x1F\x7F\xE9";
  // An empty replacement falls back to a blank; a longer one, as in "#!" below, gives only its
  // first character. The length of the text stays the same either way.
  ReplaceControls(c, "");
  EXPECT_EQ(c, "a b \x7F\xE9");  // only bytes below 32; high bytes untouched
  std::string d = "\x01x\x02";
  ReplaceControls(d, "#!");
  EXPECT_EQ(d, "#x#");
}

TEST(TextArrays, LastNonEmpty) {
  // Element 0 is unused; elements 1 and 3 hold a letter.
  const std::vector<std::string> items = {"", "a", "", "b", ""};
  // The search runs down from n to 1, and 0 means that no element holds text. An n beyond the
  // array is cut to its size rather than read past it.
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

// Both forms keep a leading place for the sign, blank when the number is not negative. Only
// NumberText adds a blank after it.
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
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.n), c.text);
    EXPECT_EQ(NumberValue(c.n), c.value);
  }
}

// Reading stops at the first character that cannot belong to the integer, so " 1.5" gives 1. Text
// without a leading number gives 0, and values out of range stop at the int64_t limits instead of
// wrapping.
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
  for (const Case& c : cases) EXPECT_EQ(NumericValue(c.text), c.expected) << "'" << c.text << "'";
}

TEST(TextPadding, SpacesAndPadRight) {
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(-1), "");
  EXPECT_EQ(PadRight("ab", 4), "ab  ");
  // The width is exact: longer text is cut, not left to overflow its column.
  EXPECT_EQ(PadRight("abcdef", 4), "abcd");
  EXPECT_EQ(PadRight("ab", 0), "");
}

// The mark takes one of the cells: at 9 the ten-character name keeps 8 characters plus '~', while
// at 10 it fits and stays whole. A width of 0 or less means no cutting at all.
TEST(TextPadding, CutWithMark) {
  struct Case {
    std::string text;
    int cells;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"report.txt", 12, "report.txt"},
      {"report.txt", 10, "report.txt"},
      {"report.txt", 9, "report.t~"},
      {"report.txt", 1, "~"},
      {"report.txt", 0, "report.txt"},
      {"report.txt", -3, "report.txt"},
      {"", 4, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CutWithMark(c.text, c.cells), c.expected) << c.cells;
}

// Names on disk are UTF-8, the screens and typed text PC bytes.
TEST(PcNames, Utf8ToPcAndBack) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string pc;   // as shown, stand-in '#'
    bool round_trip;  // PcToUtf8(pc) gives utf8 back
  };
  const std::vector<Case> cases = {
      {"ascii", "capture.txt", "capture.txt", true},
      {"blanks and quotes", "my \"cap\" 'x'.txt", "my \"cap\" 'x'.txt", true},
      {"e acute", "caf\xC3\xA9.txt", "caf\x82.txt", true},
      {"letters of the PC set", "\xC3\x87\xC3\xBC\xC3\x9F\xC3\xB1\xC2\xA3", "\x80\x81\xE1\xA4\x9C",
       true},
      {"box drawing and greek", "\xE2\x95\x94\xCE\xA3", "\xC9\xE4", true},
      {"no-break space is 255",
       "a\xC2\xA0"
       "b",
       "a\xFF"
       "b",
       true},
      {"letter the set lacks",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "#\xA2"
       "d#",
       false},
      {"one stand-in per code point", "\xE6\x97\xA5\xE6\x9C\xAC", "##", false},
      {"four-byte code point", "x\xF0\x9F\x98\x80y", "x#y", false},
      {"latin-1 byte", "caf\xE9.txt", "caf#.txt", false},
      {"lone continuation bytes",
       "a\x80\x80"
       "b",
       "a##b", false},
      {"cut sequence at the end", "a\xE2\x82", "a##", false},
      {"overlong slash", "\xC0\xAF", "##", false},
      {"surrogate", "\xED\xA0\x80", "###", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "####", false},
      {"empty", "", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToPc(c.utf8, '#'), c.pc) << c.what;
    if (c.round_trip) {
      EXPECT_EQ(PcToUtf8(c.pc), c.utf8) << c.what;
    }
  }
}

TEST(PcNames, EveryPcCodeRoundTrips) {
  // The counter is an int because an unsigned char would wrap at 255 and the loop would never end.
  // Code 0 is covered too, as the string is built with an explicit length.
  for (int ch = 0; ch < 256; ++ch) {
    const std::string pc(1, static_cast<char>(ch));
    const std::string utf8 = PcToUtf8(pc);
    EXPECT_EQ(Utf8ToPc(utf8, '#'), pc) << ch;
  }
  EXPECT_EQ(UnicodeToPc(U'\u00E9'), 130);
  EXPECT_EQ(UnicodeToPc(U'\u2591'), 176);
  EXPECT_EQ(UnicodeToPc(U'\u0141'), -1);  // Polish L with stroke
  // A result of -1 therefore does not prove that a character cannot be shown; a caller has to
  // handle ASCII before the lookup.
  EXPECT_EQ(UnicodeToPc(U'A'), -1);       // ASCII is not looked up
}

}  // namespace
}  // namespace tnvx
