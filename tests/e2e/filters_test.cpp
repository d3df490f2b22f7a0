// The capture filters in a real terminal: a captured search file from the
// samples filtered to one record file and to one file per type, and a
// working directory the user may not write to.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/program_copy.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(TNVX_SOURCE_DIR) / "samples";

class FiltersE2eTest : public ::testing::Test {
 protected:
  // The program runs from a directory of its own: no TNVX.CFG from
  // anywhere else gives the prompt a default.
  FiltersE2eTest() { copy_.CopySamples(); }

  TmuxSession& Start(std::vector<std::string> prefix = {}) { return copy_.Start(prefix); }

  // C and the filter's digit from the main menu, up to its file prompt.
  void OpenFilter(const char* digit) {
    TmuxSession& s = copy_.session();
    s.SendKeys({"c"});
    ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
    s.SendKeys({digit});
    ASSERT_TRUE(s.WaitForTextAt(5, 44, " Filter Captured Search Files ")) << s.Dump();
    ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to filter:")) << s.Dump();
    ASSERT_TRUE(s.WaitFor([&](const auto&) {
      const PaneState state = s.State();
      return state.cursor_row == 9 && state.cursor_col == 45;
    })) << s.Dump();
  }

  ProgramCopy copy_;
};

TEST_F(FiltersE2eTest, AllTypesWritesTheRecordFileAndRefusesBadNames) {
  TmuxSession& s = Start();
  OpenFilter("1");
  s.SendText("capture.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(14, 45, "Records saved to:")) << s.Dump();
  const std::vector<std::string> screen = s.Capture();
  EXPECT_EQ(TmuxSession::TextAt(screen, 15, 45, 12), "CAPTURE.PRO ") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 17, 45, 31), "Captured search file unaltered:")
      << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 18, 45, 12), "CAPTURE.TXT ") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 11, 45, 24), "Processing:  line number")
      << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 11, 71, 4), " 85 ") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 12, 71, 4), " 10 ") << TmuxSession::Dump(screen);

  EXPECT_EQ(ReadFile(copy_.work() / "capture.PRO"),
            ReadFile(kSamples / "expected" / "capture.PRO"));
  EXPECT_EQ(DirEntries(copy_.work()),
            (std::set<std::string>{"capture.PRO", "capture.txt", "session2.txt"}));
  const auto capture_time = fs::last_write_time(copy_.work() / "capture.PRO");

  // Refused names: each message, then the prompt again with an empty field.
  struct Refused {
    const char* name;
    int row, col;
    const char* message;
  };
  const Refused refused[] = {
      {"cap*.txt", 11, 47, "The wildcards * and ? do not"},
      {"capture.prox", 11, 47, "The input file must not have"},
      {"nofile.txt", 11, 45, "NOFILE.TXT does not exist in the"},
      {"a-very-long-name.txt", 11, 45, "ONG-NAME.TXT does not exist in the"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    s.SendText(r.name);
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForTextAt(r.row, r.col, r.message)) << s.Dump();
    s.SendKeys({"space"});
    ASSERT_TRUE(s.WaitFor([&](const auto& shown) {
      return TmuxSession::TextAt(shown, r.row, r.col, 10) != std::string(r.message, 10) &&
             TmuxSession::TextAt(shown, 9, 45, 33) == std::string(33, ' ') &&
             TmuxSession::TextAt(shown, 7, 45, 15) == "File to filter:";
    })) << s.Dump();
  }
  EXPECT_EQ(DirEntries(copy_.work()),
            (std::set<std::string>{"capture.PRO", "capture.txt", "session2.txt"}));
  EXPECT_EQ(fs::last_write_time(copy_.work() / "capture.PRO"), capture_time);

  // The second sample has lone LF line ends and a Ctrl-Z.
  s.SendText("session2.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(15, 45, "SESSION2.PRO")) << s.Dump();
  EXPECT_EQ(ReadFile(copy_.work() / "session2.PRO"),
            ReadFile(kSamples / "expected" / "session2.PRO"));
}

// A record file's lines with its record header lines renumbered from 1.
std::vector<std::string> Renumbered(std::vector<std::string> lines) {
  int number = 0;
  for (std::string& line : lines)
    if (line.starts_with("Record - ")) line = "Record - " + std::to_string(++number) + " ";
  return lines;
}

TEST_F(FiltersE2eTest, SeparateFilesGetOneTypeEachNumberedFromOne) {
  TmuxSession& s = Start();
  OpenFilter("3");
  s.SendText("capture.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(11, 3, " Specified Types to Separate Files")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(13, 4, "How many types, 1 to 5?")) << s.Dump();
  s.SendKeys({"2"});
  ASSERT_TRUE(s.WaitForTextAt(15, 18, "Types    Files")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(17, 4, "Second type  ")) << s.Dump();
  s.SendKeys({"l"});
  ASSERT_TRUE(s.WaitForTextAt(16, 18, "L ")) << s.Dump();
  s.SendText("long");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(16, 27, "LONG.PRO")) << s.Dump();
  s.SendKeys({"s"});
  ASSERT_TRUE(s.WaitForTextAt(17, 18, "S ")) << s.Dump();
  s.SendText("short");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(19, 54, "Captured file unaltered:")) << s.Dump();
  const std::vector<std::string> screen = s.Capture();
  EXPECT_EQ(TmuxSession::TextAt(screen, 20, 54, 12), "CAPTURE.TXT ") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 16, 42, 3), " 2 ") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 17, 42, 3), " 2 ") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 16, 73, 4), " 85 ") << TmuxSession::Dump(screen);
  // Every recognised header counts, kept or not.
  EXPECT_EQ(TmuxSession::TextAt(screen, 17, 73, 4), " 10 ") << TmuxSession::Dump(screen);

  EXPECT_EQ(DirEntries(copy_.work()),
            (std::set<std::string>{"LONG.PRO", "SHORT.PRO", "capture.txt", "session2.txt"}));
  // The all-types record file holds L records 1-2 (its lines 1-21) and S
  // records 5-6 (lines 35-48, after the M records and their separators).
  const std::vector<std::string> all = SplitLines(ReadFile(kSamples / "expected" / "capture.PRO"));
  ASSERT_EQ(all[2], "Record - 1 ");
  ASSERT_EQ(all[36], "Record - 5 ");
  ASSERT_EQ(all[50], "Record - 7 ");
  const std::vector<std::string> long_lines = SplitLines(ReadFile(copy_.work() / "LONG.PRO"));
  const std::vector<std::string> short_lines = SplitLines(ReadFile(copy_.work() / "SHORT.PRO"));
  EXPECT_EQ(long_lines, std::vector<std::string>(all.begin(), all.begin() + 21));
  EXPECT_EQ(short_lines, Renumbered(std::vector<std::string>(all.begin() + 34, all.begin() + 48)));
  EXPECT_EQ(ReadFile(copy_.work() / "LONG.PRO").substr(0, 19), "\r\n\r\nRecord - 1 \r\n\r\n");
}

// Root may write anywhere, so the program runs as the unprivileged user in a
// directory that only root may write to.
TEST_F(FiltersE2eTest, ReadOnlyDirectoryReportsTheErrorAndLeavesNothingBehind) {
  if (RunAsNobody("true") != 0) GTEST_SKIP() << "setpriv cannot switch to user 65534 here";
  fs::permissions(copy_.install(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
  fs::permissions(copy_.work(), fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  if (RunAsNobody("test -x " + copy_.program().string()) != 0 ||
      RunAsNobody("test -r " + (copy_.work() / "capture.txt").string()) != 0)
    GTEST_SKIP() << "user 65534 cannot reach " << copy_.program() << " or " << copy_.work();
  ASSERT_NE(RunAsNobody("touch " + (copy_.work() / "probe").string()), 0)
      << "the working directory is writable for user 65534";
  const std::set<std::string> before = DirEntries(copy_.work());

  TmuxSession& s = Start(AsNobody());
  OpenFilter("1");
  s.SendText("capture.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("occurred")) << s.Dump();
  const std::vector<std::string> screen = s.Capture();
  std::string all;
  for (const std::string& row : screen) all += row + "\n";
  const bool access_denied = all.find("Error 75 occurred") != std::string::npos &&
                             all.find("Access denied") != std::string::npos;
  const bool permission_denied = all.find("Error 70 occurred") != std::string::npos &&
                                 all.find("Permission denied") != std::string::npos;
  EXPECT_TRUE(access_denied || permission_denied) << TmuxSession::Dump(screen);
  EXPECT_EQ(all.find("Records saved to:"), std::string::npos) << TmuxSession::Dump(screen);

  // The program goes on: after a key the prompt comes again.
  s.SendKeys({"space"});
  ASSERT_TRUE(s.WaitForTextGone("occurred")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to filter:")) << s.Dump();
  EXPECT_EQ(DirEntries(copy_.work()), before);
}

}  // namespace
}  // namespace tnvx::testing
