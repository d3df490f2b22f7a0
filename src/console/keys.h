// Key texts: one character, or NUL plus the IBM PC scan code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/events.h"

namespace tnvx {

namespace scan {
inline constexpr int kShiftTab = 15, kAltR = 19, kAltS = 31, kAltF = 33, kAltK = 37, kAltC = 46,
                     kAltM = 50;
inline constexpr int kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66,
                     kF9 = 67, kF10 = 68;
inline constexpr int kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                     kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
inline constexpr int kShiftF6 = 89, kShiftF9 = 92, kShiftF10 = 93, kCtrlF1 = 94, kCtrlF4 = 97,
                     kAltF5 = 108, kAltF10 = 113, kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117,
                     kCtrlPgDn = 118, kCtrlPgUp = 132;
}  // namespace scan

inline std::string ExtKey(int scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}
inline bool IsExtKey(std::string_view key) {
  return key.size() == 2 && key[0] == '\0';
}
inline int ScanCode(std::string_view key) {
  return IsExtKey(key) ? static_cast<unsigned char>(key[1]) : -1;
}
// A typed character the PC character set lacks ("日", "€") arrives as its UTF-8 bytes, so
// that a field can tell it was typed: no field takes it, and each rings the bell for it.
inline bool IsNonPcChar(std::string_view key) {
  return key.size() >= 2 && key[0] != '\0';
}

inline const std::string kEnterKey = "\r";
inline const std::string kEscKey = "\x1b";
inline const std::string kTabKey = "\t";
inline const std::string kBackspaceKey = "\b";

// Key name <-> key text, for scripts: "Enter", "Esc", "F1", "ShiftF6",
// "CtrlLeft", "AltC", "Up" ... (the names of key_table.h).
std::string KeyByName(std::string_view name);  // "" when unknown
std::string NameOfKey(std::string_view key);   // "" when unnamed

// Test scripts. Plain characters stand for themselves (as PC bytes), "{{" for
// a literal "{", {Name} for a named key, {U+65E5} for the character a terminal
// sends as that code point (a PC byte, or a non-PC character's UTF-8 bytes).
// With numbers after the name:
//   {Click R C}        left button pressed and released at row R, column C
//   {DoubleClick R C}  two such clicks
//   {Press R C} {Drag R C} {Release R C}   the left button by itself
//   Right and Middle before any of these name the other buttons
//   ({RightClick 1 1}, {MiddlePress 3 4}); Shift, Ctrl and Alt before that
//   add modifiers ({CtrlRightClick 2 2})
//   {WheelUp R C} {WheelDown R C}  one wheel step
//   {Resize R} {Resize R C}        the terminal is now R rows (C columns, 80)
//   {Pause MS}         MS milliseconds pass with nothing arriving
// Throws std::invalid_argument on anything else.
struct ScriptStep {
  Event event;
  int pause_ms = 0;  // > 0: a pause, and no event
  bool IsPause() const { return pause_ms > 0; }
};
std::vector<ScriptStep> ParseScript(std::string_view script);
// Keys only; a mouse event, resize or pause in the script is refused.
std::vector<std::string> ParseKeyScript(std::string_view script);
// The event in script notation ("a", "{F1}", "{RightPress 3 4}"), for
// test messages.
std::string DescribeEvent(const Event& event);

}  // namespace tnvx
