// The main program's menus and closing screen.
//
// The menus know no operation: the program's top level (apps/tnvx.cpp) hands
// them a table of (menu, letter, operation). C and F open the two sub-menus
// and X ends the program; a letter or digit without an operation returns to
// the main menu.
//
//   const MenuEntry kOperations[] = {
//       {Menu::kFilter, '1', FilterAllTypes},
//       {Menu::kMain, 'D', SetUpDefaults},
//   };
//   RunMainProgram(app, kOperations);
#pragma once

#include <span>

#include "shell/app.h"

namespace tnvx {

enum class Menu {
  kMain,    // C, S, K, R, F, V, D, X
  kFilter,  // 1, 2, 3
  kFormat,  // 1, 2
};

using Operation = void (*)(App& app);

struct MenuEntry {
  Menu menu;
  char key;  // capital letter or digit
  Operation run;
};

// Runs the main loop until the user leaves, then draws the closing screen.
void RunMainProgram(App& app, std::span<const MenuEntry> operations);

// Rows of the closing screen that stay on the terminal.
inline constexpr int kClosingLastRow = 16;
inline constexpr int kClosingBlankLines = 7;

}  // namespace tnvx
