// The utilities program's command line: options, the file pattern and the
// usage request.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tnvx {

// Sort orders of the directory list; kSortNone until the user picks one.
enum class SortOrder { kNone = 0, kName = 1, kExtension = 2, kSize = 3, kDate = 4 };

struct UtilityOptions {
  bool usage = false;       // "?" or "HELP": print the usage lines and end
  bool high_rows = false;   // /H
  bool monochrome = false;  // /B
  SortOrder sort = SortOrder::kNone;
  std::string pattern = "*.*";  // what is left after the last option
};

// Scans the arguments (argv without the program name).
//
// An option is a word that is "/" and one letter, in either case: "/" alone
// starts every absolute path on this host, so a longer word is never taken
// apart. Words in front of an option are dropped; the words after the last
// option, joined by one blank, are the file pattern ("*.*" when none are
// left). A later sort option overrides an earlier one; unknown letters are
// ignored. A word "?", "/?" or "HELP" (either case) asks for the usage text.
UtilityOptions ParseUtilityCommandLine(const std::vector<std::string>& args);

// The lines written to standard output for "?" and "HELP".
const std::array<std::string_view, 12>& UtilityUsageLines();

}  // namespace tnvx
