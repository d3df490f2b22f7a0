// A framed vertical list with a shadow and a highlight bar: the file lists
// of the function keys, and the utilities program's list box.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/console.h"
#include "ui/colours.h"

namespace tnvx {

// Opens the list with its top-left corner at the cursor and runs it until
// Enter or Esc.
//
// items: elements 1..size()-1 (element 0 is not shown); trailing empty
//   elements are left out; an element that is exactly "-" becomes a line of
//   character 196 (in items) and is skipped by Up and Down. An element
//   longer than `width` is shown cut, ending in "~"; items keeps it whole.
// selection: highlighted on entry (0 or past the last entry means 1), chosen
//   on return.
// depth_limit: the last screen row entries may use is one above it; 0 or
//   more than the screen's rows less 1 means the screen's rows less 1.
// key_out: "\r" or "\x1b", the key that ended the choice.
// mode: 0 (draw, choose, restore, return) is the only mode.
// colours: entry 2 frame and scroll bar, entry 3 entries, entry 5 highlight.
//
// The screen under the list (shadow included) is put back before it
// returns, and the cursor is made visible.
void PickList(Console& con, std::vector<std::string>& items, int& selection, int width,
              int depth_limit, std::string& key_out, int mode, const ColourSet& colours);

// How the list shows an element in `width` cells: longer names end in "~".
std::string ListedName(const std::string& name, int width);

}  // namespace tnvx
