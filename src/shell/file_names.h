// Names of the files an operation reads and writes, and how screens show them.
#pragma once

#include <string>
#include <string_view>

#include "console/file_names.h"  // DerivedOutputName: the naming of outputs

namespace tnvx {

// The file-name part of a name (after its last "/" or "\"), in capitals.
std::string DisplayName(std::string_view name);
// The last `n` characters of a text (the whole text when it is shorter).
std::string LastChars(std::string_view text, size_t n);
// True for an existing regular file, and for a directory: a directory is not
// "missing", opening it reports its error instead.
bool InputPresent(std::string_view name);

}  // namespace tnvx
