/*
 * Keeps one constant table of keys and answers lookups in it by name, by key text, or by
 * unmodified key plus modifier. The lookups are linear scans that return a pointer into the table,
 * or nullptr when no row fits, and nothing is allocated or changed after compilation. A row turns
 * into the bytes passed around as a key through its Text method, and the lookup by text reverses
 * that step. Compile-time checks tie the table to the separate scan code constants, so the two
 * cannot drift apart unnoticed.
 */
#include "console/key_table.h"

#include <array>

#include "console/keys.h"

namespace tnvx {
namespace {

using enum KeyMod;

// The code must fit in one byte, because the key text stores it as a single char after the NUL.
constexpr KeyInfo Ext(std::string_view name, int code, std::string_view base, KeyMod mod) {
  return {name, code, true, base, mod};
}
// A plain key is its own base with no modifier, so Tab is found both by its name and as the base
// "Tab" with kNone.
constexpr KeyInfo Char(std::string_view name, char ch) {
  return {name, ch, false, name, kNone};
}

// Lookups return the first row that fits, so names, pairs of extended flag and code, and pairs of
// base and modifier must each stay unique; a later duplicate would be unreachable. Shifted cursor
// keys have no rows of their own, so asking for "Home" with kShift finds nothing and the plain row
// has to be asked for with kNone.
constexpr auto kKeys = std::to_array<KeyInfo>({
    Char("Enter", 13),
    Char("Esc", 27),
    Char("Tab", 9),
    Char("BS", 8),
    Ext("ShiftTab", 15, "Tab", kShift),
    Ext("F1", 59, "F1", kNone),
    Ext("ShiftF1", 84, "F1", kShift),
    Ext("CtrlF1", 94, "F1", kCtrl),
    Ext("AltF1", 104, "F1", kAlt),
    Ext("F2", 60, "F2", kNone),
    Ext("ShiftF2", 85, "F2", kShift),
    Ext("CtrlF2", 95, "F2", kCtrl),
    Ext("AltF2", 105, "F2", kAlt),
    Ext("F3", 61, "F3", kNone),
    Ext("ShiftF3", 86, "F3", kShift),
    Ext("CtrlF3", 96, "F3", kCtrl),
    Ext("AltF3", 106, "F3", kAlt),
    Ext("F4", 62, "F4", kNone),
    Ext("ShiftF4", 87, "F4", kShift),
    Ext("CtrlF4", 97, "F4", kCtrl),
    Ext("AltF4", 107, "F4", kAlt),
    Ext("F5", 63, "F5", kNone),
    Ext("ShiftF5", 88, "F5", kShift),
    Ext("CtrlF5", 98, "F5", kCtrl),
    Ext("AltF5", 108, "F5", kAlt),
    Ext("F6", 64, "F6", kNone),
    Ext("ShiftF6", 89, "F6", kShift),
    Ext("CtrlF6", 99, "F6", kCtrl),
    Ext("AltF6", 109, "F6", kAlt),
    Ext("F7", 65, "F7", kNone),
    Ext("ShiftF7", 90, "F7", kShift),
    Ext("CtrlF7", 100, "F7", kCtrl),
    Ext("AltF7", 110, "F7", kAlt),
    Ext("F8", 66, "F8", kNone),
    Ext("ShiftF8", 91, "F8", kShift),
    Ext("CtrlF8", 101, "F8", kCtrl),
    Ext("AltF8", 111, "F8", kAlt),
    Ext("F9", 67, "F9", kNone),
    Ext("ShiftF9", 92, "F9", kShift),
    Ext("CtrlF9", 102, "F9", kCtrl),
    Ext("AltF9", 112, "F9", kAlt),
    Ext("F10", 68, "F10", kNone),
    Ext("ShiftF10", 93, "F10", kShift),
    Ext("CtrlF10", 103, "F10", kCtrl),
    Ext("AltF10", 113, "F10", kAlt),
    Ext("F11", 133, "F11", kNone),
    Ext("ShiftF11", 135, "F11", kShift),
    Ext("CtrlF11", 137, "F11", kCtrl),
    Ext("AltF11", 139, "F11", kAlt),
    Ext("F12", 134, "F12", kNone),
    Ext("ShiftF12", 136, "F12", kShift),
    Ext("CtrlF12", 138, "F12", kCtrl),
    Ext("AltF12", 140, "F12", kAlt),
    // Shift with a cursor key gives the plain key's code, as on the PC.
    Ext("Home", 71, "Home", kNone),
    Ext("CtrlHome", 119, "Home", kCtrl),
    Ext("AltHome", 151, "Home", kAlt),
    Ext("Up", 72, "Up", kNone),
    Ext("CtrlUp", 141, "Up", kCtrl),
    Ext("AltUp", 152, "Up", kAlt),
    Ext("PgUp", 73, "PgUp", kNone),
    Ext("CtrlPgUp", 132, "PgUp", kCtrl),
    Ext("AltPgUp", 153, "PgUp", kAlt),
    Ext("Left", 75, "Left", kNone),
    Ext("CtrlLeft", 115, "Left", kCtrl),
    Ext("AltLeft", 155, "Left", kAlt),
    Ext("Right", 77, "Right", kNone),
    Ext("CtrlRight", 116, "Right", kCtrl),
    Ext("AltRight", 157, "Right", kAlt),
    Ext("End", 79, "End", kNone),
    Ext("CtrlEnd", 117, "End", kCtrl),
    Ext("AltEnd", 159, "End", kAlt),
    Ext("Down", 80, "Down", kNone),
    Ext("CtrlDown", 145, "Down", kCtrl),
    Ext("AltDown", 160, "Down", kAlt),
    Ext("PgDn", 81, "PgDn", kNone),
    Ext("CtrlPgDn", 118, "PgDn", kCtrl),
    Ext("AltPgDn", 161, "PgDn", kAlt),
    Ext("Ins", 82, "Ins", kNone),
    Ext("CtrlIns", 146, "Ins", kCtrl),
    Ext("AltIns", 162, "Ins", kAlt),
    Ext("Del", 83, "Del", kNone),
    Ext("CtrlDel", 147, "Del", kCtrl),
    Ext("AltDel", 163, "Del", kAlt),
    // Alt with a letter or digit: the scan code of the key's place on the keyboard.
    Ext("AltA", 30, "a", kAlt),
    Ext("AltB", 48, "b", kAlt),
    Ext("AltC", 46, "c", kAlt),
    Ext("AltD", 32, "d", kAlt),
    Ext("AltE", 18, "e", kAlt),
    Ext("AltF", 33, "f", kAlt),
    Ext("AltG", 34, "g", kAlt),
    Ext("AltH", 35, "h", kAlt),
    Ext("AltI", 23, "i", kAlt),
    Ext("AltJ", 36, "j", kAlt),
    Ext("AltK", 37, "k", kAlt),
    Ext("AltL", 38, "l", kAlt),
    Ext("AltM", 50, "m", kAlt),
    Ext("AltN", 49, "n", kAlt),
    Ext("AltO", 24, "o", kAlt),
    Ext("AltP", 25, "p", kAlt),
    Ext("AltQ", 16, "q", kAlt),
    Ext("AltR", 19, "r", kAlt),
    Ext("AltS", 31, "s", kAlt),
    Ext("AltT", 20, "t", kAlt),
    Ext("AltU", 22, "u", kAlt),
    Ext("AltV", 47, "v", kAlt),
    Ext("AltW", 17, "w", kAlt),
    Ext("AltX", 45, "x", kAlt),
    Ext("AltY", 21, "y", kAlt),
    Ext("AltZ", 44, "z", kAlt),
    Ext("Alt1", 120, "1", kAlt),
    Ext("Alt2", 121, "2", kAlt),
    Ext("Alt3", 122, "3", kAlt),
    Ext("Alt4", 123, "4", kAlt),
    Ext("Alt5", 124, "5", kAlt),
    Ext("Alt6", 125, "6", kAlt),
    Ext("Alt7", 126, "7", kAlt),
    Ext("Alt8", 127, "8", kAlt),
    Ext("Alt9", 128, "9", kAlt),
    Ext("Alt0", 129, "0", kAlt),
    Ext("AltMinus", 130, "-", kAlt),
    Ext("AltEquals", 131, "=", kAlt),
});

// Runs during compilation for the checks below, which is why it repeats the name search as a
// constexpr function. It ignores the extended flag: "Tab" would give 9, a character and not a scan
// code.
constexpr int CodeNamed(std::string_view name) {
  for (const KeyInfo& k : kKeys)
    if (k.name == name) return k.code;
  // No scan constant is negative, so a row that is renamed or removed fails the checks instead of
  // matching by accident.
  return -1;
}

// The short names the screens use are the table's codes.
static_assert(CodeNamed("ShiftTab") == scan::kShiftTab && CodeNamed("AltR") == scan::kAltR &&
              CodeNamed("AltS") == scan::kAltS && CodeNamed("AltF") == scan::kAltF &&
              CodeNamed("AltK") == scan::kAltK && CodeNamed("AltC") == scan::kAltC &&
              CodeNamed("AltM") == scan::kAltM);
// Changing a code here or in keys.h alone stops the build. Keys without a constant there, such as
// F11, are not covered by these checks.
static_assert(CodeNamed("F1") == scan::kF1 && CodeNamed("F2") == scan::kF2 &&
              CodeNamed("F3") == scan::kF3 && CodeNamed("F4") == scan::kF4 &&
              CodeNamed("F5") == scan::kF5 && CodeNamed("F6") == scan::kF6 &&
              CodeNamed("F7") == scan::kF7 && CodeNamed("F8") == scan::kF8 &&
              CodeNamed("F9") == scan::kF9 && CodeNamed("F10") == scan::kF10);
// The codes have gaps, for instance 73 for PgUp, then 75 for Left and 77 for Right, so they cannot
// be derived by counting on from Home.
static_assert(CodeNamed("Home") == scan::kHome && CodeNamed("Up") == scan::kUp &&
              CodeNamed("PgUp") == scan::kPgUp && CodeNamed("Left") == scan::kLeft &&
              CodeNamed("Right") == scan::kRight && CodeNamed("End") == scan::kEnd &&
              CodeNamed("Down") == scan::kDown && CodeNamed("PgDn") == scan::kPgDn &&
              CodeNamed("Ins") == scan::kIns && CodeNamed("Del") == scan::kDel);
// Modified keys follow no single offset from the plain key: CtrlPgDn is 118 but CtrlPgUp is 132.
static_assert(CodeNamed("ShiftF6") == scan::kShiftF6 && CodeNamed("ShiftF9") == scan::kShiftF9 &&
              CodeNamed("ShiftF10") == scan::kShiftF10 && CodeNamed("CtrlF1") == scan::kCtrlF1 &&
              CodeNamed("CtrlF4") == scan::kCtrlF4 && CodeNamed("AltF5") == scan::kAltF5 &&
              CodeNamed("AltF10") == scan::kAltF10 && CodeNamed("CtrlLeft") == scan::kCtrlLeft &&
              CodeNamed("CtrlRight") == scan::kCtrlRight &&
              CodeNamed("CtrlEnd") == scan::kCtrlEnd && CodeNamed("CtrlPgDn") == scan::kCtrlPgDn &&
              CodeNamed("CtrlPgUp") == scan::kCtrlPgUp);

}  // namespace

// F1 becomes the two bytes 0 and 59, Enter the single byte 13. Codes above 127, such as 133 for
// F11, may turn negative as a char, so whoever reads the byte back must go through unsigned char.
std::string KeyInfo::Text() const {
  return extended ? ExtKey(code) : std::string(1, static_cast<char>(code));
}

// The span views static storage, so it and the pointers from the lookups stay valid for the whole
// run and are not the caller's to free.
std::span<const KeyInfo> KeyTable() {
  return kKeys;
}

// The comparison is exact and case matters: "AltC" is found, "altc" is not.
const KeyInfo* FindKeyNamed(std::string_view name) {
  for (const KeyInfo& k : kKeys)
    if (k.name == name) return &k;
  return nullptr;
}

// Undoes KeyInfo::Text by splitting the key text into its extended flag and its code, then
// searching for both.
const KeyInfo* FindKeyText(std::string_view key) {
  if (key.empty()) return nullptr;
  const bool extended = IsExtKey(key);
  // The UTF-8 bytes of a character outside the PC set end here, since no row describes such a key.
  if (!extended && key.size() != 1) return nullptr;
  // Where char is signed, the 133 of F11 would read as -123 and match no row without this cast.
  const int code = static_cast<unsigned char>(extended ? key[1] : key[0]);
  // The flag has to match as well as the code, because the number ranges overlap: 59 is the scan
  // code of F1 and also the character ";".
  for (const KeyInfo& k : kKeys)
    if (k.extended == extended && k.code == code) return &k;
  return nullptr;
}

// Bases of letters are lower case, so "c" with kAlt gives AltC, code 46, while "C" gives nullptr.
// Letters and digits have rows with kAlt only.
const KeyInfo* FindKey(std::string_view base, KeyMod mod) {
  for (const KeyInfo& k : kKeys)
    if (k.base == base && k.mod == mod) return &k;
  return nullptr;
}

}  // namespace tnvx
