// Turns the bytes a terminal sends into events: keys as the program's key
// texts (one character, or NUL plus the IBM PC scan code, see keys.h) and
// xterm mouse reports (SGR mode 1006, and the older X10 form).
//
// The escape sequences of xterm, tmux/screen, rxvt and the Linux console are
// built from the key table (key_table.h); a terminal's own terminfo strings
// can be added on top. Escape sequences that are complete but unknown are
// swallowed whole, so a key the program does not know never types letters.
// UTF-8 input becomes the IBM PC character when the set has one; a character
// it lacks stays its UTF-8 bytes (IsNonPcChar, keys.h). Control characters stay what they are: only
// CR is Enter, LF (Ctrl-J) is a control character like the others.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/events.h"

namespace tnvx {

class KeyDecoder {
 public:
  KeyDecoder();

  // Adds or replaces a sequence. Sequences that do not start with Esc, or
  // are a lone Esc, are refused (they would take over typed characters).
  void AddSequence(std::string bytes, std::string key);

  // Decodes what can be decided now; an incomplete sequence stays pending.
  std::vector<Event> Feed(std::string_view bytes);
  // Called when nothing more arrived within the escape delay: a lone Esc
  // becomes the Esc key, Esc plus one character its Alt key, anything else
  // incomplete is dropped.
  std::vector<Event> Flush();
  bool Pending() const { return !buffer_.empty(); }

 private:
  enum class Step { kNeedMore, kEvent, kSkip };
  void Decode(bool final, std::vector<Event>& events);
  // Each looks at the unread bytes `in` and says how many it used.
  Step Next(std::string_view in, bool final, Event& event, size_t& used);
  Step NextEscape(std::string_view in, bool final, Event& event, size_t& used);
  Step NextMouse(std::string_view in, bool final, Event& event, size_t& used);
  Step NextUtf8(std::string_view in, bool final, Event& event, size_t& used) const;
  bool IsProperPrefix(std::string_view bytes) const;
  size_t LongestEntry(std::string_view bytes) const;

  std::map<std::string, std::string, std::less<>> table_;
  size_t longest_ = 0;
  std::string buffer_;
  // The X10 form does not say which button was released.
  MouseButton x10_pressed_ = MouseButton::kNone;
};

}  // namespace tnvx
