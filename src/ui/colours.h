// The attributes every screen of both programs uses, and the colour set.
//
// An attribute is background x 16 + foreground. Windows clear in kTitle,
// frame and write in kText, put titles and hot letters in kTitle and input
// fields in kField. The colour set is built once at start-up from the display
// kind and handed to whatever draws a pick list.
#pragma once

#include <array>

namespace tnvx {

inline constexpr int kText = 11;    // text and frames
inline constexpr int kTitle = 13;   // titles, hot letters, cleared window interiors
inline constexpr int kField = 112;  // input fields
inline constexpr int kErrorName = 12;
inline constexpr int kCount = 14;  // counts and highlights

// Entry 0 the display kind; 2 the pick list's frame and scroll bar, 3 its
// entries, 5 its highlight bar.
using ColourSet = std::array<int, 16>;

// Colour unless `force_monochrome` (/B) or the display kind is not one of
// the colour kinds 3, 5, 6, 7, 8, 9, 11.
ColourSet BuildColourSet(int display_kind, bool force_monochrome);

}  // namespace tnvx
