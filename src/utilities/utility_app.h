// The utilities program: start-up, the directory list and its keys and
// mouse clicks, and leaving.
#pragma once

#include <string>

#include "console/console.h"
#include "utilities/command_line_engine.h"

namespace tnvx {

// Rows the screen gets: 25, or with /H 50 (43 where the terminal has fewer)
// when the terminal has that many; 24 on a terminal of fewer than 25 rows.
int UtilityRows(const UtilityOptions& options, int terminal_rows);

// Runs the program on the console until the user leaves it. Returns the
// program to start in its place when the user chose one with Alt-R ("" when
// the user left with Esc); the current directory is then the listed one.
std::string RunUtilities(Console& con, const UtilityOptions& options);

}  // namespace tnvx
