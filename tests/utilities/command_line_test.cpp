/*
 * Feeds tables of argument lists to ParseUtilityCommandLine and compares the UtilityOptions that
 * come back: the request, the flags, the sort order and the pattern. Order matters in the rows: an
 * option drops the plain words before it, and a later sort letter replaces an earlier one. Refused
 * long options are checked by the reason they leave in refusal. The usage lines must all turn up
 * again in the help text, which is also held to a width of 79.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utilities/command_line_engine.h"

namespace tnvx {
namespace {

using Request = UtilityRequest;

// The rows fill these members by position. The two bools stand for high_rows and then monochrome;
// swapping them here would still compile but change what the rows check.
struct Case {
  std::vector<std::string> args;
  Request request;
  bool high_rows;
  bool monochrome;
  SortOrder sort;
  std::string pattern;
};

TEST(UtilityCommandLineTest, ScanningRule) {
  // An option throws away the plain words gathered so far: a.txt /S b.txt leaves b.txt, and /B
  // *.txt --version falls back to *.*. A word asking for the usage text does not, so x.txt HELP
  // keeps x.txt.
  const std::vector<Case> cases = {
      {{}, Request::kRun, false, false, SortOrder::kNone, "*.*"},
      {{"/N", "/data/*.TXT"}, Request::kRun, false, false, SortOrder::kName, "/data/*.TXT"},
      // Text in front of an option is dropped.
      {{"/data/*.TXT", "/N"}, Request::kRun, false, false, SortOrder::kName, "*.*"},
      {{"a.txt", "/S", "b.txt"}, Request::kRun, false, false, SortOrder::kSize, "b.txt"},
      // A later sort option wins; either case; unknown letters are ignored.
      {{"/n", "/e", "/s", "/d"}, Request::kRun, false, false, SortOrder::kDate, "*.*"},
      {{"/D", "/N", "/x"}, Request::kRun, false, false, SortOrder::kName, "*.*"},
      {{"/h", "/b"}, Request::kRun, true, true, SortOrder::kNone, "*.*"},
      // Absolute paths are never taken apart into options.
      {{"/home/user/*.txt"}, Request::kRun, false, false, SortOrder::kNone, "/home/user/*.txt"},
      {{"/h/"}, Request::kRun, false, false, SortOrder::kNone, "/h/"},
      {{"/Nfoo"}, Request::kRun, false, false, SortOrder::kNone, "/Nfoo"},
      // Blanks around words are trimmed; what is left is joined by one blank.
      {{"/E", "  my file.txt  "},
       Request::kRun,
       false,
       false,
       SortOrder::kExtension,
       "my file.txt"},
      {{"/E", "two", "words"}, Request::kRun, false, false, SortOrder::kExtension, "two words"},
      {{"", "  "}, Request::kRun, false, false, SortOrder::kNone, "*.*"},
      // The usage text.
      {{"?"}, Request::kUsage, false, false, SortOrder::kNone, "*.*"},
      {{"/N", "help"}, Request::kUsage, false, false, SortOrder::kName, "*.*"},
      {{"x.txt", "HELP"}, Request::kUsage, false, false, SortOrder::kNone, "x.txt"},
      {{"/?"}, Request::kUsage, false, false, SortOrder::kNone, "*.*"},
      {{"*.?"}, Request::kRun, false, false, SortOrder::kNone, "*.?"},
      {{"helpers"}, Request::kRun, false, false, SortOrder::kNone, "helpers"},
      // Long options: the first one decides.
      {{"--help"}, Request::kHelp, false, false, SortOrder::kNone, "*.*"},
      {{"/B", "*.txt", "--version", "--bogus"},
       Request::kVersion,
       false,
       true,
       SortOrder::kNone,
       "*.*"},
      {{"?", "--sort"}, Request::kRefused, false, false, SortOrder::kNone, "*.*"},
      {{"-", "-x"}, Request::kRun, false, false, SortOrder::kNone, "- -x"},
      // After "--" every word is the pattern.
      {{"/S", "--", "--help", "/N", "?"},
       Request::kRun,
       false,
       false,
       SortOrder::kSize,
       "--help /N ?"},
      {{"--", "--"}, Request::kRun, false, false, SortOrder::kNone, "--"},
  };
  for (const Case& c : cases) {
    // The brackets keep empty and blank arguments visible in a failure message.
    std::string where;
    for (const std::string& a : c.args) where += "[" + a + "]";
    SCOPED_TRACE(where);
    const UtilityOptions o = ParseUtilityCommandLine(c.args);
    EXPECT_EQ(o.request, c.request);
    EXPECT_EQ(o.high_rows, c.high_rows);
    EXPECT_EQ(o.monochrome, c.monochrome);
    EXPECT_EQ(o.sort, c.sort);
    EXPECT_EQ(o.pattern, c.pattern);
  }
}

TEST(UtilityCommandLineTest, WholeFilesAsALetterOrALongOption) {
  // The long form acts like the letter: the request stays kRun and scanning goes on, so /N and
  // a.txt after it still count.
  const struct {
    std::vector<std::string> args;
    bool whole_files;
    std::string pattern;
  } cases[] = {
      {{}, false, "*.*"},
      {{"/W"}, true, "*.*"},
      {{"/w", "*.txt"}, true, "*.txt"},
      {{"--whole-files", "/N", "a.txt"}, true, "a.txt"},
      {{"a.txt", "--whole-files"}, true, "*.*"},  // words before an option are dropped
      {{"--", "--whole-files"}, false, "--whole-files"},
      {{"/Wx"}, false, "/Wx"},
  };
  for (const auto& c : cases) {
    const UtilityOptions o = ParseUtilityCommandLine(c.args);
    EXPECT_EQ(o.request, Request::kRun);
    EXPECT_EQ(o.whole_files, c.whole_files) << c.pattern;
    EXPECT_EQ(o.pattern, c.pattern);
  }
  // A known name is not enough: the option takes no value, so text after an equals sign refuses
  // the whole line.
  EXPECT_EQ(ParseUtilityCommandLine({"--whole-files=yes"}).request, Request::kRefused);
}

TEST(UtilityCommandLineTest, RefusedLongOptionsSayWhy) {
  // An unknown option is named up to its equals sign, so --sort=name is reported as --sort.
  // Control characters come back as question marks, here the escape and the bell of the last row.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--hlep", "unknown option --hlep"},
      {"--sort=name", "unknown option --sort"},
      {"--help=me", "--help takes no value"},
      {"--\x1b]0;owned\a", "unknown option --?]0;owned?"},
  };
  for (const auto& [word, why] : cases) {
    const UtilityOptions o = ParseUtilityCommandLine({word});
    EXPECT_EQ(o.request, Request::kRefused) << why;
    EXPECT_EQ(o.refusal, why);
  }
}

TEST(UtilityCommandLineTest, UsageLinesAndHelp) {
  const auto& lines = UtilityUsageLines();
  EXPECT_EQ(lines.front(), "Valid command line options:");
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines.back(), "  Alt S - Shell to executable file.");
  const std::string help = UtilityHelpText();
  EXPECT_TRUE(help.starts_with("Usage: tnutil [/H] [/B] [/N | /E | /S | /D] [--] [PATTERN]\n"));
  // The newlines on both sides make this match a whole line, not a piece of a longer one.
  for (std::string_view line : lines)
    EXPECT_NE(help.find("\n" + std::string(line) + "\n"), std::string::npos) << line;
  // The length runs from at up to the newline and leaves it out; the next line starts one past it.
  size_t widest = 0;
  for (size_t at = 0, end; at < help.size(); at = end + 1) {
    end = help.find('\n', at);
    widest = std::max(widest, end - at);
  }
  EXPECT_LE(widest, 79u);
}

}  // namespace
}  // namespace tnvx
