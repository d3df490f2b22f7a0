// The one routine through which the main program takes typed input.
#pragma once

#include <string>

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

// Edits `text` in the field, the cursor in its first cell. Returns the exit
// code: 0 accepted, 1 back (Shift-Tab, Up, Left in the first cell), 2 Esc.
// A function key ends the input with its name in console.key_name (see
// FieldKeyName in key_table.h) and the text as it was at the call; `typed`,
// when given, then receives the text as edited so far. A text
// longer than the field returns 0 at once and draws nothing. Each typed
// character the field does not take (a letter in a digits-only field, a
// character the PC set lacks) rings the bell once.
int InputField(Console& console, std::string& text, const Field& field,
               std::string* typed = nullptr);

}  // namespace tnvx
