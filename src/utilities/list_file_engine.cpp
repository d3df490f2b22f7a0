/*
 * Checks a list file's name, builds its text and saves it. WriteListFile does not check the name
 * itself, so callers must do that first.
 */
#include "utilities/list_file_engine.h"

#include "files/files.h"

namespace tnvx {

bool IsValidListFileName(std::string_view name) {
  if (name.empty() || name.size() > static_cast<size_t>(kListFileNameMax)) return false;
  constexpr std::string_view kRefused = "\"[]*?|<>+=;,:";
  int dots_in_part = 0;
  char previous = '/';  // the start counts as after a separator
  for (size_t i = 0; i < name.size(); ++i) {
    const char ch = name[i];
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 33 || kRefused.find(ch) != std::string_view::npos) return false;
    if (ch == '/') {
      // Only a leading "/" gets past this test, because previous starts as "/".
      if (previous == '/' && i > 0) return false;
      dots_in_part = 0;
    } else if (ch == '.') {
      // "a.b.c" fails at its second dot; "a.b/c.d" passes because "/" resets the count.
      if (previous == '/' || ++dots_in_part > 1) return false;
    }
    previous = ch;
  }
  return name.back() != '/';
}

std::string ListFileText(std::string_view directory, const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) {
    text += directory;
    text += n;
    text += "\r\n";
  }
  return text;
}

bool WriteListFile(std::string_view name, std::string_view text) {
  SafeWriter out;
  if (!out.Open(name)) return false;
  if (!text.empty() && !out.Write(text)) return false;
  // The file counts as written only if the commit succeeds too.
  return out.Commit();
}

}  // namespace tnvx
