// The values the main program's operations share for the whole run.
//
// Every operation is a function `void Operation(App& app)` (see main_menu.h):
// it draws on app.con, reads its fields with ReadField, and leaves a record
// file name in app.current_record_file when its rules say so.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "files/limits.h"
#include "ui/colours.h"

namespace tnvx {

struct App {
  explicit App(Console& c) : con(c) {}

  Console& con;
  // Entry 0 the display kind; 2, 3 and 5 the pick-list attributes.
  ColourSet colours{};
  std::string install_dir;  // without a trailing "/"
  std::string current_record_file;
  // The lines and records the operations take; every limit lifted by --whole-files.
  FileLimits limits = kMainProgramLimits;
};

// Fills the colour set from the display kind; /B forces monochrome.
void BuildColourSet(App& app, bool force_monochrome);
// A file of the installation directory (TNVX.HLP, TNVX.CFG); "" when no
// installation directory is known.
std::string InstallFile(const App& app, std::string_view name);

}  // namespace tnvx
