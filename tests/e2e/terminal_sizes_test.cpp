// Both programs in the size most terminal programs open at, 80x24: tnvx
// leaves out its frame's separator line and shows its key lines on rows 23
// and 24, its help window and pick list lay their rows out around the row
// left out, tnutil lays its screen out in 24 rows. A resize between 80x24
// and 80x25 in the middle of the sifter and the viewer; a terminal smaller
// than 80x24 shows the notice wrapped to its width until it is resized.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/filter_sample.h"
#include "support/program_copy.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

const std::string kMainMenuChoice = "C, S, K, R, F, V, D or X";
const std::string kMainKeys =
    "F1 Help  Ctrl-F1 DOS  F2 Chg Dir  F6 Copy  Shft-F6 Ren  F7 Exit  F9 DOS Util";
const std::string kSeparator = [] {
  std::string line;
  for (int i = 0; i < 80; ++i) line += "\u2500";
  return line;
}();

fs::path TnutilBin() {
  return fs::path(TNVX_BIN).parent_path() / "tnutil";
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TmuxSession::Options Rows(int rows) {
  TmuxSession::Options options;
  options.rows = rows;
  return options;
}

class TerminalSizesE2eTest : public ::testing::Test {
 protected:
  TerminalSizesE2eTest() { copy_.CopySamples(); }

  // No row of the screen is the separator line.
  static bool NoSeparator(const std::vector<std::string>& screen) {
    for (const std::string& row : screen)
      if (row == kSeparator) return false;
    return true;
  }

  ProgramCopy copy_;
};

// The main menu, its help, a filter run with its report and the F5 list of
// more than twelve files, at 80x24.
TEST_F(TerminalSizesE2eTest, MainMenuHelpFilterAndFileListAt80x24) {
  for (int i = 1; i <= 15; ++i) Write(copy_.work() / ("f" + std::to_string(100 + i) + ".txt"), "x");
  TmuxSession& s = copy_.Start({}, Rows(24));
  ASSERT_TRUE(s.WaitForTextAt(23, 1, kMainKeys)) << s.Dump();
  std::vector<std::string> screen = s.Capture();
  EXPECT_EQ(TmuxSession::TextAt(screen, 1, 1, 1), "\u250c") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 2, 3, 13), "Tarnovelle VX") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 18, 1, 1), "\u2514") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 24, 1, copy_.work().string().size()), copy_.work().string())
      << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 24, 52, 29), "F5 Files  Alt-F5 Files by Ext")
      << TmuxSession::Dump(screen);
  EXPECT_TRUE(NoSeparator(screen)) << TmuxSession::Dump(screen);
  EXPECT_EQ(s.State().cursor_row, 16);

  // F1: all eighteen lines of the main menu's help, the window's bottom on
  // the last row; Esc puts the menu back.
  s.SendKeys({"F1"});
  ASSERT_TRUE(s.WaitForTextAt(5, 5, " HELP:  Main Menu ")) << s.Dump();
  screen = s.Capture();
  EXPECT_EQ(TmuxSession::TextAt(screen, 6, 6, 22), "The Main Menu is where") << s.Dump();
  EXPECT_EQ(TmuxSession::TextAt(screen, 22, 6, 15), "Alt-F5 lists fi") << s.Dump();
  EXPECT_EQ(TmuxSession::TextAt(screen, 23, 6, 15), "F9 starts the D") << s.Dump();
  EXPECT_EQ(TmuxSession::TextAt(screen, 24, 3, 1), "\u2514") << s.Dump();
  EXPECT_EQ(TmuxSession::TextAt(screen, 24, 78, 1), "\u2518") << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextAt(23, 1, kMainKeys)) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(16, 4, kMainMenuChoice)) << s.Dump();

  // A filter run and its report.
  s.SendKeys({"c"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to filter:")) << s.Dump();
  s.SendText("capture.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(14, 45, "Records saved to:")) << s.Dump();
  screen = s.Capture();
  EXPECT_EQ(TmuxSession::TextAt(screen, 11, 71, 4), " 85 ") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 12, 71, 4), " 10 ") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 15, 45, 12), "CAPTURE.PRO ") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 18, 45, 12), "CAPTURE.TXT ") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 23, 1, kMainKeys.size()), kMainKeys)
      << TmuxSession::Dump(screen);
  EXPECT_TRUE(fs::exists(copy_.work() / "capture.PRO"));

  // F5 at the prompt: 18 files, eleven entries on rows 12-22 with the
  // scroll bar, the bottom frame on row 23.
  s.SendKeys({"F5"});
  ASSERT_TRUE(s.WaitForTextAt(12, 60, "\u2191")) << s.Dump();
  screen = s.Capture();
  for (int row = 12; row <= 22; ++row)
    EXPECT_EQ(TmuxSession::TextAt(screen, row, 45, 2), "\u2502 ")
        << row << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 22, 60, 1), "\u2193") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 23, 45, 2), "\u2514\u2500") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 23, 60, 1), "\u2518") << TmuxSession::Dump(screen);
  // End brings the last entry to row 22; Enter puts it into the field.
  const std::string first = TmuxSession::TextAt(screen, 12, 47, 12);
  s.SendKeys({"End"});
  ASSERT_TRUE(s.WaitFor([&](const std::vector<std::string>& shown) {
    return TmuxSession::TextAt(shown, 12, 47, 12) != first;
  })) << s.Dump();
  std::string last = TmuxSession::TextAt(s.Capture(), 22, 47, 12);
  while (!last.empty() && last.back() == ' ') last.pop_back();
  ASSERT_FALSE(last.empty()) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(9, 45, last)) << s.Dump();
  EXPECT_TRUE(
      s.WaitForTextGone("\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                        "\u2500\u2500\u2500\u2500\u2518"))
      << s.Dump();
}

// A record of forty lines in the sifter: fifteen lines on rows 8-22 and the
// key lines below them, at 80x24 and at 80x25, the terminal resized while
// the record is shown.
TEST_F(TerminalSizesE2eTest, SifterWithALongRecordAndAResize) {
  std::string records = "Record - 1 \r\n";
  for (int i = 1; i <= 39; ++i) records += "TI- line " + std::to_string(i) + " of the long one\r\n";
  records += "Record - 2 \r\nTI- the short one\r\n";
  Write(copy_.work() / "long.PRO", records);
  TmuxSession& s = copy_.Start({}, Rows(24));
  s.SendKeys({"s"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, " Sift Filtered Record Files ")) << s.Dump();
  s.SendKeys({"C-End"});
  s.SendText("long.PRO");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(5, 58, "Record No. 1 of 2 ")) << s.Dump();
  auto line_on = [&](int row) { return s.Row(row); };
  EXPECT_EQ(line_on(8), "Record - 1") << s.Dump();
  EXPECT_EQ(line_on(22), "TI- line 14 of the long one") << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(23, 1, "F1 Help  Ctrl-F1 DOS  F5 Files  F7 Exit  F10 Sav Ndx"))
      << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(24, 23, "Keep Alt-Keep Exp")) << s.Dump();

  // Ctrl-PgDn: the record's last line on row 22.
  s.SendKeys({"C-PageDown"});
  ASSERT_TRUE(s.WaitForTextAt(22, 1, "TI- line 39 of the long one")) << s.Dump();
  EXPECT_EQ(line_on(8), "TI- line 25 of the long one") << s.Dump();

  // Taller: the separator line comes back between the lines and the keys.
  s.Resize(80, 25);
  ASSERT_TRUE(s.WaitFor([](const std::vector<std::string>& shown) {
    return shown[22] == kSeparator;
  })) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(24, 1, "F1 Help  Ctrl-F1 DOS  F5 Files")) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(25, 23, "Keep Alt-Keep Exp")) << s.Dump();
  EXPECT_EQ(line_on(22), "TI- line 39 of the long one") << s.Dump();
  s.SendKeys({"Up"});
  ASSERT_TRUE(s.WaitForTextAt(22, 1, "TI- line 38 of the long one")) << s.Dump();

  // And back: the keys go on working on the same record.
  s.Resize(80, 24);
  ASSERT_TRUE(s.WaitForTextAt(23, 1, "F1 Help  Ctrl-F1 DOS  F5 Files")) << s.Dump();
  EXPECT_TRUE(NoSeparator(s.Capture())) << s.Dump();
  EXPECT_EQ(line_on(22), "TI- line 38 of the long one") << s.Dump();
  s.SendKeys({"n"});
  ASSERT_TRUE(s.WaitForTextAt(5, 58, "Record No. 2 of 2 ")) << s.Dump();
  EXPECT_EQ(line_on(9), "TI- the short one") << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to Sift:")) << s.Dump();
}

// The viewer at the end of a file: its sixteen lines on rows 7-22, the
// status rows below, at 80x24 and after a resize to 80x25 and back.
TEST_F(TerminalSizesE2eTest, ViewerAtTheEndOfAFileAndAResize) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\r\n";
  Write(copy_.work() / "forty.txt", text);
  TmuxSession& s = copy_.Start({}, Rows(24));
  s.SendKeys({"v"});
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to view:")) << s.Dump();
  s.SendText("forty.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(23, 1, "F1 Help  F3 Text Search  F4 Move to Line")) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(24, 48, "\u2191 \u2193 PgUp PgDn Ctrl-PgUp Ctrl-PgDn")) << s.Dump();
  s.SendKeys({"C-PageDown"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, "End of File")) << s.Dump();
  EXPECT_EQ(s.Row(7), "line 25") << s.Dump();
  EXPECT_EQ(s.Row(22), "line 40") << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(5, 1, "Bottom Line  40 ")) << s.Dump();

  s.Resize(80, 25);
  ASSERT_TRUE(s.WaitForTextAt(24, 1, "F1 Help  F3 Text Search")) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(25, 48, "\u2191 \u2193 PgUp")) << s.Dump();
  EXPECT_EQ(s.Row(22), "line 40") << s.Dump();
  s.SendKeys({"PageUp"});
  ASSERT_TRUE(s.WaitForTextAt(22, 1, "line 24")) << s.Dump();

  s.Resize(80, 24);
  ASSERT_TRUE(s.WaitForTextAt(23, 1, "F1 Help  F3 Text Search")) << s.Dump();
  EXPECT_EQ(s.Row(22), "line 24") << s.Dump();
  s.SendKeys({"C-PageDown"});
  ASSERT_TRUE(s.WaitForTextAt(22, 1, "line 40")) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(5, 44, "End of File")) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextAt(16, 4, kMainMenuChoice)) << s.Dump();
}

// tnutil at 80x24: the help box one row less, the list box above the status
// row; it leaves the terminal as it found it.
TEST_F(TerminalSizesE2eTest, TnutilStartScreenAt80x24) {
  for (int i = 1; i <= 30; ++i) Write(copy_.work() / ("f" + std::to_string(100 + i) + ".txt"), "x");
  TmuxSession::Options options = Rows(24);
  options.working_dir = copy_.work();
  TmuxSession s({TnutilBin().string()}, options);
  ASSERT_TRUE(s.WaitForTextAt(2, 23, copy_.work().string() + "/*.*")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(22, 48, " Esc      Quit Utilities        ")) << s.Dump();
  const std::vector<std::string> screen = s.Capture();
  EXPECT_EQ(TmuxSession::TextAt(screen, 5, 52, 24), "Tarnovelle DOS Utilities") << s.Dump();
  EXPECT_EQ(TmuxSession::TextAt(screen, 7, 47, 2), "\u251c\u2500") << s.Dump();
  EXPECT_EQ(TmuxSession::TextAt(screen, 8, 48, 20), " F1       Edit Speci") << s.Dump();
  EXPECT_EQ(TmuxSession::TextAt(screen, 23, 47, 2), "\u2514\u2500") << s.Dump();
  EXPECT_EQ(TmuxSession::TextAt(screen, 23, 1, 2), "\u2514\u2500") << s.Dump();
  EXPECT_EQ(TmuxSession::TextAt(screen, 22, 44, 1), "\u2193") << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 0);
  EXPECT_FALSE(s.State().alternate_screen);
}

// Smaller than 80x24: the notice, wrapped to a 20-column terminal; a resize
// to 80x24 starts the program.
TEST_F(TerminalSizesE2eTest, ATerminalTooSmallShowsTheNoticeUntilResized) {
  for (const fs::path& program : {copy_.program(), TnutilBin()}) {
    SCOPED_TRACE(program.filename().string());
    TmuxSession::Options options;
    options.working_dir = copy_.work();
    options.rows = 10;
    options.cols = 20;
    TmuxSession s({program.string()}, options);
    ASSERT_TRUE(s.WaitForTextAt(1, 1, "Tarnovelle VX needs")) << s.Dump();
    ASSERT_TRUE(s.WaitForTextAt(2, 1, "a terminal of 80 x")) << s.Dump();
    EXPECT_TRUE(s.WaitForText("(this one is 20 x")) << s.Dump();
    s.Resize(80, 24);
    if (program == copy_.program()) {
      ASSERT_TRUE(s.WaitForTextAt(16, 4, kMainMenuChoice)) << s.Dump();
      ASSERT_TRUE(s.WaitForTextAt(23, 1, kMainKeys)) << s.Dump();
      s.SendKeys({"x"});
    } else {
      ASSERT_TRUE(s.WaitForTextAt(2, 23, copy_.work().string() + "/*.*")) << s.Dump();
      ASSERT_TRUE(s.WaitForTextAt(22, 48, " Esc      Quit Utilities")) << s.Dump();
      s.SendKeys({"Escape"});
    }
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
    EXPECT_EQ(s.ExitStatus(), 0);
  }
}

}  // namespace
}  // namespace tnvx::testing
