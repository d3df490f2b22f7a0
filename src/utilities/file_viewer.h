// The utilities program's file viewer: a framed window over a text file with
// scrolling both ways, a text search and position markers on its frame.
#pragma once

#include <string>

#include "console/console.h"
#include "files/limits.h"

namespace tnvx {

struct ViewerLayout {
  int width = 78;                                      // text columns W
  int height = 23;                                     // text rows R
  int colour = 11;                                     // 11 on a colour display, 2 otherwise
  bool strip = false;                                  // clear bit 7 and blank control characters
  int64_t line_limit = kUtilitiesLimits.viewer_lines;  // lines indexed, shown and searched
};

// Opens the window with its top-left frame corner at the cursor, shows
// `name` until Esc, and puts the screen under the window back. A file that
// cannot be opened closes the window at once, without a message.
void ViewFileWindow(Console& con, const std::string& name, const ViewerLayout& layout);

}  // namespace tnvx
