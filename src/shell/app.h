// The values the main program's operations share for the whole run.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"

namespace tnvx {

// Attributes used throughout.
inline constexpr int kText = 11;    // text and frames
inline constexpr int kTitle = 13;   // titles, hot letters, cleared window interiors
inline constexpr int kField = 112;  // input fields
inline constexpr int kErrorName = 12;
inline constexpr int kCount = 14;  // counts and highlights

struct App {
  explicit App(Console& c) : con(c) {}

  Console& con;
  // Entry 0 the display kind; 2, 3 and 5 the pick-list attributes.
  std::array<int, 16> colours{};
  std::string install_dir;  // without a trailing "/"
  std::string current_record_file;
  std::string error_message;  // words of the last file error shown
};

// Fills the colour set from the display kind; /B forces monochrome.
void BuildColourSet(App& app, bool force_monochrome);
// A file of the installation directory (TNVX.HLP, TNVX.CFG).
std::string InstallFile(const App& app, std::string_view name);

}  // namespace tnvx
