/*
 * Feeds argument lists to ParseUtilityCommandLine and compares the resulting options, then
 * spot-checks the usage text. The table pins down how options and pattern words share one line,
 * including what happens to words that stand before an option. Options count only as whole
 * arguments, so "/Nfoo" remains a pattern.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utilities/command_line_engine.h"

namespace tnvx {
namespace {

// The initialisers in the table are positional, so the field order here must match them.
struct Case {
  std::vector<std::string> args;
  bool usage;
  bool high_rows;
  bool monochrome;
  SortOrder sort;
  std::string pattern;
};

TEST(UtilityCommandLineTest, ScanningRule) {
  const std::vector<Case> cases = {
      {{}, false, false, false, SortOrder::kNone, "*.*"},
      {{"/N", "/data/*.TXT"}, false, false, false, SortOrder::kName, "/data/*.TXT"},
      // Text in front of an option is dropped.
      {{"/data/*.TXT", "/N"}, false, false, false, SortOrder::kName, "*.*"},
      {{"a.txt", "/S", "b.txt"}, false, false, false, SortOrder::kSize, "b.txt"},
      // A later sort option wins; either case; unknown letters are ignored.
      {{"/n", "/e", "/s", "/d"}, false, false, false, SortOrder::kDate, "*.*"},
      {{"/D", "/N", "/x"}, false, false, false, SortOrder::kName, "*.*"},
      {{"/h", "/b"}, false, true, true, SortOrder::kNone, "*.*"},
      // Absolute paths are never taken apart into options.
      {{"/home/user/*.txt"}, false, false, false, SortOrder::kNone, "/home/user/*.txt"},
      {{"/h/"}, false, false, false, SortOrder::kNone, "/h/"},
      {{"/Nfoo"}, false, false, false, SortOrder::kNone, "/Nfoo"},
      // Blanks around words are trimmed; what is left is joined by one blank.
      {{"/E", "  my file.txt  "}, false, false, false, SortOrder::kExtension, "my file.txt"},
      {{"/E", "two", "words"}, false, false, false, SortOrder::kExtension, "two words"},
      {{"", "  "}, false, false, false, SortOrder::kNone, "*.*"},
      // The usage text.
      {{"?"}, true, false, false, SortOrder::kNone, "*.*"},
      {{"/N", "help"}, true, false, false, SortOrder::kName, "*.*"},
      {{"x.txt", "HELP"}, true, false, false, SortOrder::kNone, "x.txt"},
      {{"/?"}, true, false, false, SortOrder::kNone, "*.*"},
      {{"*.?"}, false, false, false, SortOrder::kNone, "*.?"},
      {{"helpers"}, false, false, false, SortOrder::kNone, "helpers"},
  };
  for (const Case& c : cases) {
    // Brackets make empty and blank arguments visible in a failure message: {"", "  "} is traced
    // as "[][  ]".
    std::string where;
    for (const std::string& a : c.args) where += "[" + a + "]";
    SCOPED_TRACE(where);
    const UtilityOptions o = ParseUtilityCommandLine(c.args);
    // Asking for the usage text does not reset the rest: "/N" with "help" still gives name order,
    // and "x.txt" with "HELP" keeps its pattern.
    EXPECT_EQ(o.usage, c.usage);
    EXPECT_EQ(o.high_rows, c.high_rows);
    EXPECT_EQ(o.monochrome, c.monochrome);
    EXPECT_EQ(o.sort, c.sort);
    EXPECT_EQ(o.pattern, c.pattern);
  }
}

TEST(UtilityCommandLineTest, UsageLines) {
  const auto& lines = UtilityUsageLines();
  EXPECT_EQ(lines.front(), "Valid command line options:");
  // The eighth line is the blank one, so a line added or removed above it fails here.
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines.back(), "  Alt S - Shell to executable file.");
}

}  // namespace
}  // namespace tnvx
