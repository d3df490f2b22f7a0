/*
 * Turns an entry number into its listed name or its full path.
 */
#include "utilities/utility_state.h"

namespace tnvx {

std::string NameField(const UtilityState& state, int number) {
  return state.list.Items()[static_cast<size_t>(number)].substr(0, kShownNameCells);
}

// No separator is added because `path` already ends in "/".
std::string FullName(const UtilityState& state, int number) {
  return state.path + state.list.Entry(number).name;
}

}  // namespace tnvx
