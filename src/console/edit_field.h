// The single-line field editor of the viewers' search fields and of every
// prompt of the utilities program. Unlike InputField it works on a fixed
// field (the text's length is the field's width) and hands every key it does
// not edit with back to the caller as an exit code.
#pragma once

#include <initializer_list>
#include <string>

#include "console/console.h"

namespace tnvx {

// Exit codes: the character code of the key that ended the edit (a character
// typed into the last cell, Enter 13, Esc 27, Tab 9, Backspace in the first
// cell 8, any other control character), or the negated scan code of an
// extended key (Left in the first cell -75, Right in the last cell -77, F1
// -59 ...).
inline constexpr int kEditEnter = 13;
inline constexpr int kEditEsc = 27;

struct EditResult {
  int code = 0;
  int length = 0;  // the text without trailing blanks
};

// Where the field sits and how it is drawn.
struct EditLayout {
  int row = 1;
  int col = 1;
  int attr = 112;      // while editing
  int end_attr = 112;  // painted over the field when the edit ends
};

// Edits `text` in place in the cells from (row, col); every cell of the field
// is part of the text. Insert mode is on at the start when the cursor's shape
// at the call spans 5 or more scan lines. At the end the field is painted in
// the end attribute and the cursor is given back as it was at the call. An
// empty text returns at once with code 0. A typed character the PC set lacks
// is not taken and rings the bell.
EditResult EditField(Console& console, std::string& text, const EditLayout& layout);

// Calls EditField again, with the text as it came back, until one of `codes`
// ends it (by default Enter or Esc).
EditResult EditFieldUntil(Console& console, std::string& text, const EditLayout& layout,
                          std::initializer_list<int> codes = {kEditEnter, kEditEsc});

}  // namespace tnvx
