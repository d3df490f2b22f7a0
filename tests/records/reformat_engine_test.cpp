/*
 * Checks how tagged records are reformatted: lines that continue a field are joined to it,
 * separator characters become punctuation and runs of blanks shrink. The building blocks come
 * first, with ReplaceAll, ShortenBlanks and IsTagLine called directly on small strings.
 * ReformatRecords is then run over text in memory, and its bytes and counters are compared.
 * ReplaceAll also serves as the yardstick for ShortenBlanks, so a fault in the first would blur
 * the test of the second.
 */
#include "records/reformat_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "records/rewrite_test_support.h"

namespace tnvx {
namespace {

using namespace std::string_literals;
using testing::Lines;

std::string Reformat(const std::string& input, RewriteResult* result = nullptr) {
  MemoryLineSource in(input);
  StringSink out;
  const RewriteResult r = ReformatRecords(in, out, {});
  if (result) *result = r;
  return out.bytes();
}

TEST(ReplaceAllTest, FoldsAsciiLettersMatchesAnyByteForQuestionMarkAndNeverRescans) {
  struct Case {
    std::string text, search, replacement, expected;
  };
  // 0xC9 and 0xE9 differ by 0x20, as "[" and "{" do and as the two cases of an ASCII letter do.
  // Folding by that bit alone would match them, and these rows rule it out. The NUL replacement
  // needs the s suffix, or the string would end before it.
  const std::vector<Case> cases = {
      {"a|b|c", "|", " / ", "a / b / c"},
      {"aaa", "a", "aa", "aaaaaa"},          // inserted text is not searched again
      {"aaaa", "aa", "a", "aa"},             // pairs taken from the left
      {"Tax TAX tax", "tAx", "T", "T T T"},  // letters match in either case
      {"cat cot cut", "c?t", "X", "X X X"},  // "?" matches any one byte
      {"c\xe9t", "c?t", "X", "X"},
      {"\xc9\xe9", "\xe9", "e",
       "\xc9"
       "e"},                             // bytes above 127 are not letters
      {"[x] {X}", "[", "(", "(x] {X}"},  // only A-Z and a-z fold
      {"abc", "", "zz", "abc"},          // an empty search changes nothing
      {"abc", "abcd", "z", "abc"},
      {"", "a", "b", ""},
      {"x||y|", "||", "\0"s, "x\0y|"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.search);
    EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.expected);
  }
}

TEST(ReformatEngineTest, ShortenedBlanksEqualFourPassesOfReplaceAll) {
  // A pass turns n blanks into n / 2 rounded up, so four passes leave n / 16 rounded up: 16 become
  // 1, 17 go 9, 5, 3, 2, and 33 end as 3. Running to 40 crosses both steps.
  for (int n = 0; n <= 40; ++n) {
    for (const auto& [before, after] : {std::pair{"x."s, "x"s}, {"a:"s, "b"s}, {"Q"s, ""s}}) {
      // The tail always supplies a pair of blanks, so the passes run even for n = 0. Its single
      // blanks after "z." and "w:" reveal whether punctuation elsewhere in the line is widened as
      // well.
      std::string line = before + std::string(static_cast<size_t>(n), ' ') + after + "  z. w: v";
      std::string literal = line;
      if (literal.find("  ") != std::string::npos) {
        for (int pass = 0; pass < 4; ++pass) literal = ReplaceAll(literal, "  ", " ");
        // Acts on the whole line: if two blanks survived after one period, that gap grows to three
        // and ". " after any other period becomes two blanks.
        if (literal.find(".  ") != std::string::npos) literal = ReplaceAll(literal, ". ", ".  ");
        if (literal.find(":  ") != std::string::npos) literal = ReplaceAll(literal, ": ", ":  ");
      }
      std::string scratch;
      ShortenBlanks(line, scratch);
      EXPECT_EQ(line, literal) << n << " blanks after " << before;
    }
  }
}

TEST(ReformatEngineTest, FindsTwoBlanksInARowAtAnyPlaceAndNothingElse) {
  std::string scratch;
  // Puts the pair at offsets 0 to 28, so both ends of the line and each place between are tried.
  for (size_t at = 0; at + 2 <= 30; ++at) {
    std::string line(30, 'a');
    line[at] = line[at + 1] = ' ';
    std::string expected = line;
    expected.erase(at, 1);
    ShortenBlanks(line, scratch);
    EXPECT_EQ(line, expected) << "pair at " << at;
  }
  // Single blanks, and blank-like bytes (TAB, NUL, 0xA0), are left alone.
  for (std::string line :
       {"a a a a a a a a a a a a a a a a a"s, " a b c d e f g h i j k l m n o "s,
        "a\t a\0 a\xa0 a  "s.substr(0, 10), "\xa0\xa0 \x21 \x00\x00\x00 \x7f"s}) {
    // In the third sample substr(0, 10) cuts off the two closing blanks, which would otherwise be
    // a pair to shorten.
    const std::string before = line;
    ShortenBlanks(line, scratch);
    EXPECT_EQ(line, before) << ::testing::PrintToString(before);
  }
}

TEST(ReformatEngineTest, TagLinesNeedTwoCapitalsThenDashBlank) {
  struct Case {
    std::string line;
    bool tag;
  };
  // Four bytes are enough, as "DE- " shows, while "TI-" is one short. 0xC9 does not count as a
  // capital.
  const std::vector<Case> cases = {
      {"TI- x", true}, {"DE- ", true},  {"Ti- x", false}, {"tI- x", false},    {"T1- x", false},
      {"TI-x", false}, {"TI -", false}, {"TI-", false},   {"\xc9I- x", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTagLine(c.line), c.tag) << c.line;
}

TEST(ReformatEngineTest, JoinsFieldsAndTurnsSeparatorsIntoPunctuation) {
  struct Case {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> expected;
  };
  // Joining adds no blank of its own: "Text" and "Ab- more" run together, and a gap appears only
  // where the next line is indented. In "DE- x^_y" the underscore gives "x^; y" and then the caret
  // "x, ; y"; in other fields "^_" yields a single "; ". The 17 blanks shrink to 2 and are widened
  // to 3, while the pair before "Four." shrinks to 1 and is widened to 2.
  const std::vector<Case> cases = {
      {"continuation keeps one blank of its indentation",
       {"TI- Some", "      title"},
       {"TI- Some title"}},
      {"descriptors: bars become slashes, the last slash goes, one blank stays",
       {"DE- Alpha|Beta|Gamma|"},
       {"DE- Alpha / Beta / Gamma "}},
      {"descriptor double bar and other field bar become NUL",
       {"DE- A||B", "TI- A|B"},
       {"DE- A\0B"s, "TI- A\0B"s}},
      {"descriptor x^_y: the underscore goes first",
       {"DE- x^_y", "TI- x^_y"},
       {"DE- x, ; y", "TI- x; y"}},
      {"caret in any field", {"DE- a^b", "AB- a^b"}, {"DE- a, b", "AB- a, b"}},
      {"descriptor trailing blanks go, other fields keep them",
       {"DE- a_   ", "TI- b   "},
       {"DE- a;", "TI- b "}},
      {"two blanks after a period become one",
       {"AB- One.  Two.  Three."},
       {"AB- One. Two. Three."}},
      {"17 blanks after a period double every period of the line, literally",
       {"AB- One." + std::string(17, ' ') + "Two. Three.  Four."},
       {"AB- One.   Two.  Three.  Four."}},
      {"a colon that keeps two blanks doubles every colon-blank",
       {"AB- Note:" + std::string(20, ' ') + "see: here"},
       {"AB- Note:   see:  here"}},
      {"capital then lower case before dash-blank continues the field",
       {"AB- Text", "Ab- more", "12- 15"},
       {"AB- TextAb- more12- 15"}},
      {"header lines and empty lines stay on their own",
       {"", "Record - 1 ", "", "TI- A", "      b", "AU- C", "", "", "Record - 2 ", "", "TI- D"},
       {"", "Record - 1 ", "", "TI- A b", "AU- C", "", "", "Record - 2 ", "", "TI- D"}},
      {"a header line straight after a field ends it",
       {"TI- A", "Record - 2 ", "TI- B"},
       {"TI- A", "Record - 2 ", "TI- B"}},
      {"a line of blanks is one blank joined to the field",
       {"TI- A", "        ", "end"},
       {"TI- A end"}},
      {"text before any tag forms a field of its own",
       {"untagged", "lines", "", "TI- x"},
       {"untaggedlines", "", "TI- x"}},
      {"input is taken as read: no cleaning", {"TI- caf\xe9\tbar"}, {"TI- caf\xe9\tbar"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Reformat(Lines(c.input)), Lines(c.expected));
  }
}

TEST(ReformatEngineTest, WritesTheLastFieldOfAFileWithoutFinalEmptyLine) {
  // The input stops in the middle of a field, without even a line end; the field still has to be
  // written out, with its line end.
  EXPECT_EQ(Reformat("Record - 1 \r\n\r\nTI- A\r\n   b"), Lines({"Record - 1 ", "", "TI- A b"}));
  EXPECT_EQ(Reformat("TI- A\nDE- x|y|\n"), Lines({"TI- A", "DE- x / y "}));
}

TEST(ReformatEngineTest, CountsOnlyLinesThatBeginWithTheMark) {
  // The mark must open the line but needs no blank after the dash: "Record - 1 " and "Record -7"
  // count, the quoted, indented and lower-case ones do not.
  RewriteResult result;
  Reformat(Lines({"Record - 1 ", "TI- Record - 5", " Record - 6", "Record -7", "record - 8"}),
           &result);
  EXPECT_EQ(result.counters.record_count, 2);
  EXPECT_EQ(result.counters.line_number, 5);
}

TEST(ReformatEngineTest, AFieldOfManyLinesBecomesOneLongLine) {
  std::vector<std::string> input = {"Record - 1 ", "", "AB- start"};
  std::string joined = "AB- start";
  for (int n = 0; n < 200000; ++n) {
    input.push_back("      word" + std::to_string(n) + "|x^y");
    // In an AB field the bar becomes NUL and the caret a comma with a blank; the six blanks of
    // indentation shrink to one.
    joined += " word" + std::to_string(n) + "\0x, y"s;
  }
  input.push_back("");
  RewriteResult result;
  EXPECT_TRUE(
      testing::SameBytes(Reformat(Lines(input), &result), Lines({"Record - 1 ", "", joined, ""})));
  // Three opening lines, 200000 continuation lines and the closing empty line, counted as read
  // although only four lines are written.
  EXPECT_EQ(result.counters.line_number, 200004);
}

}  // namespace
}  // namespace tnvx
