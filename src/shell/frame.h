// The standing screen every operation of the main program draws first:
// banner (rows 1-4), command lines (rows 23-25), the main menu beside it, and
// the operation's window at rows 5..bottom, columns 42-80.
//
//   DrawOperationScreen(app, 20);   // an operation's set-up and every redraw
//
// On an 80x24 terminal the separator line (row 23) is left out and the key
// lines of rows 24 and 25 show on its last two rows (see App).
#pragma once

#include "shell/app.h"

namespace tnvx {

// The line of character 196 between the screens and their key lines.
inline constexpr int kSeparatorRow = 23;

// Clears the screen and draws the banner and the command lines.
void DrawScreenFrame(App& app);
// The main menu's window, rows 5-18, columns 1-40, with its items.
void DrawMainMenu(App& app);
// DrawScreenFrame, DrawMainMenu, and the operation's window (frame only,
// style 1, colour 11) at rows 5..bottom, columns 42-80.
void DrawOperationScreen(App& app, int bottom);

}  // namespace tnvx
