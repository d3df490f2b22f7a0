/*
 * Renumbers the header lines of record files held in memory and checks the bytes and counters that
 * come back. A line containing the mark is replaced as a whole by a fresh header, numbered from 1
 * in order of appearance; the rest is cleaned and copied. A table covers header detection,
 * cleaning and the ways input can end, and a long run takes the numbers beyond the 16-bit range.
 */
#include "records/renumber_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/rewrite_test_support.h"

namespace tnvx {
namespace {

using testing::Lines;

struct Renumbered {
  std::string bytes;
  RewriteResult result;
};

Renumbered Renumber(const std::string& input) {
  MemoryLineSource in(input);
  StringSink out;
  Renumbered run;
  run.result = RenumberRecords(in, out, {});
  run.bytes = out.bytes();
  return run;
}

TEST(RenumberEngineTest, WritesTheDocumentedHeaderBytes) {
  EXPECT_EQ(RenumberedHeader(7), "Record - 7");
  EXPECT_EQ(Renumber("Record - 12 \r\n").bytes, "Record - 1\r\n");
  // A renumbered header with one digit takes 12 bytes including CR LF, so offset 72 skips six of
  // them and leaves the seventh. Its bytes show that no blank follows the number, unlike in the
  // input.
  EXPECT_EQ(Renumber(Lines(std::vector<std::string>(7, "Record - 3 "))).bytes.substr(72),
            std::string("\x52\x65\x63\x6F\x72\x64\x20\x2D\x20\x37\x0D\x0A"));
}

TEST(RenumberEngineTest, RewritesEveryHeaderLineAndCleansTheRest) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
    int64_t records;
  };
  // Any text around the mark is lost, as the quoting AB line shows. The row of high bytes spells
  // "Record -" once bit 7 is cleared, so cleaning has to come before the search for the mark. An
  // extra CR turns into a blank like other control bytes, and Ctrl-Z stops the input even inside a
  // line, which is still written with a line end.
  const std::vector<Case> cases = {
      {"numbers 4, 9, 2 become 1, 2, 3 without trailing blank",
       Lines({"", "Record - 4 ", "", "TI- One", "", "Record - 9 ", "", "TI- Two", "Record - 2 ", "",
              "TI- Three"}),
       Lines({"", "Record - 1", "", "TI- One", "", "Record - 2", "", "TI- Two", "Record - 3", "",
              "TI- Three"}),
       3},
      {"a line quoting the mark inside its text is a header line",
       Lines({"Record - 1 ", "AB- the line Record - 5 was lost", "Record -", "x Record -7"}),
       Lines({"Record - 1", "Record - 2", "Record - 3", "Record - 4"}), 4},
      {"lower case and near misses are copied unchanged",
       Lines({"Record - 1 ", "record - 2 ", "RECORD - 3", "Record- 4", "Record  - 5"}),
       Lines({"Record - 1", "record - 2 ", "RECORD - 3", "Record- 4", "Record  - 5"}), 1},
      {"TAB, control bytes and bit 7 are cleaned; byte 127 stays",
       Lines({"AB-\tcaf\xe9 \x01x\x7f", "\xd2\xe5\xe3\xef\xf2\xe4\xa0\xad"}),
       Lines({"AB- cafi  x\x7f", "Record - 1"}), 1},
      {"no header line: the cleaned copy", Lines({"plain", "", "  text  "}),
       Lines({"plain", "", "  text  "}), 0},
      {"lone LF ends, an extra CR is a byte of the line", "a\nb\r\r\nRecord - 8 \n",
       Lines({"a", "b ", "Record - 1"}), 1},
      {"Ctrl-Z ends the input", "Record - 3 \r\nlast\x1aRecord - 4 \r\n",
       Lines({"Record - 1", "last"}), 1},
      {"a last line without line end still gets one", "Record - 5 \r\nend",
       Lines({"Record - 1", "end"}), 1},
      {"empty input", "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Renumbered run = Renumber(c.input);
    EXPECT_EQ(run.bytes, c.expected);
    EXPECT_EQ(run.result.counters.record_count, c.records);
    EXPECT_TRUE(run.result.ok());
  }
}

TEST(RenumberEngineTest, NumbersOnPast32767Records) {
  std::string input;
  std::string expected;
  // 40000 lies above 32767, the largest signed 16-bit number. The input numbers repeat from 0 to
  // 99, so the output can be right only if the engine counts for itself.
  for (int n = 1; n <= 40000; ++n) {
    input += "Record - " + std::to_string(n % 100) + " \r\nTI- x\r\n";
    expected += "Record - " + std::to_string(n) + "\r\nTI- x\r\n";
  }
  const Renumbered run = Renumber(input);
  EXPECT_TRUE(testing::SameBytes(run.bytes, expected));
  EXPECT_EQ(run.result.counters.record_count, 40000);
  EXPECT_EQ(run.result.counters.line_number, 80000);
}

}  // namespace
}  // namespace tnvx
