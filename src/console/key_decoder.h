// Turns the bytes a terminal sends into the program's key texts: one
// character, or NUL plus the IBM PC scan code (see keys.h).
//
// One table holds the escape sequences of xterm, tmux/screen, rxvt and the
// Linux console; a terminal's own terminfo strings can be added on top.
// Escape sequences that are complete but unknown are swallowed whole, so a
// key the program does not know never types letters. UTF-8 input becomes the
// IBM PC character when the set has one and is dropped otherwise.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tnvx {

class KeyDecoder {
 public:
  KeyDecoder();

  // Adds or replaces a sequence. Sequences that do not start with Esc, or
  // are a lone Esc, are refused (they would take over typed characters).
  void AddSequence(std::string bytes, std::string key);

  // Decodes what can be decided now; an incomplete sequence stays pending.
  std::vector<std::string> Feed(std::string_view bytes);
  // Called when nothing more arrived within the escape delay: a lone Esc
  // becomes the Esc key, Esc plus one character its Alt key, anything else
  // incomplete is dropped.
  std::vector<std::string> Flush();
  bool Pending() const { return !buffer_.empty(); }

 private:
  enum class Step { kNeedMore, kKey, kSkip };
  void Decode(bool final, std::vector<std::string>& keys);
  // Each looks at the unread bytes `in` and says how many it used.
  Step Next(std::string_view in, bool final, std::string& key, size_t& used) const;
  Step NextEscape(std::string_view in, bool final, std::string& key, size_t& used) const;
  Step NextUtf8(std::string_view in, bool final, std::string& key, size_t& used) const;
  bool IsProperPrefix(std::string_view bytes) const;
  size_t LongestEntry(std::string_view bytes) const;

  std::map<std::string, std::string, std::less<>> table_;
  size_t longest_ = 0;
  std::string buffer_;
};

}  // namespace tnvx
