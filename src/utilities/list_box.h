// The list box of the utilities program: the pick list run one turn at a
// time, so the program can act on every key between turns, with the mouse.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/events.h"

namespace tnvx {

// The mode of a turn, in and out.
inline constexpr int kListOpen = 1;    // a new list: geometry, save the area, draw all
inline constexpr int kListRedraw = 2;  // the entries changed: rewrite the visible ones
inline constexpr int kListGoOn = 3;    // poll only
inline constexpr int kListClosed = 4;  // after Enter or Esc; treated as kListOpen

struct ListBoxColours {
  int frame = 11;  // frame and scroll bar
  int entry = 11;
  int bar = 113;  // highlight
};

// What one turn hands back: the key read ("" when none; Enter, Space and Esc
// as one character, other keys as NUL and a scan code), or a left press
// outside the box, which is the caller's to act on.
struct ListBoxAnswer {
  std::string key;
  std::optional<MouseEvent> outside;
};

class ListBox {
 public:
  // One turn with the top-left corner at the cursor: opens or redraws as
  // `mode` says, then waits for one key or mouse event and acts on it.
  // `selection` is the current entry (out of range: entry 1); `mode` comes
  // back as kListClosed after Enter or Esc, else kListGoOn.
  ListBoxAnswer Turn(Console& con, const std::vector<std::string>& items, int& selection, int width,
                     int depth_limit, int& mode, const ListBoxColours& colours);
};

}  // namespace tnvx
