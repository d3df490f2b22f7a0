#include "utilities/command_line_engine.h"

#include "files/text.h"

namespace tnvx {
namespace {

bool IsOptionWord(std::string_view word) {
  if (word.size() != 2 || word[0] != '/') return false;
  const char c = word[1];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsUsageWord(std::string_view word) {
  return word == "?" || word == "/?" || EqualsNoCase(word, "HELP");
}

void ApplyOption(char letter, UtilityOptions& options) {
  switch (letter) {
    case 'H':
      options.high_rows = true;
      break;
    case 'B':
      options.monochrome = true;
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

}  // namespace

UtilityOptions ParseUtilityCommandLine(const std::vector<std::string>& args) {
  UtilityOptions options;
  std::string rest;
  for (const std::string& arg : args) {
    const std::string word = TrimBlanksNuls(arg);
    if (IsUsageWord(word)) {
      options.usage = true;
      continue;
    }
    if (IsOptionWord(word)) {
      ApplyOption(ToUpper(word)[1], options);
      rest.clear();
      continue;
    }
    if (word.empty()) continue;
    if (!rest.empty()) rest += ' ';
    rest += word;
  }
  if (!rest.empty()) options.pattern = rest;
  return options;
}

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

}  // namespace tnvx
