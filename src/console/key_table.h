// Every key the program knows, described once: its scan code (or its
// character), the name key scripts use, the name InputField reports when the
// key ends an input, and whether the function-key dispatcher runs a command
// for it. The key decoder, the key scripts, InputField and the dispatcher all
// read this one table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tnvx {

enum class KeyMod : uint8_t { kNone, kShift, kCtrl, kAlt };

struct KeyInfo {
  std::string_view name;  // in key scripts: "F1", "ShiftF6", "CtrlLeft", "AltC", "Enter"
  int code;               // the scan code of an extended key, the character of a plain one
  bool extended;
  std::string_view base;  // the key without its modifier: "F1", "Left", "Tab", "c"
  KeyMod mod;
  std::string_view field_name;  // what InputField reports when the key ends an input; "" none
  bool command;                 // the dispatcher runs a command for it

  std::string Text() const;  // the key text (keys.h)
};

std::span<const KeyInfo> KeyTable();

// nullptr when the table has no such key.
const KeyInfo* FindKeyNamed(std::string_view name);
const KeyInfo* FindKeyText(std::string_view key);
const KeyInfo* FindKey(std::string_view base, KeyMod mod);

// The name InputField reports for a key text ("Shft-F6"), "" for a key that
// does not end an input that way.
std::string_view FieldKeyName(std::string_view key);
// Whether the dispatcher runs a command for an InputField key name: F2, F5,
// Alt-F5, F6, Shft-F6, F7, F9 and Ctrl-F1.
bool IsCommandKeyName(std::string_view field_name);

}  // namespace tnvx
