// Set Up Defaults on the virtual terminal.
#include <cerrno>
#include <string>
#include <vector>

#include "files/files.h"
#include "shell/config.h"
#include "shell/defaults.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

// Plays scripted keys into Set Up Defaults. A script that stops early leaves the screen as it
// waits for the next key, so tests assert false to inspect a moment and true to run the command to
// its end.
class DefaultsScreen : public testing::ScreenTest {
 protected:
  ~DefaultsScreen() override { SetFaultHook({}); }
  // True when SetUpDefaults returned, false when the keys ran out first.
  bool Defaults(const std::string& keys) {
    return Run(keys, [&] { SetUpDefaults(app); });
  }
  // There are eleven fields: the extension and two columns of five types. Enters(11) therefore
  // walks from the first field to the confirmation, and Enters(10) does after a three-letter
  // extension, which fills its field and moves on by itself.
  static std::string Enters(int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += "{Enter}";
    return keys;
  }
};

TEST_F(DefaultsScreen, LayoutAndConfirmation) {
  ASSERT_FALSE(Defaults(""));
  EXPECT_TRUE(HasText(24, 1, "F1 Help  ESC Exit "));
  EXPECT_TRUE(HasText(7, 5, " Set Up Defaults "));
  EXPECT_EQ(AttrAt(7, 5), kTitle);
  EXPECT_TRUE(HasText(9, 6, "Search File Extension:  ."));
  EXPECT_EQ(AttrAt(9, 30), kField);
  EXPECT_TRUE(HasText(11, 6, "Types Filtered to One File        Types Filtered to Separate Files"));
  EXPECT_TRUE(HasText(17, 9, "Fifth Type                        Fifth Type"));
  EXPECT_TRUE(
      HasText(20, 6, "F1 Help  ESC quit without saving configuration   Case not sensitive"));
  EXPECT_TRUE(
      HasText(21, 6, "Navigate input fields:  Enter, Up Arrow, Down Arrow, Tab, Shift-Tab"));
  // The two frames share row 19.
  EXPECT_EQ(con.At(19, 3).ch, 218);
  // In the PC character set 218 is a top left corner, 217 a bottom right corner and 179 a vertical
  // line. The corner found at row 19 shows that the lower frame is drawn over the bottom edge of
  // the upper one.
  EXPECT_EQ(con.At(22, 75).ch, 217);
  EXPECT_EQ(con.At(18, 3).ch, 179);

  ASSERT_FALSE(Defaults(Enters(11)));
  EXPECT_TRUE(HasText(20, 6, "We're ready to save your default configuration to a disk file.  "));
  EXPECT_TRUE(HasText(21, 6, "Shall we Save, Revise these defaults or Quit without saving?"));
  // The answer letters stand out from the sentence: the text starts at column 6, which puts the S
  // of Save at 15, the R of Revise at 21 and the Q of Quit at 46. Column 16, the "a" of Save, has
  // the plain colour.
  EXPECT_EQ(AttrAt(21, 15), kTitle);
  EXPECT_EQ(AttrAt(21, 16), kText);
  EXPECT_EQ(AttrAt(21, 21), kTitle);
  EXPECT_EQ(AttrAt(21, 46), kTitle);
  EXPECT_EQ(con.cursor.row, 21);
  // The question is 60 characters long and ends at column 65, so the cursor waits after two
  // blanks.
  EXPECT_EQ(con.cursor.col, 68);
}

TEST_F(DefaultsScreen, SaveWithEveryFieldEmptyWritesTheFileAndRestores) {
  // The script stops at "Press any key", and the file must already be complete by then.
  ASSERT_FALSE(Defaults(Enters(11) + "s"));
  EXPECT_TRUE(HasText(20, 6, "Saving your default configuration to TNVX.CFG in your installation"));
  EXPECT_TRUE(HasText(21, 6, "directory.  Press any key to continue ..."));
  EXPECT_EQ(dir.Read("TNVX.CFG"), FormatConfig({}));

  con.Cls();
  // Puts known text under the window, which covers rows 7 to 22, so the comparison below would
  // notice an area that was blanked and not restored.
  con.PrintAt("main menu row", 10, 1, kText);
  std::vector<std::string> before;
  for (int row = 7; row <= 22; ++row) before.push_back(Row(row));
  ASSERT_TRUE(Defaults(Enters(11) + "S" + "x"));
  for (int row = 7; row <= 22; ++row) EXPECT_EQ(Row(row), before[row - 7]) << row;
  // The last "x" was taken by the "Press any key" prompt, not left for the menu.
  EXPECT_EQ(term.KeysLeft(), 0u);
}

TEST_F(DefaultsScreen, ValuesAreUpperCasedShownAndWritten) {
  // txt fills its field; 7 and l are single-cell types.
  ASSERT_FALSE(Defaults("txt7{Enter}l"));
  EXPECT_TRUE(HasText(9, 30, ".TXT"));
  // A field that has been left is drawn in kText; the one being edited has kField.
  EXPECT_EQ(AttrAt(9, 30), kText);
  EXPECT_TRUE(HasText(13, 25, "7     "));
  EXPECT_TRUE(HasText(15, 25, "L"));
  EXPECT_EQ(AttrAt(13, 25), kText);

  // A single letter also fills its type field and moves on, so an Enter here skips an empty one: 7
  // is the first type, the second is skipped, l is the third, two are skipped, m opens the
  // separate column, three are skipped and k is its fifth. Then s saves and ! answers the last
  // prompt.
  ASSERT_TRUE(Defaults("txt7{Enter}l{Enter}{Enter}m{Enter}{Enter}{Enter}ks!"));
  FilterDefaults d;
  d.extension = "TXT";
  d.one_file = {"7", "", "L", "", ""};
  d.separate = {"M", "", "", "", "K"};
  EXPECT_EQ(dir.Read("TNVX.CFG"), FormatConfig(d));
}

// Going back from the first type field clears the extension, while going back between type fields
// keeps what they hold.
TEST_F(DefaultsScreen, BackFromFirstTypeEmptiesTheExtension) {
  ASSERT_FALSE(Defaults("txt{ShiftTab}"));
  EXPECT_TRUE(HasText(9, 31, "   "));
  EXPECT_EQ(AttrAt(9, 31), kField);
  EXPECT_EQ(con.cursor.row, 9);

  // After k the cursor is in the second type. The first Up returns to K, the second to the
  // extension and empties it. Two Enters pass the empty extension and the kept K, and nine more
  // cover the remaining types.
  ASSERT_TRUE(Defaults("txtk{Up}{Up}{Enter}{Enter}" + Enters(9) + "sx"));
  FilterDefaults d;
  d.one_file[0] = "K";
  EXPECT_EQ(dir.Read("TNVX.CFG"), FormatConfig(d));
}

// There is no field before the first, so Up moves forward to row 13, the first type, and keeps the
// value.
TEST_F(DefaultsScreen, BackInTheFirstFieldActsLikeEnter) {
  ASSERT_FALSE(Defaults("ab{Up}"));
  EXPECT_TRUE(HasText(9, 30, ".AB "));
  EXPECT_EQ(con.cursor.row, 13);
}

TEST_F(DefaultsScreen, FunctionKeysDoNotLeave) {
  ASSERT_FALSE(Defaults("{F7}{F2}{Enter}{F7}{F9}"));
  EXPECT_TRUE(HasText(7, 5, " Set Up Defaults "));
  EXPECT_EQ(con.cursor.row, 13);  // still in the first type field
  // No suspend was recorded, so F9 started no program from here.
  EXPECT_EQ(term.events.size(), 0u);
  // At the confirmation F7 and F1 only ask again.
  ASSERT_FALSE(Defaults(Enters(11) + "{F7}{F1}"));
  EXPECT_TRUE(HasText(20, 6, "We're ready to save"));
  ASSERT_TRUE(Defaults(Enters(11) + "{F7}{F1}sx"));
  EXPECT_TRUE(dir.Exists("TNVX.CFG"));
  // Shft-F9 is no command: it leaves its field like Enter, and must not
  // swallow the answer at the confirmation.
  dir.Write("TNVX.CFG", "old\r\n");
  // One Enter for the extension, Shift-F9 for the first type and nine Enters for the rest make the
  // eleven steps; if the key did not leave its field, "s" would be typed into the last one.
  ASSERT_TRUE(Defaults("{Enter}{ShiftF9}" + Enters(9) + "sx"));
  EXPECT_EQ(dir.Read("TNVX.CFG"), FormatConfig({}));
}

// The saved CAP is not loaded into the fields on the next visit, so saving straight away
// overwrites it with an empty configuration.
TEST_F(DefaultsScreen, EveryVisitStartsEmpty) {
  ASSERT_TRUE(Defaults("cap" + Enters(10) + "sx"));
  ASSERT_FALSE(Defaults(""));
  EXPECT_TRUE(HasText(9, 30, ".   "));
  for (int row = 13; row <= 17; ++row) {
    EXPECT_TRUE(HasText(row, 25, "      "));
    EXPECT_TRUE(HasText(row, 59, "      "));
  }
  ASSERT_TRUE(Defaults(Enters(11) + "sx"));
  EXPECT_EQ(dir.Read("TNVX.CFG"), FormatConfig({}));
}

TEST_F(DefaultsScreen, EscAndQuitWriteNothing) {
  // Contents that FormatConfig would not produce, so a write by any of the three exits would show.
  dir.Write("TNVX.CFG", "old\r\n");
  ASSERT_TRUE(Defaults("txt{Esc}"));
  ASSERT_TRUE(Defaults("txt" + Enters(10) + "{Esc}"));
  ASSERT_TRUE(Defaults("txt" + Enters(10) + "q"));
  EXPECT_EQ(dir.Read("TNVX.CFG"), "old\r\n");
}

// Unlike going back with Shift-Tab, Revise keeps the extension, and the key help replaces the
// question again.
TEST_F(DefaultsScreen, ReviseGoesBackToTheFirstFieldWithItsValue) {
  ASSERT_FALSE(Defaults("txt" + Enters(10) + "r"));
  EXPECT_TRUE(HasText(9, 31, "TXT"));
  EXPECT_EQ(AttrAt(9, 31), kField);
  EXPECT_TRUE(HasText(20, 6, "F1 Help  ESC quit"));
}

TEST_F(DefaultsScreen, FailedWriteShowsTheErrorAndKeepsTheOldFile) {
  dir.Write("TNVX.CFG", "old\r\n");
  // Fails just the creation of the configuration file, matched by the end of its path.
  SetFaultHook([](FileOp op, const std::string& path) {
    return op == FileOp::Create && path.ends_with("TNVX.CFG") ? ENOSPC : 0;
  });
  ASSERT_FALSE(Defaults(Enters(11) + "s"));
  EXPECT_TRUE(HasText(20, 6, "Error 61 occurred"));
  EXPECT_TRUE(HasText(21, 6, "Disk is full"));
  EXPECT_TRUE(HasText(21, 46, "Press any key to continue ..."));
  EXPECT_FALSE(HasText(20, 30, "configuration"));
  // The key after the error box ends the command; it does not return to the fields.
  ASSERT_TRUE(Defaults(Enters(11) + "sx"));
  EXPECT_EQ(dir.Read("TNVX.CFG"), "old\r\n");
}

// An installed copy saves in the user's folder, made on the way, says so,
// and leaves the installation directory's file as it was.
TEST_F(DefaultsScreen, AnInstalledCopySavesInTheUsersFolder) {
  dir.Write("TNVX.CFG", "shared\r\n");
  app.installed = true;
  app.config_dir = dir.Join("home/.config/tnvx");
  ASSERT_FALSE(Defaults("txt" + Enters(10) + "s"));
  EXPECT_TRUE(HasText(20, 6, "Saving your default configuration to TNVX.CFG in your own folder,"));
  // The length of the scratch path varies, so the text is searched for in the row and not expected
  // at a fixed column.
  EXPECT_NE(Row(21).find("/.config/tnvx.  Press any key to continue ..."), std::string::npos)
      << Dump();
  FilterDefaults d;
  d.extension = "TXT";
  EXPECT_EQ(dir.Read("home/.config/tnvx/TNVX.CFG"), FormatConfig(d));
  EXPECT_EQ(dir.Read("TNVX.CFG"), "shared\r\n");

  // A folder name too long for the row keeps its end, inside the window.
  app.config_dir = dir.Join(std::string(60, 'x') + "/tnvx");
  ASSERT_FALSE(Defaults(Enters(11) + "s"));
  // The kept end and the prompt are 37 characters long and fill columns 37 to 73, short of the
  // frame at column 75.
  EXPECT_TRUE(HasText(21, 37, "/tnvx.  Press any key to continue ..."));
  EXPECT_EQ(con.At(21, 75).ch, 179);
  EXPECT_TRUE(dir.Exists(std::string(60, 'x') + "/tnvx/TNVX.CFG"));
}

TEST_F(DefaultsScreen, AFailedSaveNamesTheFile) {
  app.installed = true;
  app.config_dir = dir.Join("home/tnvx");
  // The folder itself can still be made; creating the file in it is what fails.
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Create ? EACCES : 0; });
  ASSERT_FALSE(Defaults(Enters(11) + "s"));
  EXPECT_TRUE(HasText(20, 6, "Error 75 occurred"));
  EXPECT_TRUE(HasText(21, 6, "Access denied"));
  const std::string name = dir.Join("home/tnvx/TNVX.CFG");
  // The name after the error line, in the colour of names in errors, its
  // end kept where it is too long for the row.
  const std::string shown = TextAt(20, 25, 74 - 25);
  // Trailing blanks are cut before comparing. A blank area would pass this check as an empty
  // ending, which is why the next one looks for the file name itself.
  EXPECT_TRUE(name.ends_with(shown.substr(0, shown.find_last_not_of(' ') + 1))) << Dump();
  EXPECT_TRUE(Row(20).find("TNVX.CFG") != std::string::npos) << Dump();
  EXPECT_EQ(AttrAt(20, 25), kErrorName);
  EXPECT_EQ(con.At(20, 75).ch, 179);
  EXPECT_FALSE(dir.Exists("home/tnvx/TNVX.CFG"));
}

}  // namespace
}  // namespace tnvx
