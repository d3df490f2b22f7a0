// The words of a batch command line: options anywhere among the names,
// "--" before names that begin with "-", "-" alone for a standard stream.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tnvx::batch {

struct Option {
  std::string_view name;  // long name without "--", e.g. "types"
  char letter = 0;        // short form ("-o"), 0 for none
  bool takes_value = false;
};

struct Arguments {
  std::vector<std::string> names;             // everything that is not an option
  std::map<std::string, std::string> values;  // options with a value, by long name
  std::map<std::string, bool> flags;          // options without one

  bool Has(std::string_view option) const;
  std::optional<std::string> Value(std::string_view option) const;
};

// Reads `words` (after the command) by `options`. "--name VALUE",
// "--name=VALUE", "-x VALUE" and "-xVALUE" give a value; "--help" and "-h"
// are always known. False with `error` set for an unknown option, a missing
// value, or an option given twice.
bool ParseArguments(std::span<const std::string> words, std::span<const Option> options,
                    Arguments& out, std::string& error);

// "a,b,c" -> {"a", "b", "c"}; empty pieces kept.
std::vector<std::string> SplitList(std::string_view text);

}  // namespace tnvx::batch
