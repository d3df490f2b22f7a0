// The list file of marked names (Alt-F): which names it may have, and what
// it holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tnvx {

inline constexpr int kListFileNameMax = 64;

// A name the list file may be created under, after "\" was taken as "/":
// 1 to 64 characters; none below 33 and none of  " [ ] * ? | < > + = ; , :
// (no drive letters on this host); no "//"; no "." first or straight after
// "/", and at most one "." between two "/"; not ending in "/".
bool IsValidListFileName(std::string_view name);

// One line per name: the directory (ending in "/"), the name as on disk,
// CR LF.
std::string ListFileText(std::string_view directory, const std::vector<std::string>& names);

// Writes the list file through a temporary file, so a failure leaves any
// older file of that name as it was. False with the error number.
bool WriteListFile(std::string_view name, std::string_view text);

}  // namespace tnvx
