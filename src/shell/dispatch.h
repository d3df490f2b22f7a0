// The function-key commands of the bottom lines, the same on every screen.
#pragma once

#include <string>

#include "shell/app.h"

namespace tnvx {

// Contexts: 10 main menu, 11 sub-menus, 12-14 Set Up Defaults (commands off),
// 20/40/50/60 file prompts, 70 record-file prompt, 73 saved-index prompt,
// 80 file viewer.
//
// Returns 0 when the key name is none of F2, F5, Alt-F5, F6, Shft-F6, F7, F9,
// Ctrl-F1 (nothing done); 1 when a command ran (redraw; at a file prompt
// `data` may hold a name chosen from a list, padded to 12, or "" after Esc,
// or "goto indexbegin" in context 73); 2 for F7 outside contexts 12-14.
int DispatchKey(App& app, int context, std::string& data);

}  // namespace tnvx
