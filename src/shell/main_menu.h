// The main program's frame, menus and closing screen.
#pragma once

#include "shell/app.h"

namespace tnvx {

// Clears the screen and draws the banner (rows 1-4) and the command lines
// (rows 23-25).
void DrawScreenFrame(App& app);
void DrawMainMenu(App& app);
// Runs the main loop until the user leaves, then draws the closing screen.
void RunMainProgram(App& app);

// Rows of the closing screen that stay on the terminal.
inline constexpr int kClosingLastRow = 16;
inline constexpr int kClosingBlankLines = 7;

}  // namespace tnvx
