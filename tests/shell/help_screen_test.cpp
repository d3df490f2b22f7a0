// The help window on the virtual terminal, with a help file whose line n
// reads "help line n".
#include <filesystem>
#include <string>
#include <vector>

#include "shell/help.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

using testing::ScreenTest;

// Topics as the callers number them.
HelpTopic Topic(int n) {
  // The cast accepts numbers that have no window, which the tests with topics 55 and 999 need.
  return static_cast<HelpTopic>(n);
}

std::string NumberedHelp(int lines, const char* line_end = "\r\n") {
  std::string bytes;
  for (int n = 1; n <= lines; ++n) bytes += "help line " + std::to_string(n) + line_end;
  return bytes;
}

// Adds a full-screen pattern and a snapshot of the cells, so that a test can compare the screen
// before and after help was open.
class HelpScreen : public ScreenTest {
 protected:
  // A screen where every cell differs, so a sloppy restore shows.
  void FillScreen() {
    // One step right moves the letter on by 1 and one step down by 7, and either adds 1 to the
    // attribute, so a restore that is off by a row or column shows. The attribute runs from 3 to
    // 106.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) con.Put(r, c, 'A' + (r * 7 + c) % 26, (r + c) % 200 + 1);
  }
  std::vector<Cell> Cells() const {
    std::vector<Cell> cells;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) cells.push_back(con.At(r, c));
    return cells;
  }
};

TEST_F(HelpScreen, EveryTopicShowsItsLinesInItsWindow) {
  dir.Write("TNVX.HLP", NumberedHelp(441));
  for (const HelpWindow& t : HelpWindows()) {
    SCOPED_TRACE("topic " + std::to_string(static_cast<int>(t.topic)));
    // Clears the previous topic's window, whose remains could otherwise satisfy the checks.
    con.Cls();
    // Keys other than Esc leave the window open: the run ends with the script.
    ASSERT_FALSE(Run("a{Enter}{F1}{Down}", [&] { ShowHelp(app, t.topic); }));
    EXPECT_TRUE(HasText(t.top, t.left + 2, t.title));
    // The frame's top left corner follows the topic, while its right edge is column 78 for all of
    // them.
    EXPECT_EQ(con.At(t.top, t.left).ch, 218);
    EXPECT_EQ(con.At(t.bottom, 78).ch, 217);
    EXPECT_EQ(AttrAt(t.bottom, 78), kText);
    const int count = t.last_line - t.first_line + 1;
    EXPECT_EQ(AttrAt(t.first_text_row - 1, t.text_col), kTitle);  // cleared inside
    for (int i = 0; i < count; ++i) {
      const std::string text = "help line " + std::to_string(t.first_line + i);
      EXPECT_TRUE(HasText(t.first_text_row + i, t.text_col, text));
      EXPECT_EQ(AttrAt(t.first_text_row + i, t.text_col), kText);
    }
    EXPECT_FALSE(con.cursor.visible);
  }
}

// On an 80x24 terminal, which leaves out row 23, every line of every topic
// stands on a row the terminal shows, in order, inside the window: the main
// menu's help starts a row higher.
TEST_F(HelpScreen, OnAnEightyByTwentyFourTerminalNoLineIsLost) {
  term.SetSize(24);
  ASSERT_EQ(con.LeftOutRow(), 23);
  dir.Write("TNVX.HLP", NumberedHelp(441));
  for (const HelpWindow& t : HelpWindows()) {
    SCOPED_TRACE("topic " + std::to_string(static_cast<int>(t.topic)));
    con.Cls();
    ASSERT_FALSE(Run("", [&] { ShowHelp(app, t.topic); }));
    EXPECT_TRUE(HasText(t.top, t.left + 2, t.title));
    EXPECT_EQ(con.At(t.bottom, 78).ch, 217);
    int last_row = t.top;
    for (int n = t.first_line; n <= t.last_line; ++n) {
      const std::string text = "help line " + std::to_string(n) + " ";
      int row = 0;
      for (int r = t.top + 1; r < t.bottom && row == 0; ++r)
        if (HasText(r, t.text_col, text)) row = r;
      EXPECT_GT(row, last_row) << text;
      EXPECT_NE(row, 23) << text;
      last_row = row;
    }
  }
  // The main menu's 18 lines: rows 6-22 and 24.
  ASSERT_FALSE(Run("", [&] { ShowHelp(app, Topic(10)); }));
  EXPECT_TRUE(HasText(6, 6, "help line 3 "));
  EXPECT_TRUE(HasText(22, 6, "help line 19 "));
  EXPECT_TRUE(HasText(24, 6, "help line 20 "));
}

TEST_F(HelpScreen, MainMenuHelpUsesRowsSevenToTwentyFour) {
  dir.Write("TNVX.HLP", NumberedHelp(441));
  ASSERT_FALSE(Run("x", [&] { ShowHelp(app, Topic(10)); }));
  EXPECT_TRUE(HasText(7, 6, "help line 3 "));
  EXPECT_TRUE(HasText(24, 6, "help line 20 "));
  EXPECT_TRUE(HasText(5, 5, " HELP:  Main Menu "));
}

TEST_F(HelpScreen, TopicsOneElevenAndOneTwelveShareTheWindow) {
  dir.Write("TNVX.HLP", NumberedHelp(441));
  ASSERT_FALSE(Run("", [&] { ShowHelp(app, Topic(111)); }));
  // Kept for comparison with topic 112, which is drawn after the screen has been cleared.
  const std::string top = Row(13), bottom = Row(24);
  EXPECT_TRUE(HasText(15, 8, "help line 423 "));
  EXPECT_TRUE(HasText(22, 8, "help line 430 "));
  con.Cls();
  ASSERT_FALSE(Run("", [&] { ShowHelp(app, Topic(112)); }));
  EXPECT_TRUE(HasText(15, 8, "help line 434 "));
  EXPECT_TRUE(HasText(22, 8, "help line 441 "));
  EXPECT_EQ(con.At(13, 5).ch, 218);
  EXPECT_EQ(Row(24), bottom);
  EXPECT_NE(Row(13), top);  // same frame, other title
}

TEST_F(HelpScreen, EscRestoresTheScreenExactly) {
  dir.Write("TNVX.HLP", NumberedHelp(441));
  for (int topic : {10, 11, 62, 110, 112}) {
    FillScreen();
    const std::string before = Dump();
    const std::vector<Cell> cells = Cells();
    ASSERT_TRUE(Run("q{F7}{Esc}", [&] { ShowHelp(app, Topic(topic)); })) << topic;
    EXPECT_EQ(Dump(), before) << topic;
    EXPECT_TRUE(Cells() == cells) << topic;
    EXPECT_EQ(term.KeysLeft(), 0u);
  }
}

TEST_F(HelpScreen, MissingFileWindowForAnyTopic) {
  for (int topic : {10, 111, 999}) {
    SCOPED_TRACE("topic " + std::to_string(topic));
    FillScreen();
    const std::vector<Cell> cells = Cells();
    ASSERT_FALSE(Run("a", [&] { ShowHelp(app, Topic(topic)); }));
    EXPECT_TRUE(HasText(7, 5, " HELP:  Help File Missing! "));
    EXPECT_TRUE(
        HasText(9, 7, "The help file, TNVX.HLP, is missing from the installation directory,"));
    EXPECT_TRUE(HasText(10, 7, app.install_dir + "."));
    EXPECT_TRUE(HasText(15, 7, "it to the installation directory."));
    EXPECT_EQ(AttrAt(9, 7), kText);
    EXPECT_EQ(AttrAt(16, 70), kTitle);
    FillScreen();
    ASSERT_TRUE(Run("{Esc}", [&] { ShowHelp(app, Topic(topic)); }));
    EXPECT_TRUE(Cells() == cells);
  }
}

// An installed copy keeps its help file in its data directory, and says
// there when it is missing; one beside the program is not looked at.
TEST_F(HelpScreen, AnInstalledCopyReadsItsDataDirectory) {
  std::filesystem::create_directory(dir.path() / "share");
  app.data_dir = dir.Join("share");
  dir.Write("TNVX.HLP", NumberedHelp(441));
  ASSERT_FALSE(Run("", [&] { ShowHelp(app, Topic(10)); }));
  EXPECT_TRUE(HasText(10, 7, app.data_dir + "."));
  dir.Write("share/TNVX.HLP", NumberedHelp(441));
  ASSERT_FALSE(Run("", [&] { ShowHelp(app, Topic(10)); }));
  EXPECT_TRUE(HasText(7, 6, "help line 3 "));
}

TEST_F(HelpScreen, UnknownTopicShowsNothing) {
  dir.Write("TNVX.HLP", NumberedHelp(441));
  FillScreen();
  const std::vector<Cell> cells = Cells();
  ASSERT_TRUE(Run("", [&] { ShowHelp(app, Topic(55)); }));
  EXPECT_TRUE(Cells() == cells);
}

TEST_F(HelpScreen, ShortFileWithLfEndsShowsTheLinesThatExist) {
  dir.Write("TNVX.HLP", NumberedHelp(25, "\n"));
  ASSERT_FALSE(Run("x", [&] { ShowHelp(app, Topic(11)); }));
  EXPECT_TRUE(HasText(11, 8, "help line 24 "));
  EXPECT_TRUE(HasText(12, 8, "help line 25 "));
  // 70 blanks from column 8 reach column 77, the last one inside the frame.
  EXPECT_TRUE(HasText(13, 8, std::string(70, ' ')));
  // A range wholly past the end: an empty window that still closes on Esc.
  ASSERT_TRUE(Run("{Esc}", [&] { ShowHelp(app, Topic(112)); }));
}

TEST_F(HelpScreen, OverlongLineStaysInsideTheFrame) {
  std::string bytes = NumberedHelp(2);
  bytes += std::string(100, 'x') + "\r\n";
  dir.Write("TNVX.HLP", bytes);
  ASSERT_FALSE(Run("", [&] { ShowHelp(app, Topic(10)); }));
  // Columns 6 to 77 hold 72 of the 100 characters; the rest must not overwrite the border in
  // column 78.
  EXPECT_TRUE(HasText(7, 6, std::string(72, 'x')));
  EXPECT_EQ(con.At(7, 78).ch, 179);
}

}  // namespace
}  // namespace tnvx
