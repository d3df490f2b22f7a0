/*
 * Derives display names, output names and existence answers from field text.
 */
#include "shell/file_names.h"

#include <filesystem>

#include "files/files.h"
#include "files/text.h"
#include "ui/field_names.h"

namespace tnvx {

std::string DisplayName(std::string_view name) {
  // Either slash ends the directory part: "data\cap.txt" gives "CAP.TXT".
  const size_t slash = name.find_last_of("/\\");
  return ToUpper(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::string DisplayPath(std::string_view name) {
  return ToUpper(NormaliseName(name));
}

std::string LastChars(std::string_view text, size_t n) {
  // "capture.txt" with n = 3 starts at 11 - 3 = 8 and gives "txt".
  return std::string(text.size() > n ? text.substr(text.size() - n) : text);
}

std::string DerivedOutputName(std::string_view input, std::string_view extension) {
  return FieldText(OutputFileName(FileSystemName(input), extension));
}

bool InputPresent(std::string_view name) {
  const std::string file = FileSystemName(name);
  if (FileExists(file)) return true;
  // With an error code exists() reports a failed lookup as false instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(ResolveName(file), ec);
}

}  // namespace tnvx
