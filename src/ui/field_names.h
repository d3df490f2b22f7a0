// Names as the screens show and take them, and as the system holds them.
//
// A field holds IBM PC characters: what the user typed, or a name a list
// showed. Names on the system are UTF-8. Every name an operation keeps is
// field text; it becomes a file's name only when the file system is asked,
// through FileSystemName. The shell's helpers that open, create, check or
// derive files (RunFiles, DerivedOutputName, InputPresent, the name checks,
// the commands) call it themselves, so an operation hands them its field as
// it is.
//
// A name that came from the system (chosen from a list, or derived from such
// a name) goes through FieldText, which remembers it: a name the PC set
// cannot show is shown with stand-ins and still reaches its file whole.
#pragma once

#include <string>
#include <string_view>

namespace tnvx {

// Shown for a letter the PC set does not have.
inline constexpr char kStandIn = '\xFE';

// The file's name for a field text: a name remembered by FieldText, else
// the text with its PC letters turned into UTF-8 (130 -> "é").
std::string FileSystemName(std::string_view field_text);

// The field text of a name on the system (its PC letters; kStandIn where the
// PC set has none). When that text does not turn back into the same name, the
// pair is remembered for FileSystemName.
std::string FieldText(std::string_view file_name);

// A name on the system as the screen shows it, without remembering it
// (directories on the bottom line, names in a listing).
std::string NameOnScreen(std::string_view file_name);

}  // namespace tnvx
