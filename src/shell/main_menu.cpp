#include "shell/main_menu.h"

#include <array>
#include <span>
#include <string>

#include "console/files.h"
#include "console/input_field.h"
#include "console/layout.h"
#include "console/text.h"
#include "filters/filter_screens.h"
#include "shell/defaults.h"
#include "shell/dispatch.h"
#include "shell/help.h"
#include "shell/messages.h"

namespace tnvx {
namespace {

constexpr std::array kBanner = {
    ScreenText{2, 3, kTitle, "Tarnovelle VX"},
    ScreenText{3, 3, kTitle, "Post-processor for captured online search sessions"},
    ScreenText{3, 74, kTitle, "v 1.2"},
};

constexpr std::array kMainMenu = {
    ScreenText{5, 3, kTitle, " Main Menu "},
    ScreenText{7, 4, kTitle, "C"},
    ScreenText{7, 5, kText, "   Filter Captured Search Files"},
    ScreenText{8, 4, kTitle, "S"},
    ScreenText{8, 5, kText, "   Sift Filtered Record Files"},
    ScreenText{9, 4, kTitle, "K"},
    ScreenText{9, 5, kText, "   Select Records by Key Words"},
    ScreenText{10, 4, kTitle, "R"},
    ScreenText{10, 5, kText, "   Renumber Record Files"},
    ScreenText{11, 4, kTitle, "F"},
    ScreenText{11, 5, kText, "   Format Changes"},
    ScreenText{12, 4, kTitle, "V"},
    ScreenText{12, 5, kText, "   File Viewer"},
    ScreenText{13, 4, kTitle, "D"},
    ScreenText{13, 5, kText, "   Set Up Defaults"},
    ScreenText{14, 4, kTitle, "X"},
    ScreenText{14, 5, kText, "   eXit Program"},
    ScreenText{16, 4, kText, "C, S, K, R, F, V, D or X"},
};

constexpr std::array kFilterMenu = {
    ScreenText{7, 5, kTitle, " Filter Captured File Sub-Menu "},
    ScreenText{9, 6, kTitle, "1"},
    ScreenText{9, 7, kText, "  All record types to one file"},
    ScreenText{10, 6, kTitle, "2"},
    ScreenText{10, 7, kText, "  Specified types to one file"},
    ScreenText{11, 6, kTitle, "3"},
    ScreenText{11, 7, kText, "  Specified types to separate files"},
    ScreenText{13, 6, kTitle, "Q"},
    ScreenText{13, 7, kText, "  Quit"},
    ScreenText{15, 6, kText, "1, 2, 3 or Q"},
};

constexpr std::array kFormatMenu = {
    ScreenText{7, 5, kTitle, " Format Changes Sub-Menu "},
    ScreenText{9, 6, kTitle, "1"},
    ScreenText{9, 7, kText, "  Reformat TAGed Records"},
    ScreenText{10, 6, kTitle, "2"},
    ScreenText{10, 7, kText, "  Insert Page Breaks"},
    ScreenText{12, 6, kTitle, "Q"},
    ScreenText{12, 7, kText, "  Quit"},
    ScreenText{14, 6, kText, "1, 2 or Q"},
};

constexpr std::array kClosing = {
    ScreenText{5, 33, kTitle, " Thank You ! "},
    ScreenText{7, 13, kText, "Thank you for using Tarnovelle VX."},
    ScreenText{9, 13, kText, "Tarnovelle VX cleans captured search sessions into"},
    ScreenText{10, 13, kText, "numbered record files, then sifts, selects, renumbers,"},
    ScreenText{11, 13, kText, "breaks and reformats them."},
    ScreenText{12, 13, kText, "Press F1 on any screen for help; the help file TNVX.HLP"},
    ScreenText{13, 13, kText, "sits beside the program.  The README that came with"},
    ScreenText{14, 13, kText, "the program explains set-up and every menu."},
};

// Reads one choice at (row, col); shared by the menus.
int ReadChoice(App& app, std::string& choice, int row, int col) {
  app.con.Locate(row, col);
  return InputField(app.con, choice, 1, false, false, kField);
}

struct SubMenu {
  int bottom, right;  // the window spans rows 7..bottom, columns 3..right
  std::span<const ScreenText> texts;
  int field_row, field_col;
  int help_topic;
  std::string_view answers;  // the choices that end the menu with themselves
};

const SubMenu kFilterSubMenu{18, 44, kFilterMenu, 15, 20, 11, "123"};
const SubMenu kFormatSubMenu{16, 38, kFormatMenu, 14, 17, 12, "12"};

// Runs a sub-menu over the main menu: returns the chosen digit, or "" for
// Esc, Q, and F7.
std::string RunSubMenu(App& app, const SubMenu& menu) {
  Console& con = app.con;
  for (;;) {
    DrawScreenFrame(app);
    DrawMainMenu(app);
    DrawWindow(con, 7, 3, menu.bottom, menu.right);
    DrawTexts(con, menu.texts);
    std::string choice;
    if (ReadChoice(app, choice, menu.field_row, menu.field_col) == kInputCancelled) return {};
    if (con.key_name == "F1") {
      con.key_name.clear();
      ShowHelp(app, menu.help_topic);
      continue;
    }
    std::string data;
    const int result = DispatchKey(app, 11, data);
    if (result == 1) continue;
    if (result == 2) {
      con.key_name.clear();
      return {};
    }
    if (choice.size() == 1 && menu.answers.find(choice[0]) != std::string_view::npos) return choice;
    if (choice == "q" || choice == "Q") return {};
  }
}

void ClosingScreen(App& app) {
  Console& con = app.con;
  con.Color(7, 0);
  con.Cls();
  con.ShowCursor(false);
  con.FrameOnPage(5, 10, 16, 70, 1, kText);
  DrawTexts(con, kClosing);
}

}  // namespace

void DrawScreenFrame(App& app) {
  Console& con = app.con;
  con.Color(7, 0);
  con.Cls();
  con.FrameOnPage(1, 1, 4, 80, 1, kText);
  DrawTexts(con, kBanner);
  con.PrintAt(std::string(80, static_cast<char>(196)), 23, 1, kText);
  con.PrintAt(Spaces(80), 24, 1, kText);
  con.PrintAt("F1 Help  Ctrl-F1 DOS  F2 Chg Dir  F6 Copy  Shft-F6 Ren  F7 Exit  F9 DOS Util", 24, 1,
              kText);
  con.PrintAt(Spaces(80), 25, 1, kText);
  // A long directory shows its end, so it never runs into the F5 texts.
  std::string dir = CurrentDirectory();
  if (dir.size() > 50) dir = "..." + dir.substr(dir.size() - 47);
  con.PrintAt(dir, 25, 1, kText);
  con.PrintAt("F5 Files  Alt-F5 Files by Ext", 25, 52, kText);
}

void DrawMainMenu(App& app) {
  app.con.FrameOnPage(5, 1, 18, 40, 1, kText);
  DrawTexts(app.con, kMainMenu);
}

void RunMainProgram(App& app) {
  Console& con = app.con;
  bool redraw = true;
  for (;;) {
    if (redraw) {
      DrawScreenFrame(app);
      DrawMainMenu(app);
    }
    redraw = true;
    std::string choice;
    if (ReadChoice(app, choice, 16, 30) == kInputCancelled) break;
    if (con.key_name == "F1") {
      con.key_name.clear();
      ShowHelp(app, 10);
      continue;
    }
    std::string data;
    const int result = DispatchKey(app, 10, data);
    if (result == 1) continue;
    if (result == 2) break;
    const std::string c = ToUpper(choice);
    if (c == "X") break;
    if (c == "C") {
      const std::string answer = RunSubMenu(app, kFilterSubMenu);
      if (answer == "1") FilterAllTypes(app);
      if (answer == "2") FilterSpecifiedTypes(app);
      if (answer == "3") FilterSeparateFiles(app);
      continue;
    }
    if (c == "F") {
      // Reformatting and page breaks come with the record-file tools.
      RunSubMenu(app, kFormatSubMenu);
      continue;
    }
    if (c == "D") {
      SetUpDefaults(app);
      continue;
    }
    // Sifting, key-word selection, renumbering and the viewer come with the
    // record-file tools; until then their letters return to the menu.
    if (c == "S" || c == "K" || c == "R" || c == "V") continue;
    redraw = false;
  }
  ClosingScreen(app);
}

}  // namespace tnvx
