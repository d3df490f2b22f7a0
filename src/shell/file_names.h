// Names of the files an operation reads and writes, and how screens show them.
// Every name here is field text (ui/field_names.h): as typed, or as a list
// handed it back; each function turns it into the file's name itself.
#pragma once

#include <string>
#include <string_view>

namespace tnvx {

// The file-name part of a name (after its last "/" or "\"), in capitals.
std::string DisplayName(std::string_view name);
// The last `n` characters of a text (the whole text when it is shorter).
std::string LastChars(std::string_view text, size_t n);
// The output beside an input: the input's directory and base name as they are
// on disk, everything from the base name's first "." replaced by `extension`
// (given in capitals, e.g. ".PRO"): capture.txt -> capture.PRO,
// data/cap0312 -> data/cap0312.PRO. The result is field text too.
std::string DerivedOutputName(std::string_view input, std::string_view extension);
// True for an existing regular file, and for a directory: a directory is not
// "missing", opening it reports its error instead.
bool InputPresent(std::string_view name);

}  // namespace tnvx
