#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/text.h"
#include "support/screen_fixture.h"
#include "utilities/utility_app.h"
#include "utilities/utility_screen.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

// The list box: frame on row 4 from column 1, entries from row 5, column 3.
constexpr int kFirstEntryRow = 5, kEntryColumn = 3, kMarkColumn = 42;

class UtilityScreen : public testing::ScreenTest {
 protected:
  UtilityScreen() {
    for (const char* d : {"Sub", "older"}) fs::create_directory(d);
    Put("notes.txt", 300, 978307200);   // 01-01-01 12:00a
    Put("a.doc", 20, 946684740);        // 12-31-99 11:59p
    Put("Makefile", 4000, 1000000000);  // 09-09-01 01:46a
    Put("empty.txt", 0, 978350400);     // 01-01-01 12:00p
  }
  void Put(const std::string& name, size_t size, time_t mtime) {
    dir.Write(name, std::string(size, 'x'));
    struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimensat(AT_FDCWD, name.c_str(), times, 0);
  }
  bool Start(std::string_view keys, std::vector<std::string> args = {}) {
    options = ParseUtilityCommandLine(args);
    return Run(keys, [&] { program = RunUtilities(con, options); });
  }
  // The name column of entry row i (1 = first entry row).
  std::string Entry(int i) const { return TextAt(kFirstEntryRow + i - 1, kEntryColumn, 13); }
  std::string Status() const { return TextAt(con.Rows(), 1, 40); }
  int BarRow() const {
    for (int r = kFirstEntryRow; r < con.Rows(); ++r)
      if (AttrAt(r, 2) == 113) return r;
    return 0;
  }

  UtilityOptions options;
  std::string program;
};

TEST_F(UtilityScreen, LayoutAndEntries) {
  ASSERT_FALSE(Start("", {"/h"}));  // 25 rows: the terminal has no more
  EXPECT_EQ(con.Rows(), 25);
  EXPECT_TRUE(HasText(2, 3, "File Specification: "));
  EXPECT_TRUE(HasText(2, 23, dir.path().string() + "/*.*"));
  EXPECT_EQ(AttrAt(2, 23), 112);
  EXPECT_EQ(AttrAt(2, 3), 11);
  EXPECT_TRUE(HasText(5, 52, "Tarnovelle DOS Utilities"));
  EXPECT_EQ(AttrAt(5, 52), 13);
  EXPECT_TRUE(HasText(9, 48, " F1       Edit Specification    "));
  EXPECT_TRUE(HasText(23, 48, " Esc      Quit Utilities        "));
  EXPECT_EQ(con.At(8, 47).ch, 195);
  EXPECT_EQ(con.At(8, 80).ch, 180);
  EXPECT_EQ(con.At(4, 1).ch, 218);
  EXPECT_EQ(con.At(4, 44).ch, 191);
  EXPECT_EQ(Entry(1), "..           ");
  EXPECT_EQ(Entry(2), "OLDER        ");
  EXPECT_EQ(Entry(3), "SUB          ");
  EXPECT_EQ(Entry(4), "a.doc        ");
  EXPECT_TRUE(HasText(8, 3, "a.doc              20 12-31-99 11:59p \xb3 "));
  EXPECT_TRUE(HasText(9, 3, "empty.txt           0 01-01-01 12:00p"));
  EXPECT_EQ(Entry(6), "makefile     ");
  EXPECT_EQ(BarRow(), kFirstEntryRow);
  EXPECT_EQ(AttrAt(6, 3), 11);
  EXPECT_FALSE(con.cursor.visible);
}

TEST_F(UtilityScreen, MonochromeColourSets) {
  ASSERT_FALSE(Start("", {"/B"}));
  EXPECT_EQ(AttrAt(4, 1), 112);  // list frame
  EXPECT_EQ(AttrAt(6, 3), 112);  // entries
  EXPECT_EQ(AttrAt(5, 3), 15);   // highlight bar
  EXPECT_EQ(AttrAt(4, 47), 2);   // help box frame and key lines
  EXPECT_EQ(AttrAt(9, 49), 2);
  EXPECT_EQ(AttrAt(5, 52), 10);  // its titles
  EXPECT_EQ(AttrAt(1, 1), 11);   // the location box follows the display

  // List frame, entries, highlight bar, location box, help frame, help
  // titles, file display.
  const std::vector<std::pair<int, std::vector<int>>> kinds = {
      {7, {11, 11, 113, 11, 11, 13, 11}},
      {1, {112, 112, 15, 10, 2, 10, 2}},
      {6, {11, 11, 113, 10, 2, 10, 2}},  // colour list, monochrome boxes
      {10, {112, 112, 15, 11, 11, 13, 11}},
  };
  for (const auto& [kind, want] : kinds) {
    SCOPED_TRACE(kind);
    const UtilityColours got = ChooseUtilityColours(kind, false);
    EXPECT_EQ(std::vector<int>({got.list[2], got.list[3], got.list[5], got.box, got.help_frame,
                                got.help_title, got.viewer}),
              want);
  }
}

TEST_F(UtilityScreen, MarksAndTotals) {
  // Down to empty.txt (entry 5), mark it: 0 bytes count as 1.
  ASSERT_FALSE(Start("{Down}{Down}{Down}{Down} "));
  EXPECT_EQ(con.At(9, kMarkColumn).ch, 251);
  EXPECT_EQ(Status(), "Combined File Size = 1                  ");
  EXPECT_EQ(AttrAt(25, 1), 11);
  ASSERT_FALSE(Start("{Down}{Down}{Down}{Down} {Down}{Enter}"));
  EXPECT_TRUE(HasText(25, 1, "Combined File Size = 4,001 "));
  ASSERT_FALSE(Start("{AltM}"));
  EXPECT_TRUE(HasText(25, 1, "Combined File Size = 4,321 "));
  for (int r = 8; r <= 11; ++r) EXPECT_EQ(con.At(r, kMarkColumn).ch, 251) << r;
  ASSERT_FALSE(Start("{AltM}{AltC}"));
  EXPECT_TRUE(HasText(25, 1, std::string(40, ' ')));
  for (int r = 8; r <= 11; ++r) EXPECT_EQ(con.At(r, kMarkColumn).ch, ' ') << r;
  // Space and Enter on a directory entry mark nothing.
  ASSERT_FALSE(Start("{Down} "));
  EXPECT_TRUE(HasText(6, 3, "OLDER "));
  EXPECT_EQ(con.At(6, kMarkColumn).ch, ' ');
}

TEST_F(UtilityScreen, EachSortKey) {
  struct Case {
    const char* key;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {"{F6}", {"a.doc", "empty.txt", "makefile", "notes.txt"}},
      {"{F7}", {"makefile", "a.doc", "empty.txt", "notes.txt"}},
      {"{F8}", {"empty.txt", "a.doc", "notes.txt", "makefile"}},
      {"{F9}", {"a.doc", "notes.txt", "empty.txt", "makefile"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_FALSE(Start(c.key));
    for (size_t i = 0; i < c.files.size(); ++i)
      EXPECT_EQ(TrimRight(Entry(4 + static_cast<int>(i))), c.files[i]);
    EXPECT_EQ(Entry(1), "..           ");  // directories stay first
  }
  // The command line's order; the order stays through a reload.
  ASSERT_FALSE(Start("{F1}{Enter}", {"/S"}));
  EXPECT_EQ(TrimRight(Entry(4)), "empty.txt");
  EXPECT_EQ(TrimRight(Entry(7)), "makefile");
}

TEST_F(UtilityScreen, EnterOnADirectory) {
  dir.Write("Sub/inner.txt", "i");
  ASSERT_FALSE(Start("{Down}{Down}{Enter}"));
  EXPECT_TRUE(HasText(2, 23, dir.path().string() + "/Sub/*.*"));
  EXPECT_EQ(Entry(1), "..           ");
  EXPECT_EQ(Entry(2), "inner.txt    ");
  EXPECT_EQ(BarRow(), kFirstEntryRow);
  // And back up with "..".
  ASSERT_FALSE(Start("{Enter}"));
  EXPECT_TRUE(HasText(2, 23, dir.path().string() + "/*.*"));
}

// A directory is entered by its name on disk, blanks and all.
TEST_F(UtilityScreen, EnterOnDirectoriesWithOddNames) {
  for (const std::string name : {" lead", "trail ", "back\\slash", "-dash"}) {
    SCOPED_TRACE(name);
    fs::remove_all("Sub");
    fs::remove_all("older");
    fs::create_directory(name);
    dir.Write(name + "/inside.txt", "i");
    ASSERT_FALSE(Start("{Down}{Enter}"));
    EXPECT_TRUE(HasText(2, 23, dir.path().string() + "/" + name + "/*.*")) << Dump();
    EXPECT_EQ(Entry(2), "inside.txt   ");
    ASSERT_FALSE(Start("{Enter}"));  // and back with ".."
    fs::remove_all(name);
  }
}

TEST_F(UtilityScreen, EnterOnADirectoryWithMarks) {
  ASSERT_FALSE(Start("{End} {Home}{Down}{Down}{Enter}"));
  EXPECT_TRUE(HasText(25, 1, "Files are marked!  Continue Anyway? [ Y, N ]"));
  EXPECT_EQ(AttrAt(25, 1), 12);
  // Any key but Y keeps the list, its marks and the cursor.
  ASSERT_FALSE(Start("{End} {Home}{Down}{Down}{Enter}n"));
  EXPECT_TRUE(HasText(2, 23, dir.path().string() + "/*.*"));
  EXPECT_EQ(con.At(11, kMarkColumn).ch, 251);
  EXPECT_EQ(BarRow(), 7);
  EXPECT_TRUE(HasText(25, 1, "Combined File Size = 300 "));
  // Y goes on: the marks are lost with the reload.
  ASSERT_FALSE(Start("{End} {Home}{Down}{Down}{Enter}y"));
  EXPECT_TRUE(HasText(2, 23, dir.path().string() + "/Sub/*.*"));
}

// Keys typed during a copy, other than Esc, are the list's afterwards.
TEST_F(UtilityScreen, KeysTypedDuringACopyWaitForTheList) {
  ASSERT_FALSE(Start("{End} {F2}older{Enter}{Up}{Up}"));
  EXPECT_TRUE(dir.Exists("older/notes.txt"));
  EXPECT_EQ(BarRow(), kFirstEntryRow + 4) << Dump();
}

TEST_F(UtilityScreen, EditTheLocation) {
  ASSERT_FALSE(Start("{F1}"));
  EXPECT_TRUE(HasText(2, 3, "File Specification: "));
  EXPECT_TRUE(con.cursor.visible);
  EXPECT_EQ(con.cursor.row, 2);
  EXPECT_EQ(con.cursor.col, 23);
  ASSERT_FALSE(Start("{F1}{AltC}*.TXT{Enter}"));
  EXPECT_TRUE(HasText(2, 23, dir.path().string() + "/*.TXT "));
  EXPECT_EQ(Entry(4), "empty.txt    ");
  EXPECT_EQ(Entry(5), "notes.txt    ");
  EXPECT_EQ(con.At(10, 1).ch, 192);  // five entries
  EXPECT_FALSE(con.cursor.visible);
  // A directory that is not there: the message, then the current one.
  ASSERT_FALSE(Start("{F1}{AltC}nosuch/*.doc{Enter}"));
  EXPECT_TRUE(HasText(25, 1, "NOSUCH does not exist!  Press any key to continue..."));
  EXPECT_EQ(AttrAt(25, 1), 12);
  ASSERT_FALSE(Start("{F1}{AltC}nosuch/*.doc{Enter}{Pause 1}x"));
  EXPECT_TRUE(HasText(2, 23, dir.path().string() + "/*.doc "));
  EXPECT_EQ(Entry(4), "a.doc        ");
}

TEST_F(UtilityScreen, LeavingWithMarks) {
  ASSERT_TRUE(Start("{Esc}"));
  EXPECT_EQ(program, "");
  ASSERT_FALSE(Start("{End} {Esc}"));
  EXPECT_TRUE(HasText(25, 1, "Files are marked!  Continue Anyway? [ Y, N ]"));
  // "n" keeps everything, marks included.
  ASSERT_FALSE(Start("{End} {Esc}n"));
  EXPECT_EQ(con.At(11, kMarkColumn).ch, 251);
  EXPECT_TRUE(HasText(25, 1, "Combined File Size = 300 "));
  ASSERT_TRUE(Start("{End} {Esc}Y"));
  EXPECT_EQ(con.Rows(), 25);
}

TEST_F(UtilityScreen, HighRowsWhereTheTerminalHasThem) {
  testing::ShowingTerminal tall(50);
  Console big(tall);
  tall.Keys("");
  options = ParseUtilityCommandLine({"/H"});
  bool ended = true;
  try {
    RunUtilities(big, options);
  } catch (const ScriptExhausted&) {
    ended = false;
  }
  ASSERT_FALSE(ended);
  const Screen& shown = tall.shown;
  EXPECT_EQ(shown.Rows(), 50);
  EXPECT_EQ(shown.At(4, 1).ch, 218);
  EXPECT_EQ(shown.At(12, 1).ch, 192);   // 7 entries: the box ends on row 12
  EXPECT_EQ(shown.At(24, 80).ch, 217);  // the help box stays on rows 4-24

  // 43 rows where the terminal has fewer than 50; the list reaches row 49 at most.
  EXPECT_EQ(UtilityRows(options, 49), 43);
  EXPECT_EQ(UtilityRows(options, 60), 50);
  EXPECT_EQ(UtilityRows(ParseUtilityCommandLine({}), 60), 25);
  // 24 rows on an 80x24 terminal, with /H or without, and on a smaller one.
  EXPECT_EQ(UtilityRows(options, 24), 24);
  EXPECT_EQ(UtilityRows(ParseUtilityCommandLine({}), 24), 24);
  EXPECT_EQ(UtilityRows(ParseUtilityCommandLine({}), 10), 24);

  for (int i = 0; i < 60; ++i) dir.Write("f" + std::to_string(100 + i), "x");
  Console again(tall);
  tall.Keys("{Esc}");
  RunUtilities(again, options);
  EXPECT_EQ(tall.shown.At(49, 1).ch, 192);  // scrolls: bottom frame on row 49
  EXPECT_EQ(tall.shown.At(48, 44).ch, 25);
  EXPECT_EQ(again.Rows(), 25);  // back on leaving
}

TEST_F(UtilityScreen, MouseOnTheList) {
  // A click moves the highlight; a double click on a file marks it.
  ASSERT_FALSE(Start("{Click 8 10}"));
  EXPECT_EQ(BarRow(), 8);
  ASSERT_FALSE(Start("{DoubleClick 9 10}"));
  EXPECT_EQ(con.At(9, kMarkColumn).ch, 251);
  EXPECT_TRUE(HasText(25, 1, "Combined File Size = 1 "));
  // Two clicks far apart in time are no double click.
  ASSERT_FALSE(Start("{Click 9 10}{Pause 1000}{Click 9 10}"));
  EXPECT_EQ(con.At(9, kMarkColumn).ch, ' ');
  // A double click on a directory changes to it.
  ASSERT_FALSE(Start("{DoubleClick 7 5}"));
  EXPECT_TRUE(HasText(2, 23, dir.path().string() + "/Sub/*.*"));
}

TEST_F(UtilityScreen, RightClickLeavesAsEsc) {
  ASSERT_TRUE(Start("{RightClick 10 10}"));
  ASSERT_FALSE(Start("{End} {RightClick 10 10}"));
  EXPECT_TRUE(HasText(25, 1, "Files are marked!  Continue Anyway? [ Y, N ]"));
}

TEST_F(UtilityScreen, MouseOnTheHelpBoxAndTheLocation) {
  ASSERT_FALSE(Start("{Click 15 60}"));  // F8: by size
  EXPECT_EQ(Entry(4), "empty.txt    ");
  EXPECT_EQ(Entry(7), "makefile     ");
  ASSERT_FALSE(Start("{Click 20 53}"));  // Alt-M
  EXPECT_TRUE(HasText(25, 1, "Combined File Size = 4,321 "));
  ASSERT_FALSE(Start("{Click 20 53}{Click 20 55}"));  // Alt-C
  EXPECT_EQ(con.At(8, kMarkColumn).ch, ' ');
  ASSERT_FALSE(Start("{Click 20 54}{Click 18 60}{Click 21 60}"));  // no action
  EXPECT_EQ(con.At(8, kMarkColumn).ch, ' ');
  EXPECT_EQ(con.At(1, 1).ch, 218);
  ASSERT_FALSE(Start("{End}{Click 19 60}"));  // Enter
  EXPECT_EQ(con.At(11, kMarkColumn).ch, 251);
  ASSERT_FALSE(Start("{Click 2 40}"));  // F1
  EXPECT_TRUE(con.cursor.visible);
  EXPECT_EQ(con.cursor.row, 2);
  ASSERT_TRUE(Start("{Click 23 60}"));  // Esc
}

// An 80x24 terminal: 24 rows, the help box one row less (rows 4-23, one
// line under the title, the key lines on rows 8-22, and its clicks with
// them), the list box down to row 23, the status on row 24. A resize to 25
// rows and back lays the screen out again.
TEST_F(UtilityScreen, OnAnEightyByTwentyFourTerminal) {
  for (int i = 0; i < 30; ++i) dir.Write("f" + std::to_string(100 + i), "x");
  term.SetSize(24);
  ASSERT_FALSE(Start(""));
  EXPECT_EQ(con.Rows(), 24);
  EXPECT_TRUE(HasText(5, 52, "Tarnovelle DOS Utilities"));
  EXPECT_TRUE(HasText(6, 52, "One-screen file manager "));
  EXPECT_EQ(con.At(7, 47).ch, 195);
  EXPECT_TRUE(HasText(8, 48, " F1       Edit Specification    "));
  EXPECT_TRUE(HasText(22, 48, " Esc      Quit Utilities        "));
  EXPECT_EQ(con.At(23, 47).ch, 192);
  EXPECT_EQ(con.At(23, 80).ch, 217);
  EXPECT_EQ(con.At(22, 44).ch, 25);  // the list's down arrow on its last entry row
  EXPECT_EQ(con.At(23, 1).ch, 192);
  ASSERT_FALSE(Start("{Click 19 53}"));  // Alt-M
  EXPECT_TRUE(HasText(24, 1, "Combined File Size = 4,351 "));
  ASSERT_FALSE(Start("{Click 14 60}"));  // F8: by size
  EXPECT_EQ(Entry(4), "empty.txt    ");
  ASSERT_TRUE(Start("{Click 22 60}"));  // Esc

  ASSERT_FALSE(Start("{Resize 25}"));
  EXPECT_EQ(con.Rows(), 25);
  EXPECT_TRUE(HasText(23, 48, " Esc      Quit Utilities        "));
  EXPECT_EQ(con.At(24, 1).ch, 192);
  EXPECT_EQ(con.At(24, 80).ch, 217);
  EXPECT_TRUE(HasText(2, 23, dir.path().string() + "/*.*"));
  ASSERT_FALSE(Start("{Resize 25}{Click 20 53}{Resize 24}"));
  EXPECT_EQ(con.Rows(), 24);
  EXPECT_TRUE(HasText(22, 48, " Esc      Quit Utilities        "));
  EXPECT_TRUE(HasText(24, 1, "Combined File Size = 4,351 "));  // the marks stay
  EXPECT_EQ(con.At(8, kMarkColumn).ch, 251);
}

// A click anywhere on a key line of the help box does what its key does
// (one file marked, so that each key shows its own screen).
TEST_F(UtilityScreen, EachKeyLineOfTheHelpBoxActsAsItsKey) {
  const std::vector<std::pair<int, std::string>> lines = {
      {9, "{F1}"},  {10, "{F2}"}, {11, "{F3}"},  {13, "{F6}"},    {14, "{F7}"},
      {15, "{F8}"}, {16, "{F9}"}, {17, "{F10}"}, {19, "{Enter}"}, {23, "{Esc}"},
  };
  for (const auto& [row, key] : lines) {
    for (const int col : {48, 77}) {
      SCOPED_TRACE(key + " at column " + std::to_string(col));
      const bool typed_ended = Start("{End} " + key);
      const std::string typed = Dump();
      EXPECT_EQ(Start("{End} {Click " + std::to_string(row) + " " + std::to_string(col) + "}"),
                typed_ended);
      EXPECT_EQ(Dump(), typed);
    }
  }
  ASSERT_FALSE(Start("{End} {Click 12 60}"));  // Ctrl-F4 deletes the marked file
  EXPECT_FALSE(dir.Exists("notes.txt"));
  EXPECT_TRUE(dir.Exists("Makefile"));
}

TEST_F(UtilityScreen, ScrollBarWithTheMouse) {
  for (int i = 0; i < 40; ++i) dir.Write("f" + std::to_string(100 + i) + ".txt", "x");
  // 46 entries in 19 rows (5 to 23).
  ASSERT_FALSE(Start(""));
  EXPECT_EQ(con.At(5, 44).ch, 24);
  EXPECT_EQ(con.At(23, 44).ch, 25);
  // Holding the down arrow: the selection first goes to the second-to-last
  // row, then Down at once, again after 6 ticks (330 ms), then every 2.
  ASSERT_FALSE(Start("{Press 23 44}{Pause 1}"));
  EXPECT_EQ(BarRow(), 23);
  EXPECT_EQ(Entry(1), "..           ");
  ASSERT_FALSE(Start("{Press 23 44}{Pause 640}{Release 23 44}"));
  EXPECT_EQ(BarRow(), 23);
  EXPECT_EQ(Entry(19).substr(0, 8), "f116.txt");  // three repeats: entry 22 at the bottom
  // Moved off the arrow while held, it gives no more keys; back on it, it does.
  ASSERT_FALSE(Start("{Press 23 44}{Drag 12 20}{Pause 640}{Release 12 20}"));
  EXPECT_EQ(BarRow(), 23);
  EXPECT_EQ(Entry(1), "..           ");
  ASSERT_FALSE(Start("{Press 23 44}{Drag 12 20}{Pause 640}{Drag 23 44}{Pause 1}{Release 23 44}"));
  EXPECT_EQ(TrimRight(Entry(1)), "OLDER");
  // The up arrow likewise, from the bottom.
  ASSERT_FALSE(Start("{End}{Press 5 44}{Release 5 44}"));
  EXPECT_EQ(BarRow(), 5);
  // A click on the track below the thumb pages down.
  ASSERT_FALSE(Start("{Click 20 44}"));
  EXPECT_EQ(Entry(1).substr(0, 8), "f114.txt");
  // Dragging the thumb to the bottom of the track shows the last entries.
  ASSERT_FALSE(Start("{Press 6 44}{Drag 22 44}{Release 22 44}"));
  EXPECT_EQ(TrimRight(Entry(19)), "notes.txt");
  // The wheel moves the selection.
  ASSERT_FALSE(Start("{WheelDown 10 10}{WheelDown 10 10}"));
  EXPECT_EQ(BarRow(), 7);
}

TEST_F(UtilityScreen, KeyboardOnly) {
  term.has_mouse = false;
  ASSERT_FALSE(Start("{Down}{Down}{Down}{Down}{PgDn}{Home}{End}{Up} "));
  EXPECT_EQ(con.At(10, kMarkColumn).ch, 251);  // makefile, one above the last
}

TEST_F(UtilityScreen, RunAndShell) {
  dir.Write("tool; echo $HOME", "#!/bin/sh\nexit 0\n");
  ::chmod("tool; echo $HOME", 0755);
  // Alt-R on a file that is no program does nothing.
  ASSERT_FALSE(Start("{End}{Up}{AltR}"));
  // Alt-R on a program ends the program, marks or not, and names it.
  ASSERT_TRUE(Start("{AltM}t{AltR}"));
  EXPECT_EQ(program, dir.path().string() + "/tool; echo $HOME");
}

TEST_F(UtilityScreen, DisplayAFile) {
  dir.Write("notes.txt", "first line of the notes\r\n");
  ASSERT_FALSE(Start("n{F10}"));
  EXPECT_TRUE(HasText(2, 2, "first line of the notes"));
  // Esc leaves the viewer and the list is back.
  ASSERT_FALSE(Start("n{F10}{Esc}"));
  EXPECT_TRUE(HasText(2, 3, "File Specification: "));
  EXPECT_EQ(TrimRight(Entry(7)), "notes.txt");
}

}  // namespace
}  // namespace tnvx
