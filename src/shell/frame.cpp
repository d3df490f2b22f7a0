/*
 * Paints the fixed parts of the screen from tables of positioned texts. DrawScreenFrame clears
 * everything and so has to come first; the menu on the left and the operation's window on the
 * right are then laid over it.
 */
#include "shell/frame.h"

#include <array>
#include <string>

#include "console/layout.h"
#include "files/files.h"
#include "files/text.h"
#include "ui/field_names.h"

namespace tnvx {
namespace {

constexpr std::array kBanner = {
    ScreenText{2, 3, kTitle, "Tarnovelle VX"},
    ScreenText{3, 3, kTitle, "Post-processor for captured online search sessions"},
    ScreenText{3, 74, kTitle, "v 1.2"},
};

// Each choice is two texts, the key letter at column 4 in the title colour and the words from
// column 5, so a moved row must be changed in both.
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

// Room for the directory on row 25 before "F5 Files" at column 52.
constexpr size_t kDirectoryRoom = 50;

}  // namespace

void DrawScreenFrame(App& app) {
  Console& con = app.con;
  con.Color(7, 0);
  con.Cls();
  con.FrameOnPage(1, 1, 4, 80, 1, kText);
  DrawTexts(con, kBanner);
  con.PrintAt(std::string(80, static_cast<char>(196)), kSeparatorRow, 1, kText);
  con.PrintAt(Spaces(80), 24, 1, kText);
  con.PrintAt("F1 Help  Ctrl-F1 DOS  F2 Chg Dir  F6 Copy  Shft-F6 Ren  F7 Exit  F9 DOS Util", 24, 1,
              kText);
  con.PrintAt(Spaces(80), 25, 1, kText);
  // A long directory shows its end, so it never runs into the F5 texts.
  std::string dir = NameOnScreen(CurrentDirectory());
  // A path of 60 characters becomes "..." and its last 47, 50 in all; it ends at column 50 and
  // leaves column 51 blank.
  if (dir.size() > kDirectoryRoom) dir = "..." + dir.substr(dir.size() - (kDirectoryRoom - 3));
  con.PrintAt(dir, 25, 1, kText);
  con.PrintAt("F5 Files  Alt-F5 Files by Ext", 25, 52, kText);
}

void DrawMainMenu(App& app) {
  app.con.FrameOnPage(5, 1, 18, 40, 1, kText);
  // Drawn after the frame, because the " Main Menu " heading sits on its top row, 5.
  DrawTexts(app.con, kMainMenu);
}

void DrawOperationScreen(App& app, int bottom) {
  DrawScreenFrame(app);
  DrawMainMenu(app);
  // Columns 42 to 80 stand beside the menu's 1 to 40; `bottom` is the window's last row.
  app.con.FrameOnPage(5, 42, bottom, 80, 1, kText);
}

}  // namespace tnvx
