// Names of the files an operation reads and writes, and how screens show them.
// Every name here is field text (ui/field_names.h): as typed, or as a list
// handed it back; each function turns it into the file's name itself.
#pragma once

#include <string>
#include <string_view>

#include "files/names.h"  // OutputFileName: the naming of outputs

namespace tnvx {

// The file-name part of a name (after its last "/" or "\"), in capitals.
std::string DisplayName(std::string_view name);
// The whole name, directories too, in capitals with "/" between them.
std::string DisplayPath(std::string_view name);
// The last `n` characters of a text (the whole text when it is shorter).
std::string LastChars(std::string_view text, size_t n);
// OutputFileName (files/names.h) for a name typed into a field: the
// result is field text too.
std::string DerivedOutputName(std::string_view input, std::string_view extension);
// True for an existing regular file, and for anything else that exists under
// the name (a directory, a FIFO, a device): it is not "missing", opening it
// reports its own error in the error box instead.
bool InputPresent(std::string_view name);

}  // namespace tnvx
