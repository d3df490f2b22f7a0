// TNVX.CFG as bytes: the 19 lines the defaults screen writes and the values
// the filters read back, without anything of the screens.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace tnvx {

inline constexpr std::string_view kConfigFileName = "TNVX.CFG";

struct FilterDefaults {
  std::string extension;                // line 4, whole
  std::array<std::string, 5> one_file;  // lines 7-11
  std::array<std::string, 5> separate;  // lines 14-18
};

// A file prompt (the filters, the record tools, the rewriters) holds 33 characters.
inline constexpr size_t kFilePromptWidth = 33;

// The 19 lines, CR LF, labels from column 12.
std::string FormatConfig(const FilterDefaults& defaults);
// Lines by position; a short or damaged file gives empty values for what is
// missing. A type is the first six characters, trailing blanks removed.
FilterDefaults ParseConfig(std::string_view bytes);
// How many of the default types are in use: the highest position (1 to 5)
// holding a type; 0 when all are empty.
int DefaultTypeCount(const std::array<std::string, 5>& types);

// Where TNVX.CFG is read and saved: the installation directory's file holds
// the defaults for every user, the user's folder's file one user's own.
struct ConfigPlaces {
  std::string shared;  // in the installation directory; "" when it is not known
  std::string own;     // in the user's folder; "" when no folder is known
  // False for an installed copy, which writes nothing below its prefix.
  bool shared_may_be_saved = true;
};
ConfigPlaces PlacesOfConfig(std::string_view install_dir, std::string_view user_dir,
                            bool installed);
// The user's own file when it is there, else the shared one.
std::string ConfigToRead(const ConfigPlaces& places);
// The file read when it may be written (the shared one only where it may be
// saved), otherwise the user's own; the shared one when no user folder is
// known, so that the failure names it.
std::string ConfigToSave(const ConfigPlaces& places);

// Reads the configuration file at `path`; `found` tells whether it exists and
// was read. Each value comes cut to the field it fills, so a hand-edited file
// cannot overfill a field: the extension to what the file prompt holds after
// its ".", a type to one letter.
FilterDefaults ReadConfigFile(std::string_view path, bool* found = nullptr);

}  // namespace tnvx
