#include "ui/field_names.h"

#include <map>

#include "files/cp437.h"

namespace tnvx {
namespace {

// Field text -> name on the system, for the names that do not convert back.
std::map<std::string, std::string, std::less<>>& Remembered() {
  static std::map<std::string, std::string, std::less<>> names;
  return names;
}

}  // namespace

std::string FileSystemName(std::string_view field_text) {
  const auto& names = Remembered();
  if (const auto found = names.find(field_text); found != names.end()) return found->second;
  return PcToUtf8(field_text);
}

std::string FieldText(std::string_view file_name) {
  std::string text = Utf8ToPc(file_name, kStandIn);
  auto& names = Remembered();
  if (PcToUtf8(text) != file_name)
    names.insert_or_assign(text, std::string(file_name));
  else
    names.erase(text);  // a typed text of this shape means this name
  return text;
}

std::string NameOnScreen(std::string_view file_name) {
  return Utf8ToPc(file_name, kStandIn);
}

}  // namespace tnvx
