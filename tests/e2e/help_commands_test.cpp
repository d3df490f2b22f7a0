// Help and the commands on the bottom lines in a real terminal: the help
// window over the main menu and the menu put back as it was, a failed change
// of directory, the defaults screen writing TNVX.CFG beside the program, and
// the command shell with the menu repainted after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/config_text.h"
#include "support/program_copy.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

class HelpCommandsE2eTest : public ::testing::Test {
 protected:
  // A copy of the program of its own, so TNVX.CFG is written beside the
  // copy and never into the build tree.
  TmuxSession& Start(const std::vector<std::string>& env = {},
                     const std::vector<std::string>& args = {}) {
    TmuxSession::Options options;
    options.env = env;
    copy_.Start({}, options, args);
    EXPECT_TRUE(AtMainMenu()) << "main menu did not appear\n" << copy_.session().Dump();
    return copy_.session();
  }

  // The main menu with its bottom lines and the cursor in its choice field.
  bool AtMainMenu() const {
    return copy_.session().WaitFor([&](const auto& screen) {
      return TmuxSession::TextAt(screen, 5, 3, 11) == " Main Menu " &&
             TmuxSession::TextAt(screen, 16, 4, 24) == "C, S, K, R, F, V, D or X" &&
             TmuxSession::TextAt(screen, 24, 1, 7) == "F1 Help" &&
             TmuxSession::TextAt(screen, 13, 4, 19) == "D   Set Up Defaults" &&
             copy_.session().State().cursor_row == 16;
    });
  }

  // `text` no longer at (row, col).
  bool GoneAt(int row, int col, const std::string& text) const {
    const int length = static_cast<int>(SplitUtf8(text).size());
    return copy_.session().WaitFor(
        [&](const auto& screen) { return TmuxSession::TextAt(screen, row, col, length) != text; });
  }

  ProgramCopy copy_;
};

TEST_F(HelpCommandsE2eTest, F1ShowsMainMenuTopicAndEscPutsTheMenuBackExactly) {
  TmuxSession& s = Start();
  const std::vector<std::string> before = s.Capture();
  const std::string before_coloured = s.CaptureWithColours();

  s.SendKeys({"F1"});
  ASSERT_TRUE(s.WaitForTextAt(5, 5, " HELP:  Main Menu ")) << s.Dump();
  const std::vector<std::string> help_file = SplitLines(ReadFile(copy_.install() / "TNVX.HLP"));
  ASSERT_GE(help_file.size(), 20u);
  const std::vector<std::string> shown = s.Capture();
  for (int line = 3; line <= 20; ++line) {
    const std::string& text = help_file[static_cast<size_t>(line - 1)];
    const int row = line + 4;
    EXPECT_EQ(TmuxSession::TextAt(shown, row, 6, static_cast<int>(text.size())), text)
        << "help line " << line << " at row " << row << "\n"
        << TmuxSession::Dump(shown);
  }
  // The window: rows 5-25, columns 3-78.
  EXPECT_EQ(TmuxSession::TextAt(shown, 5, 3, 1), "┌") << TmuxSession::Dump(shown);
  EXPECT_EQ(TmuxSession::TextAt(shown, 5, 78, 1), "┐") << TmuxSession::Dump(shown);
  EXPECT_EQ(TmuxSession::TextAt(shown, 25, 3, 1), "└") << TmuxSession::Dump(shown);
  EXPECT_EQ(TmuxSession::TextAt(shown, 25, 78, 1), "┘") << TmuxSession::Dump(shown);

  // Only Esc closes the window. Had any of these keys closed it, the keys
  // after it would reach the main menu, where "x" (or the Esc after it) ends
  // the program, and the sub-menu below could never open.
  s.SendKeys({"F2", "Enter", "space", "x", "Escape"});
  ASSERT_TRUE(s.WaitForTextGone("HELP:")) << s.Dump();
  ASSERT_TRUE(AtMainMenu()) << s.Dump();
  EXPECT_EQ(s.Capture(), before) << "before:\n"
                                 << TmuxSession::Dump(before) << "after:\n"
                                 << s.Dump();
  EXPECT_EQ(s.CaptureWithColours(), before_coloured);
  const PaneState state = s.State();
  EXPECT_EQ(state.cursor_row, 16);
  EXPECT_EQ(state.cursor_col, 30);
  s.SendKeys({"c"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
  EXPECT_FALSE(s.Exited());
}

TEST_F(HelpCommandsE2eTest, F2ReportsMissingDirectoryAndChangesToAnExistingOne) {
  fs::create_directory(copy_.work() / "sub");
  TmuxSession& s = Start();
  ASSERT_TRUE(s.WaitForTextAt(25, 1, copy_.work().string() + " ")) << s.Dump();

  s.SendKeys({"F2"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Change Directory ")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(9, 6, "New directory:")) << s.Dump();
  s.SendText("no-such-dir");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(13, 6, "Error 76 occurred")) << s.Dump();
  EXPECT_EQ(s.TextAt(14, 6, 15), "Path not found ") << s.Dump();
  EXPECT_EQ(s.TextAt(16, 6, 29), "Press any key to continue ...") << s.Dump();

  // Any key: the window again with an empty field; this time a directory
  // that exists.
  s.SendKeys({"space"});
  ASSERT_TRUE(s.WaitForTextGone("Error 76 occurred")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(11, 6, std::string(34, ' '))) << s.Dump();
  s.SendText("sub");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextGone("Change Directory")) << s.Dump();
  ASSERT_TRUE(AtMainMenu()) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(25, 1, (copy_.work() / "sub").string() + " ")) << s.Dump();
}

TEST_F(HelpCommandsE2eTest, SetUpDefaultsWritesConfigBesideTheProgram) {
  TmuxSession& s = Start();
  s.SendKeys({"d"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Set Up Defaults ")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(9, 6, "Search File Extension:  .")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(24, 1, "F1 Help  ESC Exit ")) << s.Dump();

  // A full field moves on by itself; Enter passes an empty one. Fields:
  // extension, one-file types 1-5, separate-file types 1-5.
  s.SendText("txt");
  ASSERT_TRUE(s.WaitForTextAt(9, 30, ".TXT")) << s.Dump();
  s.SendKeys({"l", "s", "Enter", "Enter", "Enter", "m", "Enter", "7", "Enter", "Enter"});
  ASSERT_TRUE(
      s.WaitForTextAt(20, 6, "We're ready to save your default configuration to a disk file."))
      << s.Dump();
  const std::vector<std::string> screen = s.Capture();
  EXPECT_EQ(TmuxSession::TextAt(screen, 13, 25, 1), "L") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 14, 25, 1), "S") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 13, 59, 1), "M") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 15, 59, 1), "7") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 21, 6, 60),
            "Shall we Save, Revise these defaults or Quit without saving?")
      << TmuxSession::Dump(screen);
  EXPECT_FALSE(fs::exists(copy_.install() / "TNVX.CFG"));

  s.SendKeys({"S"});
  ASSERT_TRUE(
      s.WaitForTextAt(20, 6, "Saving your default configuration to TNVX.CFG in your installation"))
      << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(21, 6, "directory.  Press any key to continue ...")) << s.Dump();
  s.SendKeys({"space"});
  ASSERT_TRUE(GoneAt(7, 5, " Set Up Defaults ")) << s.Dump();
  ASSERT_TRUE(AtMainMenu()) << s.Dump();

  const std::string expected = ConfigText("TXT", {"L", "S"}, {"M", "", "7"});
  EXPECT_EQ(ReadFile(copy_.install() / "TNVX.CFG"), expected);
  EXPECT_FALSE(fs::exists(copy_.work() / "TNVX.CFG"));
  // Nothing else left beside the program (no temporary file).
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(copy_.install())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 3);

  // A second visit starts empty; Esc leaves the file as it is.
  s.SendKeys({"d"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Set Up Defaults ")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(9, 30, ".   ")) << s.Dump();
  EXPECT_EQ(s.TextAt(13, 25, 1), " ") << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(GoneAt(7, 5, " Set Up Defaults ")) << s.Dump();
  ASSERT_TRUE(AtMainMenu()) << s.Dump();
  EXPECT_EQ(ReadFile(copy_.install() / "TNVX.CFG"), expected);
}

// The colour set is what /B changes: the file pick list is drawn with it.
// On a colour terminal: frame and entries in 11, the bar in 113; with /B (either
// case) entries in 112 (reverse video) and the bar in 15.
TEST_F(HelpCommandsE2eTest, MonochromeSwitchShowsThePickListInMonochrome) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int frame, entry, bar;
  } cases[] = {
      {"colour", {}, 11, 11, 113},
      {"/B", {"/B"}, 112, 112, 15},
      {"/b", {"/b"}, 112, 112, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(copy_.work() / "only.txt") << "x";
    TmuxSession& s = Start({}, c.args);
    s.SendKeys({"c", "1"});
    ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to filter:")) << s.Dump();
    s.SendKeys({"F5"});
    ASSERT_TRUE(s.WaitForTextAt(12, 47, "only.txt")) << s.Dump();
    // The list: frame at row 11 from column 45, the entry row 12 with the bar on it.
    EXPECT_EQ(DosAttribute(s.CellAt(11, 45)), c.frame) << s.CaptureWithColours();
    EXPECT_EQ(DosAttribute(s.CellAt(12, 45)), c.frame) << s.CaptureWithColours();
    EXPECT_EQ(DosAttribute(s.CellAt(12, 50)), c.bar) << s.CaptureWithColours();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(GoneAt(12, 47, "only.txt")) << s.Dump();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(AtMainMenu()) << s.Dump();
    s.SendKeys({"x"});
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  }
}

TEST_F(HelpCommandsE2eTest, CtrlF1RunsTheShellAndRepaintsTheMenuAfterExit) {
  TmuxSession& s = Start({"SHELL=/bin/sh", "PS1=shell-prompt> ", "ENV="});
  const std::vector<std::string> before = s.Capture();

  s.SendKeys({"C-F1"});
  ASSERT_TRUE(s.WaitForText("To return to Tarnovelle VX when done at")) << s.Dump();
  ASSERT_TRUE(s.WaitForText("DOS, type \"exit\" and press <enter>.")) << s.Dump();
  ASSERT_TRUE(s.WaitForText("shell-prompt> ")) << s.Dump();
  // The shell takes commands: the sum is worked out by the shell only.
  s.SendText("echo shell-ran-$((6*7))");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("shell-ran-42")) << s.Dump();
  s.SendText("exit");
  s.SendKeys({"Enter"});

  ASSERT_TRUE(s.WaitForTextGone("shell-ran-42")) << s.Dump();
  ASSERT_TRUE(AtMainMenu()) << s.Dump();
  EXPECT_EQ(s.Capture(), before) << "before:\n"
                                 << TmuxSession::Dump(before) << "after:\n"
                                 << s.Dump();
  const PaneState state = s.State();
  EXPECT_TRUE(state.alternate_screen);
  EXPECT_EQ(state.cursor_row, 16);
  EXPECT_EQ(state.cursor_col, 30);
}

}  // namespace
}  // namespace tnvx::testing
