/*
 * Runs the page-break engine over text held in memory and compares the output bytes and the
 * counters. Helpers build a regular record file and a copy of it with form-feed lines before
 * chosen headers, so that a case needs to name just the records that open a page. Further tests
 * pin down zero records per page, which lines count as records, the cleaning of the text and the
 * exact bytes of a break.
 */
#include "records/page_break_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/rewrite_test_support.h"

namespace tnvx {
namespace {

using testing::Lines;

std::string Paginate(const std::string& input, int per_page, RewriteResult* result = nullptr) {
  MemoryLineSource in(input);
  StringSink out;
  const RewriteResult r = InsertPageBreaks(in, out, per_page, {});
  if (result) *result = r;
  return out.bytes();
}

// A record file of `records` records as the filters write it.
std::vector<std::string> RecordFile(int records) {
  // Two leading lines and four per record: 7 records give 30 lines, the value line_number must
  // reach, since inserted breaks are not counted.
  std::vector<std::string> lines = {"", ""};
  for (int n = 1; n <= records; ++n) {
    lines.push_back("Record - " + std::to_string(n) + " ");
    lines.push_back("");
    lines.push_back("TI- Title " + std::to_string(n));
    lines.push_back("");
  }
  return lines;
}

// The same lines with a form-feed line before the header lines of `breaks`.
std::vector<std::string> WithBreaks(std::vector<std::string> lines,
                                    const std::vector<int>& breaks) {
  for (auto it = breaks.rbegin(); it != breaks.rend(); ++it) {
    // Searched afresh for each break because insert invalidates iterators. A number that is not in
    // the file would put its break at the very end.
    const auto header =
        std::find(lines.begin(), lines.end(), "Record - " + std::to_string(*it) + " ");
    lines.insert(header, "\f");
  }
  return lines;
}

TEST(PageBreakEngineTest, PutsAFormFeedLineBeforeTheRecordThatOpensAPage) {
  struct Case {
    const char* name;
    int records;
    int per_page;
    std::vector<int> breaks;  // records that open a new page
  };
  // Record r opens a page when r - 1 is a positive multiple of per_page: with 3 per page that is 4
  // and 7, with 99 it is 100.
  const std::vector<Case> cases = {
      {"3 per page, 7 records: before 4 and 7, none at start or end", 7, 3, {4, 7}},
      {"1 per page: before every record but the first", 4, 1, {2, 3, 4}},
      {"2 per page", 5, 2, {3, 5}},
      {"more per page than records: the cleaned input", 5, 6, {}},
      {"99 per page", 100, 99, {100}},
      {"no record at all", 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RewriteResult result;
    const std::vector<std::string> input = RecordFile(c.records);
    EXPECT_EQ(Paginate(Lines(input), c.per_page, &result), Lines(WithBreaks(input, c.breaks)));
    EXPECT_EQ(result.counters.record_count, c.records);
    EXPECT_EQ(result.counters.line_number, static_cast<int64_t>(input.size()));
  }
}

TEST(PageBreakEngineTest, ZeroPerPageBreaksBeforeTheFirstHeaderAndEachLineAfterItUpToTheSecond) {
  const std::string input = Lines(
      {"", "Record - 1 ", "", "TI- One", "Record - 2 ", "TI- Two", "Record - 3 ", "TI- Three"});
  EXPECT_EQ(Paginate(input, 0), Lines({"", "\f", "Record - 1 ", "\f", "", "\f", "TI- One",
                                       "Record - 2 ", "TI- Two", "Record - 3 ", "TI- Three"}));
}

TEST(PageBreakEngineTest, CountsTheMarkAnywhereAndCleansEveryLine) {
  // The mark inside text counts; lower case does not; TAB and bit 7 are cleaned.
  const std::string input =
      Lines({"Record - 1 ", "AB-\tsee Record - 9", "record - 3", "caf\xe9", "Record - 2 "});
  RewriteResult result;
  EXPECT_EQ(Paginate(input, 1, &result), Lines({"Record - 1 ", "\f", "AB- see Record - 9",
                                                "record - 3", "cafi", "\f", "Record - 2 "}));
  EXPECT_EQ(result.counters.record_count, 3);
}

TEST(PageBreakEngineTest, FormFeedLineIsTheThreeBytes) {
  // Input lines ending in a bare LF come out with CR LF, and the break is a line like the others:
  // 0C 0D 0A.
  EXPECT_EQ(Paginate("Record - 1 \nRecord - 2 \n", 1), "Record - 1 \r\n\x0c\r\nRecord - 2 \r\n");
}

}  // namespace
}  // namespace tnvx
