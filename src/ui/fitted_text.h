// Texts that must stay inside their window: nothing a screen draws may pass
// the window's right frame or wrap onto the next row. A name or number longer
// than its room is shown cut; the whole value is still what the program uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace tnvx {

enum class Cut {
  kKeepEnd,    // the last characters (a path keeps its file name and extension)
  kMarkEnd,    // the first characters, the last one replaced by "~"
  kMarkStart,  // "~" and the last characters (a path that shows it was cut)
};

// `text` when it fits in `room` cells, else cut as `cut` says.
std::string FitText(std::string_view text, int room, Cut cut);
// The screen form of a number (" 12 "); when it does not fit, first its
// blanks go, then it ends in "~".
std::string FitNumber(int64_t n, int room);

// Prints `text` at (row, col), cut so that it ends at last_col at the latest.
void PrintFitted(Screen& screen, std::string_view text, int row, int col, int last_col, int attr,
                 Cut cut = Cut::kKeepEnd);
void PrintNumber(Screen& screen, int64_t n, int row, int col, int last_col, int attr);

}  // namespace tnvx
