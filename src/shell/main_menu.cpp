/*
 * Runs the main menu and its two sub-menus until the user leaves, then draws the closing screen. A
 * choice is read with ReadField and turned into an operation by looking up its menu and key in the
 * caller's table. RunSubMenu only returns a digit; RunMainProgram starts the operation, so each
 * operation comes back to the main menu and not to the sub-menu it was chosen from.
 */
#include "shell/main_menu.h"

#include <array>
#include <span>
#include <string>

#include "console/layout.h"
#include "files/text.h"
#include "shell/frame.h"
#include "shell/read_field.h"
#include "ui/window.h"

namespace tnvx {
namespace {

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
    ScreenText{12, 13, kText, "Press F1 on any screen for help.  The README that came"},
    ScreenText{13, 13, kText, "with the program explains set-up and every menu, and"},
    ScreenText{14, 13, kText, "\"tnvx --help\" the commands that need no screen."},
};

// The texts are a span, so the arrays above must outlive the menu; the answers must agree with the
// digits those texts offer.
struct SubMenu {
  Menu menu;
  int bottom, right;  // the window spans rows 7..bottom, columns 3..right
  std::span<const ScreenText> texts;
  Field field;
  HelpTopic help;
  std::string_view answers;  // the choices that end the menu with themselves
};

// The field stands two blanks after its prompt: "1, 2, 3 or Q" fills columns 6 to 17 of row 15,
// and the field is at column 20.
const SubMenu kFilterSubMenu{Menu::kFilter,          18,   44, kFilterMenu, Field{15, 20, 1},
                             HelpTopic::kFilterMenu, "123"};
const SubMenu kFormatSubMenu{Menu::kFormat,          16,  38, kFormatMenu, Field{14, 17, 1},
                             HelpTopic::kFormatMenu, "12"};

// The key is compared exactly and the first match wins, so table letters must be capitals to meet
// the upper-cased choice.
Operation FindOperation(std::span<const MenuEntry> operations, Menu menu, char key) {
  for (const MenuEntry& e : operations)
    if (e.menu == menu && e.key == key) return e.run;
  return nullptr;
}

// Runs a sub-menu over the main menu: returns the chosen digit, or 0 for
// Esc, Q and F7.
char RunSubMenu(App& app, const SubMenu& menu) {
  Console& con = app.con;
  const FieldKeys keys{menu.help, Context::kSubMenu};
  for (;;) {
    DrawScreenFrame(app);
    DrawMainMenu(app);
    DrawWindow(con, 7, 3, menu.bottom, menu.right);
    DrawTexts(con, menu.texts);
    std::string choice;
    switch (ReadField(app, choice, menu.field, keys).outcome) {
      case FieldOutcome::kEscape:
      case FieldOutcome::kLeave:
        return 0;
      case FieldOutcome::kText:
      case FieldOutcome::kBack:
        break;
      default:  // help or a command: the next pass draws again
        continue;
    }
    // The size test comes first so that an empty answer is never indexed. An answer that fits
    // neither test goes round the loop and is asked for again.
    if (choice.size() == 1 && menu.answers.find(choice[0]) != std::string_view::npos)
      return choice[0];
    if (choice == "q" || choice == "Q") return 0;
  }
}

void ClosingScreen(App& app) {
  Console& con = app.con;
  con.Color(7, 0);
  con.Cls();
  con.ShowCursor(false);
  // The bottom row, 16, is also kClosingLastRow, so the two have to change together.
  con.FrameOnPage(5, 10, 16, 70, 1, kText);
  DrawTexts(con, kClosing);
}

}  // namespace

void RunMainProgram(App& app, std::span<const MenuEntry> operations) {
  const FieldKeys keys{HelpTopic::kMainMenu, Context::kMainMenu};
  bool redraw = true;
  for (;;) {
    if (redraw) {
      DrawScreenFrame(app);
      DrawMainMenu(app);
    }
    // Set before the choice is judged, so that each continue below draws the screen again. Only an
    // answer that matches no letter, such as Enter in the empty field, reaches the end of the loop
    // and is asked for again on the same screen.
    redraw = true;
    std::string choice;
    const FieldOutcome outcome = ReadField(app, choice, Field{16, 30, 1}, keys).outcome;
    if (outcome == FieldOutcome::kEscape || outcome == FieldOutcome::kLeave) break;
    if (outcome != FieldOutcome::kText && outcome != FieldOutcome::kBack) continue;
    const std::string c = ToUpper(choice);
    if (c == "X") break;
    if (c == "C" || c == "F") {
      const SubMenu& menu = c == "C" ? kFilterSubMenu : kFormatSubMenu;
      if (const char answer = RunSubMenu(app, menu))
        if (Operation run = FindOperation(operations, menu.menu, answer)) run(app);
      continue;
    }
    // Other letters are not looked up, so a Menu::kMain entry with a key outside this set would
    // never run.
    if (c.size() == 1 && std::string_view("SKRVD").find(c[0]) != std::string_view::npos) {
      if (Operation run = FindOperation(operations, Menu::kMain, c[0])) run(app);
      continue;
    }
    redraw = false;
  }
  ClosingScreen(app);
}

}  // namespace tnvx
