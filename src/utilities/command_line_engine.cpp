/*
 * Turns the command line into a UtilityOptions and supplies the usage and help texts. Words are
 * read from left to right: options set their field, and the remaining words are gathered, joined
 * by blanks, into one pattern. An option throws away the words gathered before it, so only those
 * after the last option count. A long option other than the whole-files one ends the reading at
 * once, as a request for help or version or as a refusal.
 */
#include "utilities/command_line_engine.h"

#include "files/limits.h"
#include "files/text.h"

namespace tnvx {
namespace {

constexpr std::string_view kEndOfOptions = "--";

// "/n" is an option, while "/tmp" and "/1" are not and go to the pattern.
bool IsOptionWord(std::string_view word) {
  if (word.size() != 2 || word[0] != '/') return false;
  const char c = word[1];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsUsageWord(std::string_view word) {
  return word == "?" || word == "/?" || EqualsNoCase(word, "HELP");
}

bool IsLongOption(std::string_view word) {
  return word.size() > 2 && word.starts_with(kEndOfOptions);
}

// Expects a capital letter. Of N, E, S and D the last one given decides the sort. Another letter
// changes nothing here, though the caller still drops the words before it.
void ApplyOption(char letter, UtilityOptions& options) {
  switch (letter) {
    case 'H':
      options.high_rows = true;
      break;
    case 'B':
      options.monochrome = true;
      break;
    case 'W':
      options.whole_files = true;
      break;
    case 'N':
      options.sort = SortOrder::kName;
      break;
    case 'E':
      options.sort = SortOrder::kExtension;
      break;
    case 'S':
      options.sort = SortOrder::kSize;
      break;
    case 'D':
      options.sort = SortOrder::kDate;
      break;
    default:
      break;
  }
}

// --help and --version, or why the word is refused. A word of the command
// line may hold anything: the refusal shows no control character.
void ApplyLongOption(std::string_view word, UtilityOptions& options) {
  const size_t equals = word.find('=');
  std::string name(word.substr(0, equals));
  ReplaceControls(name, "?");
  // The refusal stands unless the last branch replaces it: "--help=x" is cut to the name "--help"
  // and refused because of its value.
  options.request = UtilityRequest::kRefused;
  if (name != "--help" && name != "--version") {
    options.refusal = "unknown option " + name;
  } else if (equals != std::string_view::npos) {
    options.refusal = name + " takes no value";
  } else {
    options.request = name == "--help" ? UtilityRequest::kHelp : UtilityRequest::kVersion;
  }
}

}  // namespace

UtilityOptions ParseUtilityCommandLine(const std::vector<std::string>& args) {
  UtilityOptions options;
  std::string rest;
  bool options_ended = false;
  for (const std::string& arg : args) {
    if (!options_ended) {
      if (arg == kEndOfOptions) {
        options_ended = true;
        continue;
      }
      // This has to come before the IsLongOption test, because ApplyLongOption would refuse the
      // word as unknown.
      if (arg == kWholeFilesOption) {
        ApplyOption('W', options);
        rest.clear();
        continue;
      }
      if (IsLongOption(arg)) {
        ApplyLongOption(arg, options);
        return options;
      }
    }
    const std::string word = TrimBlanksNuls(arg);
    if (!options_ended && IsUsageWord(word)) {
      // Reading goes on after a usage word, so a later long option can still replace this request.
      options.request = UtilityRequest::kUsage;
      continue;
    }
    if (!options_ended && IsOptionWord(word)) {
      ApplyOption(ToUpper(word)[1], options);
      rest.clear();
      continue;
    }
    if (word.empty()) continue;
    // "a.txt /N b.txt c.txt" ends as the pattern "b.txt c.txt" sorted by name. "--" drops nothing,
    // so "a.txt -- /N" gives "a.txt /N".
    if (!rest.empty()) rest += ' ';
    rest += word;
  }
  if (!rest.empty()) options.pattern = rest;
  return options;
}

// The array is static, so the reference stays valid after the call. Its length is part of the
// type: adding a line means raising the 12 here, in the array and in the header.
const std::array<std::string_view, 12>& UtilityUsageLines() {
  static constexpr std::array<std::string_view, 12> kLines = {
      "Valid command line options:",
      "  /H - High resolution.",
      "  /B - Force monochrome display.",
      "  /N - Sort by file name.",
      "  /E - Sort by file extension.",
      "  /S - Sort by file size.",
      "  /D - Sort by file date.",
      "",
      "Unlisted features:",
      "  Alt F - Create list file of marked file names.",
      "  Alt R - Run executable file.",
      "  Alt S - Shell to executable file.",
  };
  return kLines;
}

std::string UtilityHelpText() {
  std::string text =
      R"(Usage: tnutil [/H] [/B] [/N | /E | /S | /D] [--] [PATTERN]
       tnutil ? | --help | --version

Lists the directory and the files that PATTERN names (such as reports/*.txt;
without one, all files of the current directory) on one screen, to mark,
sort, copy, move, delete, view and run them; the help box on the screen lists
the keys. An option is a word of its own, words before an option are dropped,
and after "--" every word belongs to the pattern. /W (or --whole-files) lets
the viewer show and search every line of a file, not only its first 16383.

)";
  for (std::string_view line : UtilityUsageLines()) {
    text += line;
    text += '\n';
  }
  text += R"(
Exit status: 0 when left with Esc; after Alt-R that of the program run in
tnutil's place (126 when it could not be started); 1 when the terminal could
not be used; 2 a usage error, or a standard output that is not a terminal.
)";
  return text;
}

}  // namespace tnvx
