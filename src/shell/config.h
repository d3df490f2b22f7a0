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
// Reads TNVX.CFG of the installation directory; `found` tells whether it
// exists. Each value comes cut to the field it fills, so a hand-edited file
// cannot overfill a field: the extension to what the file prompt holds after
// its ".", a type to one letter.
FilterDefaults ReadConfig(const App& app, bool* found = nullptr);
// Writes TNVX.CFG safely; false + error number on failure (76 when no
// installation directory is known).
bool WriteConfig(const App& app, const FilterDefaults& defaults);

// The file prompt's field for the defaults: "." and the extension, or empty
// when there is no default extension.
std::string DefaultFileField(const FilterDefaults& defaults);

// The file prompt of the filters holds 33 characters.
inline constexpr size_t kFilePromptWidth = 33;

}  // namespace tnvx
