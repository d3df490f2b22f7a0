/*
 * Sorts command-line words into names, flags and values by a table of options the caller supplies.
 * ParseArguments stores each option under its long name, so Has and Value find it whichever form
 * was typed. It stops at the first bad word with a message, and out keeps what was read before it.
 */
#include "batch/arguments.h"

namespace tnvx::batch {
namespace {

constexpr OptionSpec kHelp{"help", 'h', false};

const OptionSpec* FindLong(std::span<const OptionSpec> specs, std::string_view name) {
  // Help is tried first, so it is found without being in specs and wins over an entry of the same
  // name.
  if (name == kHelp.name) return &kHelp;
  for (const OptionSpec& s : specs)
    if (s.name == name) return &s;
  return nullptr;
}

const OptionSpec* FindLetter(std::span<const OptionSpec> specs, char letter) {
  if (letter == kHelp.letter) return &kHelp;
  for (const OptionSpec& s : specs)
    if (s.letter != 0 && s.letter == letter) return &s;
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

bool ParseArguments(std::span<const std::string> words, std::span<const OptionSpec> specs,
                    Arguments& out, std::string& error) {
  bool names_only = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is too short to be an option and counts as a name.
    if (names_only || word.size() < 2 || word[0] != '-') {
      out.names.push_back(word);
      continue;
    }
    if (word == "--") {
      names_only = true;
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::optional<std::string> value;
    std::string shown;
    if (word[1] == '-') {
      const size_t eq = word.find('=');
      // For "--out=x" eq is 5, so the name is the 3 characters from 2; without "=" it is the rest.
      const std::string name = word.substr(2, eq == std::string::npos ? eq : eq - 2);
      spec = FindLong(specs, name);
      shown = "--" + name;
      if (eq != std::string::npos) value = word.substr(eq + 1);
    } else {
      spec = FindLetter(specs, word[1]);
      shown = word.substr(0, 2);
      // Letters do not combine: "-ab" is option a with the value "b".
      if (word.size() > 2) value = word.substr(2);
    }
    if (spec == nullptr) {
      error = "unknown option " + shown;
      return false;
    }
    const std::string key(spec->name);
    if (out.Has(key)) {
      error = shown + " is given twice";
      return false;
    }
    if (!spec->takes_value) {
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
      // The next word is taken as it stands, even with a leading "-", and the step keeps it from
      // being parsed again.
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
    // Empty pieces are kept: "a,,b" gives three, and empty text gives one.
    pieces.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace tnvx::batch
