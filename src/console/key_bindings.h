// A mode's keys as data: each mode keeps one table that binds key texts to
// its own commands, and its loop asks the table instead of comparing keys.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace tnvx {

// The plain form of a binding: a key text and what it runs in the mode.
template <class Action>
struct KeyBinding {
  std::string key;
  Action action;
};

// The entry for `key` in a mode's table: any struct whose `key` compares with
// a key text. nullptr when the mode does not bind the key.
template <class Binding>
const Binding* FindBinding(std::span<const Binding> table, std::string_view key) {
  for (const Binding& b : table)
    if (b.key == key) return &b;
  return nullptr;
}

}  // namespace tnvx
