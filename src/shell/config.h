// TNVX.CFG: the defaults the capture filters start from.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace tnvx {

struct FilterDefaults {
  std::string extension;                // line 4, whole
  std::array<std::string, 5> one_file;  // lines 7-11
  std::array<std::string, 5> separate;  // lines 14-18
};

// The 19 lines, CR LF, labels from column 12.
std::string FormatConfig(const FilterDefaults& defaults);
// Lines by position; a short or damaged file gives empty values for what is
// missing. A type is the first six characters, trailing blanks removed.
FilterDefaults ParseConfig(std::string_view bytes);
// Reads TNVX.CFG of the installation directory; `found` tells whether it exists.
FilterDefaults ReadConfig(const App& app, bool* found = nullptr);
// Writes TNVX.CFG safely; false + error number on failure.
bool WriteConfig(const App& app, const FilterDefaults& defaults);

}  // namespace tnvx
