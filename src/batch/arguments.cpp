/*
 * Sorts command words into names, valued options and flags, checked against the caller's option
 * list. ParseArguments finds each option by long name or letter and stores it under its long name,
 * so both forms share one entry and Has catches a repeat across them. It stops at the first error,
 * and whatever it stored before that stays in out.
 */
#include "batch/arguments.h"

namespace tnvx::batch {
namespace {

constexpr Option kHelp{"help", 'h', false};

const Option* FindLong(std::span<const Option> options, std::string_view name) {
  if (name == kHelp.name) return &kHelp;
  for (const Option& o : options)
    if (o.name == name) return &o;
  return nullptr;
}

const Option* FindLetter(std::span<const Option> options, char letter) {
  if (letter == kHelp.letter) return &kHelp;
  for (const Option& o : options)
    if (o.letter != 0 && o.letter == letter) return &o;
  return nullptr;
}

}  // namespace

bool Arguments::Has(std::string_view option) const {
  const std::string key(option);
  return flags.contains(key) || values.contains(key);
}

std::optional<std::string> Arguments::Value(std::string_view option) const {
  const auto it = values.find(std::string(option));
  if (it == values.end()) return std::nullopt;
  return it->second;
}

bool ParseArguments(std::span<const std::string> words, std::span<const Option> options,
                    Arguments& out, std::string& error) {
  bool names_only = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is too short to be an option and becomes a name; after "--", every word does,
    // even a second "--".
    if (names_only || word.size() < 2 || word[0] != '-') {
      out.names.push_back(word);
      continue;
    }
    if (word == "--") {
      names_only = true;
      continue;
    }
    const Option* option = nullptr;
    std::optional<std::string> value;
    std::string shown;
    if (word[1] == '-') {
      const size_t eq = word.find('=');
      // For "--types=a", eq is 7 and the count of 5 gives "types"; without "=", npos takes the
      // rest of the word.
      const std::string name = word.substr(2, eq == std::string::npos ? eq : eq - 2);
      option = FindLong(options, name);
      shown = "--" + name;
      if (eq != std::string::npos) value = word.substr(eq + 1);
    } else {
      option = FindLetter(options, word[1]);
      shown = word.substr(0, 2);
      if (word.size() > 2) value = word.substr(2);
    }
    if (option == nullptr) {
      error = "unknown option " + shown;
      return false;
    }
    const std::string key(option->name);
    if (out.Has(key)) {
      error = shown + " is given twice";
      return false;
    }
    if (!option->takes_value) {
      if (value) {
        error = shown + " takes no value";
        return false;
      }
      out.flags[key] = true;
      continue;
    }
    if (!value) {
      if (i + 1 >= words.size()) {
        error = shown + " needs a value";
        return false;
      }
      // The next word is taken even if it begins with "-", and ++i keeps the loop from reading it
      // again.
      value = words[++i];
    }
    out.values[key] = *value;
  }
  return true;
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> pieces;
  for (;;) {
    const size_t comma = text.find(',');
    pieces.emplace_back(text.substr(0, comma));
    // The last piece has no comma after it, so "a," gives "a" and "", and an empty text gives one
    // empty piece.
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace tnvx::batch
