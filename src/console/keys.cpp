#include "console/keys.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace tnvx {
namespace {

struct NamedKey {
  std::string_view name;
  int scan;  // >= 0: extended key; < 0: -character
};

constexpr std::array kNamedKeys = {
    NamedKey{"Enter", -13},
    NamedKey{"Esc", -27},
    NamedKey{"Tab", -9},
    NamedKey{"BS", -8},
    NamedKey{"ShiftTab", scan::kShiftTab},
    NamedKey{"Up", scan::kUp},
    NamedKey{"Down", scan::kDown},
    NamedKey{"Left", scan::kLeft},
    NamedKey{"Right", scan::kRight},
    NamedKey{"Home", scan::kHome},
    NamedKey{"End", scan::kEnd},
    NamedKey{"PgUp", scan::kPgUp},
    NamedKey{"PgDn", scan::kPgDn},
    NamedKey{"Ins", scan::kIns},
    NamedKey{"Del", scan::kDel},
    NamedKey{"F1", scan::kF1},
    NamedKey{"F2", scan::kF2},
    NamedKey{"F3", scan::kF3},
    NamedKey{"F4", scan::kF4},
    NamedKey{"F5", scan::kF5},
    NamedKey{"F6", scan::kF6},
    NamedKey{"F7", scan::kF7},
    NamedKey{"F8", scan::kF8},
    NamedKey{"F9", scan::kF9},
    NamedKey{"F10", scan::kF10},
    NamedKey{"ShiftF6", scan::kShiftF6},
    NamedKey{"ShiftF9", scan::kShiftF9},
    NamedKey{"ShiftF10", scan::kShiftF10},
    NamedKey{"CtrlF1", scan::kCtrlF1},
    NamedKey{"CtrlF4", scan::kCtrlF4},
    NamedKey{"AltF5", scan::kAltF5},
    NamedKey{"AltF10", scan::kAltF10},
    NamedKey{"CtrlLeft", scan::kCtrlLeft},
    NamedKey{"CtrlRight", scan::kCtrlRight},
    NamedKey{"CtrlEnd", scan::kCtrlEnd},
    NamedKey{"CtrlPgDn", scan::kCtrlPgDn},
    NamedKey{"CtrlPgUp", scan::kCtrlPgUp},
    NamedKey{"AltR", scan::kAltR},
    NamedKey{"AltS", scan::kAltS},
    NamedKey{"AltF", scan::kAltF},
    NamedKey{"AltK", scan::kAltK},
    NamedKey{"AltC", scan::kAltC},
    NamedKey{"AltM", scan::kAltM},
};

std::string KeyText(int scan_or_char) {
  if (scan_or_char < 0) return std::string(1, static_cast<char>(-scan_or_char));
  return ExtKey(scan_or_char);
}

}  // namespace

std::string KeyByName(std::string_view name) {
  for (const NamedKey& k : kNamedKeys)
    if (k.name == name) return KeyText(k.scan);
  return {};
}

std::string NameOfKey(std::string_view key) {
  for (const NamedKey& k : kNamedKeys)
    if (KeyText(k.scan) == key) return std::string(k.name);
  return {};
}

std::vector<std::string> ParseKeyScript(std::string_view script) {
  std::vector<std::string> keys;
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      keys.emplace_back(1, script[i]);
      continue;
    }
    if (i + 1 < script.size() && script[i + 1] == '{') {
      keys.emplace_back("{");
      ++i;
      continue;
    }
    const size_t close = script.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name in script");
    const std::string_view name = script.substr(i + 1, close - i - 1);
    std::string key = KeyByName(name);
    if (key.empty()) throw std::invalid_argument("unknown key name: " + std::string(name));
    keys.push_back(std::move(key));
    i = close;
  }
  return keys;
}

}  // namespace tnvx
