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
  // The main program's screens do without the frame's separator line on a
  // terminal one row short of them (80x24): it is left out and the command
  // lines below it move up.
  explicit App(Console& c);

  Console& con;
  // Entry 0 the display kind; 2, 3 and 5 the pick-list attributes.
  ColourSet colours{};
  std::string install_dir;  // without a trailing "/"
  // Where TNVX.HLP is; "" means the installation directory.
  std::string data_dir;
  // The user's configuration folder, for TNVX.CFG ("" when none is known).
  std::string config_dir;
  // An installed copy: nothing is written below its installation directory.
  bool installed = false;
  std::string current_record_file;
  // The lines and records the operations take; every limit lifted by --whole-files.
  FileLimits limits = kMainProgramLimits;
};

// Fills the colour set from the display kind; /B forces monochrome.
void BuildColourSet(App& app, bool force_monochrome);
// Fills the installation directory, the data directory, the user's
// configuration folder and whether this is an installed copy.
void LocateFiles(App& app);
// A file of the installation directory (tnutil, the shared TNVX.CFG); ""
// when no installation directory is known.
std::string InstallFile(const App& app, std::string_view name);
// Where the data files (TNVX.HLP) are: an installed copy's data directory,
// else the installation directory.
const std::string& DataDirectory(const App& app);
std::string DataFile(const App& app, std::string_view name);

}  // namespace tnvx
