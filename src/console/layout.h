// Screen layouts as data: a table of texts at rows and columns.
#pragma once

#include <span>
#include <string_view>

#include "console/screen.h"

namespace tnvx {

struct ScreenText {
  int row;
  int col;
  int attr;
  std::string_view text;
};

inline void DrawTexts(Screen& screen, std::span<const ScreenText> texts) {
  for (const ScreenText& t : texts) screen.PrintAt(t.text, t.row, t.col, t.attr);
}

}  // namespace tnvx
