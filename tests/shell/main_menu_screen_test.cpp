/*
 * Drives the main menu, its sub-menus and the closing screen with scripted keys on a virtual
 * terminal, then checks the cells left on the screen. A run gives true when the program ended by
 * itself and false when the script ran out while it still waited for a key, so tests that look at
 * an open menu expect false. Operations come from a table of probes that append their names to a
 * vector through a global pointer, which the fixture sets for each test. The last two tests check
 * the colour set and installed file paths on a console of their own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/main_menu.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

using testing::ScreenTest;

// The operations a test's menu runs: each notes its name.
std::vector<std::string>* g_ran = nullptr;
// The name is a template argument, so each table entry gets its own function taking only the App.
// The vector is therefore reached through g_ran, which must be set before a menu runs one of
// these.
template <char kName>
void Note(App&) {
  g_ran->push_back(std::string(1, kName));
}

// Format's 2 notes 'b' rather than '2', so a result also tells which sub-menu's entry ran. Filter
// 2, Format 1 and K have no entry, and ChoicesRunTheOperationsOfTheTable relies on that.
const MenuEntry kProbeOperations[] = {
    {Menu::kFilter, '1', Note<'1'>}, {Menu::kFilter, '3', Note<'3'>},
    {Menu::kFormat, '2', Note<'b'>}, {Menu::kMain, 'S', Note<'S'>},
    {Menu::kMain, 'D', Note<'D'>},
};

class MainMenuTest : public ScreenTest {
 protected:
  MainMenuTest() { g_ran = &ran; }
  // The vector dies with the fixture, so the pointer must not outlive it.
  ~MainMenuTest() override { g_ran = nullptr; }
  bool RunMenu(std::string_view keys) {
    return Run(keys, [this] { RunMainProgram(app, kProbeOperations); });
  }
  std::vector<std::string> ran;
  // The title in row 5 stays visible above an open sub-menu. The prompt in row 16 is what tells
  // them apart, since both sub-menu windows cover it.
  bool ShowsMainMenu() const {
    return HasText(5, 3, " Main Menu ") && HasText(16, 4, "C, S, K, R, F, V, D or X");
  }
  bool ShowsClosingScreen() const {
    return HasText(5, 33, " Thank You ! ") && HasText(7, 13, "Thank you for using Tarnovelle VX.");
  }
};

TEST_F(MainMenuTest, FrameAndMenuLayout) {
  EXPECT_FALSE(RunMenu(""));
  struct Expect {
    int row, col, attr;
    const char* text;
  };
  const Expect texts[] = {
      {2, 3, 13, "Tarnovelle VX"},
      {3, 74, 13, "v 1.2"},
      {5, 3, 13, " Main Menu "},
      {7, 4, 13, "C"},
      {7, 5, 11, "   Filter Captured Search Files"},
      {8, 5, 11, "   Sift Filtered Record Files"},
      {9, 5, 11, "   Select Records by Key Words"},
      {10, 5, 11, "   Renumber Record Files"},
      {11, 5, 11, "   Format Changes"},
      {12, 5, 11, "   File Viewer"},
      {13, 5, 11, "   Set Up Defaults"},
      {14, 4, 13, "X"},
      {14, 5, 11, "   eXit Program"},
      {16, 4, 11, "C, S, K, R, F, V, D or X"},
      {24, 1, 11, "F1 Help  Ctrl-F1 DOS  F2 Chg Dir  F6 Copy  Shft-F6 Ren  F7 Exit  F9 DOS Util"},
      {25, 52, 11, "F5 Files  Alt-F5 Files by Ext"},
  };
  // Only the first cell's attribute is compared, so a choice letter and its label in another
  // colour need an entry each.
  for (const Expect& e : texts) {
    EXPECT_TRUE(HasText(e.row, e.col, e.text));
    EXPECT_EQ(AttrAt(e.row, e.col), e.attr) << e.text;
  }
  // Frames: banner rows 1-4, menu rows 5-18 columns 1-40, the line of row 23.
  EXPECT_EQ(con.At(1, 1).ch, 218);
  EXPECT_EQ(con.At(4, 80).ch, 217);
  EXPECT_EQ(con.At(18, 1).ch, 192);
  EXPECT_EQ(con.At(18, 40).ch, 217);
  EXPECT_EQ(con.At(10, 40).ch, 179);
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(con.At(23, c).ch, 196);
  EXPECT_TRUE(HasText(25, 1, dir.path().string().substr(0, 40)));
  // The choice field.
  EXPECT_EQ(AttrAt(16, 30), 112);
  EXPECT_EQ(con.cursor.row, 16);
  EXPECT_EQ(con.cursor.col, 30);
}

TEST_F(MainMenuTest, WaysOut) {
  for (const char* keys : {"{Esc}", "{F7}", "x", "X"}) {
    SCOPED_TRACE(keys);
    // The console keeps its cells between runs; without this, the closing screen of the previous
    // case would satisfy the checks.
    ScreenTest::con.Cls();
    EXPECT_TRUE(RunMenu(keys));
    EXPECT_TRUE(ShowsClosingScreen());
    EXPECT_EQ(con.At(5, 10).ch, 218);
    EXPECT_EQ(con.At(16, 70).ch, 217);
  }
}

TEST_F(MainMenuTest, F7EmptiesTheCurrentRecordFileName) {
  app.current_record_file = "capture.PRO";
  EXPECT_TRUE(RunMenu("{F7}"));
  EXPECT_EQ(app.current_record_file, "");
}

TEST_F(MainMenuTest, SubMenusOpenWithEitherCase) {
  struct Case {
    const char* keys;
    int row, col;
    const char* title;
    int field_row, field_col;
  };
  // The field starts two columns after the prompt: "1, 2, 3 or Q" fills columns 6 to 17, giving
  // 20, and "1, 2 or Q" ends at 14, giving 17. A Format case must stay last, because the checks
  // after the loop read the screen it leaves.
  const Case cases[] = {
      {"c", 7, 5, " Filter Captured File Sub-Menu ", 15, 20},
      {"C", 7, 5, " Filter Captured File Sub-Menu ", 15, 20},
      {"f", 7, 5, " Format Changes Sub-Menu ", 14, 17},
      {"F", 7, 5, " Format Changes Sub-Menu ", 14, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_FALSE(RunMenu(c.keys));
    EXPECT_TRUE(HasText(c.row, c.col, c.title));
    EXPECT_EQ(AttrAt(c.row, c.col), 13);
    EXPECT_EQ(con.cursor.row, c.field_row);
    EXPECT_EQ(con.cursor.col, c.field_col);
  }
  EXPECT_TRUE(HasText(9, 6, "1  Reformat TAGed Records"));
  EXPECT_TRUE(HasText(10, 6, "2  Insert Page Breaks"));
  EXPECT_TRUE(HasText(12, 6, "Q  Quit"));
  EXPECT_TRUE(HasText(14, 6, "1, 2 or Q"));
  EXPECT_EQ(con.At(16, 38).ch, 217);
}

TEST_F(MainMenuTest, FilterSubMenuLayout) {
  EXPECT_FALSE(RunMenu("c"));
  EXPECT_TRUE(HasText(9, 6, "1  All record types to one file"));
  EXPECT_TRUE(HasText(10, 6, "2  Specified types to one file"));
  EXPECT_TRUE(HasText(11, 6, "3  Specified types to separate files"));
  EXPECT_TRUE(HasText(13, 6, "Q  Quit"));
  EXPECT_TRUE(HasText(15, 6, "1, 2, 3 or Q"));
  EXPECT_EQ(AttrAt(9, 6), 13);
  EXPECT_EQ(AttrAt(9, 7), 11);
  EXPECT_EQ(con.At(7, 3).ch, 218);
  EXPECT_EQ(con.At(18, 44).ch, 217);
  // The inside is cleared in colour 13 over the main menu.
  EXPECT_EQ(AttrAt(12, 30), 13);
  EXPECT_EQ(con.At(12, 30).ch, ' ');
}

TEST_F(MainMenuTest, LeavingSubMenusReturnsToTheMainMenu) {
  // F7 and Q close only the sub-menu here; the false result shows that the main menu is waiting
  // again.
  for (const char* keys : {"c{Esc}", "c{F7}", "cq", "cQ", "f{Esc}", "f{F7}", "fq"}) {
    SCOPED_TRACE(keys);
    EXPECT_FALSE(RunMenu(keys));
    EXPECT_TRUE(ShowsMainMenu());
    EXPECT_FALSE(HasText(7, 5, " Filter Captured File Sub-Menu "));
  }
}

TEST_F(MainMenuTest, UnknownLetterAtTheMainMenuKeepsWaiting) {
  EXPECT_FALSE(RunMenu(""));
  const std::string before = Dump();
  EXPECT_FALSE(RunMenu("z"));
  EXPECT_EQ(Dump(), before);
  EXPECT_TRUE(RunMenu("zqx"));
  EXPECT_TRUE(ShowsClosingScreen());
}

TEST_F(MainMenuTest, UnknownLetterInASubMenuAsksAgain) {
  EXPECT_FALSE(RunMenu("cz"));
  EXPECT_TRUE(HasText(7, 5, " Filter Captured File Sub-Menu "));
  EXPECT_EQ(con.cursor.row, 15);
  EXPECT_EQ(con.cursor.col, 20);
  EXPECT_FALSE(RunMenu("cz{Esc}"));
  EXPECT_TRUE(ShowsMainMenu());
}

TEST_F(MainMenuTest, ChoicesRunTheOperationsOfTheTable) {
  const struct {
    const char* keys;
    std::vector<std::string> ran;
  } cases[] = {
      {"c1", {"1"}}, {"C3", {"3"}}, {"c2", {}},  // no operation for 2: back to the menu
      {"f2", {"b"}}, {"f1", {}},    {"s", {"S"}}, {"d", {"D"}}, {"k", {}}, {"c1s", {"1", "S"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // All cases share the fixture's vector, so names from the case before must go.
    ran.clear();
    EXPECT_FALSE(RunMenu(c.keys));
    EXPECT_EQ(ran, c.ran);
    EXPECT_TRUE(ShowsMainMenu());
  }
}

TEST(ColourSet, ColourAndMonochrome) {
  struct Case {
    int colours;
    bool force;
    int kind, e2, e3, e5;
  };
  const Case cases[] = {
      {256, false, 7, 11, 11, 113},
      {256, true, 7, 112, 112, 15},
      {2, false, 1, 112, 112, 15},
  };
  for (const Case& c : cases) {
    VirtualTerminal term(25, 80, c.colours);
    Console con(term);
    App app(con);
    BuildColourSet(app, c.force);
    EXPECT_EQ(app.colours[0], c.kind);
    EXPECT_EQ(app.colours[2], c.e2);
    EXPECT_EQ(app.colours[3], c.e3);
    EXPECT_EQ(app.colours[5], c.e5);
  }
}

TEST(InstallFile, RootDirectoryGivesASingleSlash) {
  VirtualTerminal term;
  Console con(term);
  App app(con);
  app.install_dir = "/";
  EXPECT_EQ(InstallFile(app, "TNVX.HLP"), "/TNVX.HLP");
  app.install_dir = "";  // not known: no file, rather than one at the root
  EXPECT_EQ(InstallFile(app, "TNVX.HLP"), "");
  app.install_dir = "/opt/tnvx";
  EXPECT_EQ(InstallFile(app, "TNVX.CFG"), "/opt/tnvx/TNVX.CFG");
}

}  // namespace
}  // namespace tnvx
