/*
 * Turns the filter defaults into the lines of TNVX.CFG and back, and decides which of two places
 * the file is read from and saved to. Values are found by line number alone, so FormatConfig and
 * ParseConfig have to agree on the order of lines. ReadConfigFile adds the length limits of the
 * screens, which ParseConfig leaves out.
 */
#include "shell/config_engine.h"

#include <vector>

#include "files/files.h"
#include "files/text.h"

namespace tnvx {
namespace {

constexpr std::array<const char*, 5> kLabels = {"First Type", "Second Type", "Third Type",
                                                "Fourth Type", "Fifth Type"};
constexpr int kLabelColumn = 12;
constexpr int kTypeLength = 6;
// Line numbers count from 1 and follow from the order in FormatConfig; a line added there shifts
// every value after it.
constexpr int kExtensionLine = 4;
constexpr int kOneFileLine = 7;
constexpr int kSeparateLine = 14;

// Lines of a text file: CR LF or a lone LF ends a line, a Ctrl-Z ends the
// input.
std::vector<std::string> SplitLines(std::string_view bytes) {
  const size_t eof = bytes.find('\x1a');
  if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::vector<std::string> lines;
  size_t start = 0;
  // Blank lines inside the text are kept, because positions matter, but the line end after the
  // last line adds no further entry: "A\r\n" gives one line.
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = last ? end : end + 1;
  }
  return lines;
}

std::string TypeOf(const std::vector<std::string>& lines, int line_number) {
  if (line_number > static_cast<int>(lines.size())) return {};
  // The label starts at column 12, well past these six characters, so "A" padded and followed by
  // "First Type" reads back as "A".
  return TrimRight(std::string_view(lines[line_number - 1]).substr(0, kTypeLength));
}

}  // namespace

std::string FormatConfig(const FilterDefaults& defaults) {
  std::string out;
  auto line = [&out](std::string_view text) {
    out += text;
    out += "\r\n";
  };
  auto types = [&line](const std::array<std::string, 5>& values) {
    for (size_t i = 0; i < values.size(); ++i)
      line(PadRight(values[i], kLabelColumn - 1) + kLabels[i]);
  };
  line("This is your Tarnovelle VX default configuration file.");
  line("");
  line("Default search file extension");
  line(defaults.extension);
  line("");
  line("Default types to filter to one file");
  types(defaults.one_file);
  line("");
  line("Default types to filter to separate files");
  types(defaults.separate);
  line("");
  return out;
}

FilterDefaults ParseConfig(std::string_view bytes) {
  const std::vector<std::string> lines = SplitLines(bytes);
  FilterDefaults d;
  if (static_cast<int>(lines.size()) >= kExtensionLine) d.extension = lines[kExtensionLine - 1];
  for (int i = 0; i < 5; ++i) {
    d.one_file[i] = TypeOf(lines, kOneFileLine + i);
    d.separate[i] = TypeOf(lines, kSeparateLine + i);
  }
  return d;
}

// Searches from the end, so gaps count: types in positions 1 and 3 give 3.
int DefaultTypeCount(const std::array<std::string, 5>& types) {
  for (int k = 5; k >= 1; --k)
    if (!types[k - 1].empty()) return k;
  return 0;
}

ConfigPlaces PlacesOfConfig(std::string_view install_dir, std::string_view user_dir,
                            bool installed) {
  return {FileInDirectory(install_dir, kConfigFileName), FileInDirectory(user_dir, kConfigFileName),
          !installed};
}

// Existence alone decides. If the own file is there but cannot be read, ReadConfigFile gives empty
// defaults and the shared file is not tried.
std::string ConfigToRead(const ConfigPlaces& places) {
  if (!places.own.empty() && FileExists(places.own)) return places.own;
  return places.shared;
}

std::string ConfigToSave(const ConfigPlaces& places) {
  const std::string read = ConfigToRead(places);
  // Once the user has an own file, saves stay with it; writing the shared one would have no effect
  // on what is read next.
  if (!read.empty() && read == places.own) return places.own;
  if (!places.shared.empty() && places.shared_may_be_saved && MayReplaceFile(places.shared))
    return places.shared;
  if (!places.own.empty()) return places.own;
  return places.shared_may_be_saved ? places.shared : std::string();
}

FilterDefaults ReadConfigFile(std::string_view path, bool* found) {
  std::string bytes;
  const bool ok = !path.empty() && FileExists(path) && ReadWholeFile(path, bytes);
  if (found != nullptr) *found = ok;
  if (!ok) return {};
  FilterDefaults d = ParseConfig(bytes);
  // One of the prompt's 33 characters goes to the point that DefaultFileField puts in front, which
  // leaves 32.
  if (d.extension.size() > kFilePromptWidth - 1) d.extension.resize(kFilePromptWidth - 1);
  for (std::string& type : d.one_file)
    if (type.size() > 1) type.resize(1);
  for (std::string& type : d.separate)
    if (type.size() > 1) type.resize(1);
  return d;
}

}  // namespace tnvx
