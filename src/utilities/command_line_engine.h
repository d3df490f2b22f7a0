// The utilities program's command line: options, the file pattern, and the
// requests that end it at once (the usage lines, --help, --version, a word
// that is no option).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tnvx {

// Sort orders of the directory list; kSortNone until the user picks one.
enum class SortOrder { kNone = 0, kName = 1, kExtension = 2, kSize = 3, kDate = 4 };

// What the command line asks for.
enum class UtilityRequest {
  kRun,      // the screen
  kUsage,    // "?" or "HELP": the usage lines
  kHelp,     // --help
  kVersion,  // --version
  kRefused,  // an unknown long option: a usage error, `refusal` says why
};

struct UtilityOptions {
  UtilityRequest request = UtilityRequest::kRun;
  std::string refusal;       // kRefused: "unknown option --x", without the program's name
  bool high_rows = false;    // /H
  bool monochrome = false;   // /B
  bool whole_files = false;  // /W or --whole-files: the viewer takes every line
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
//
// Words starting with "--" are long options, as in every Linux program:
// --whole-files is /W; the first of --help, --version or an unknown one
// decides, and a word after "--" is always part of the pattern.
UtilityOptions ParseUtilityCommandLine(const std::vector<std::string>& args);

// The lines written to standard output for "?" and "HELP".
const std::array<std::string_view, 12>& UtilityUsageLines();
// The text of --help: how the program is started, then the usage lines.
std::string UtilityHelpText();

}  // namespace tnvx
