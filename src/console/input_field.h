// The one routine through which the main program takes typed input.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace tnvx {

inline constexpr int kInputAccepted = 0;
inline constexpr int kInputBack = 1;
inline constexpr int kInputCancelled = 2;

// Where a field sits and what it takes.
struct Field {
  int row = 1;
  int col = 1;
  int width = 1;
  bool digits_only = false;
  bool capitals = false;
  int attr = 112;
};

// How an input ended.
struct InputResult {
  // 0 accepted, 1 back (Shift-Tab, Up, Left in the first cell), 2 Esc.
  int code = kInputAccepted;
  // The function key that ended the input, by the name the screens know it
  // ("F1", "Shft-F6", "Ctrl-F1"); "" when none did.
  std::string_view key;
  // After a function key: the text as edited so far (the text argument is
  // then as it was at the call).
  std::string typed;
};

// Edits `text` in the field, the cursor in its first cell. A function key
// ends the input with its name in the result, the code 0 and the text as it
// was at the call. A text longer than the field returns 0 at once and draws
// nothing. Each typed character the field does not take (a letter in a
// digits-only field, a character the PC set lacks) rings the bell once.
InputResult InputField(Console& console, std::string& text, const Field& field);

// The name a key ends an input with (FunctionKeyName(ExtKey(scan::kShiftF6))
// is "Shft-F6"), "" for a key that does not end an input that way.
std::string_view FunctionKeyName(std::string_view key);

}  // namespace tnvx
