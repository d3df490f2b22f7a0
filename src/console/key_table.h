// Every key the program knows, described once: its scan code (or its
// character), the name key scripts and the modes' binding tables use, and the
// key without its modifier. The key decoder and the key scripts read this
// table; each mode binds the keys it acts on in a table of its own, looked
// up through key_bindings.h.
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

  std::string Text() const;  // the key text (keys.h)
};

std::span<const KeyInfo> KeyTable();

// nullptr when the table has no such key.
const KeyInfo* FindKeyNamed(std::string_view name);
const KeyInfo* FindKeyText(std::string_view key);
const KeyInfo* FindKey(std::string_view base, KeyMod mod);

}  // namespace tnvx
