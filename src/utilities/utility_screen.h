// The utilities program's screen: the location box (titled "File
// Specification:", where the directory and pattern to list are typed), the help box, the
// list area, row 4 and the status row, the colours they use, and the
// prompt field every question of the program is typed into.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "ui/colours.h"

namespace tnvx {

// Attributes by name, besides those of ui/colours.h (kErrorName is the
// colour of warnings on the status row).
inline constexpr int kUtilListArea = 7;
inline constexpr int kUtilRowFourBlank = 2;

// Where things are.
inline constexpr int kProgressRow = 4;  // also the list box's top frame row
inline constexpr int kListLastColumn = 44;
inline constexpr int kListAreaLastColumn = 46;  // with the list box's shadow
inline constexpr int kHelpTop = 4, kHelpLeft = 47, kHelpRight = 80;
inline constexpr int kLocationField = 23;  // first column of the location

// The help box's rows: 4-24, the key lines on rows 9-23. A screen of 24 rows
// (an 80x24 terminal) has it one row shorter, rows 4-23, with its two
// further title lines merged into one and the key lines on rows 8-22.
struct HelpBoxRows {
  int bottom;
  int separator;
  int first_key;  // the first of the 15 key lines
  int last_key;
};
HelpBoxRows HelpBoxRowsOn(int screen_rows);

struct UtilityColours {
  ColourSet list{};     // the list box's, as for every pick list
  int box = 11;         // the location box
  int help_frame = 11;  // the help box's frame and key lines
  int help_title = 13;  // its three title lines
  int viewer = 11;      // the file display
};

// The colours for a display kind; /B forces the monochrome list and help box.
UtilityColours ChooseUtilityColours(int monitor_type, bool force_monochrome);

// Rows 1-3: the framed box with "File Specification: " and the
// location in its field (cut to the field, shown through the PC set).
void DrawLocationBox(Console& con, const UtilityColours& colours, std::string_view location);
// Rows 4-24 (HelpBoxRowsOn), columns 47-80: the titles and the key lines.
void DrawHelpBox(Console& con, const UtilityColours& colours);
// Rows 4 to the last row, columns 1-46, cleared with attribute 7.
void ClearListArea(Console& con);
// A text on row 4, over the list box, cut to the screen's width.
void ShowOnRowFour(Console& con, std::string_view text, int attr = kText);

// The status row: the text padded or cut to 80 cells over the whole last
// row; the cursor is not moved.
void StatusMessage(Console& con, std::string_view text, int attr);
// Drops every key and mouse event that waits.
void FlushInput(Console& con);
// A status message, then a wait for any key; with `flush`, what waits is
// dropped first, so a key typed ahead cannot answer.
std::string StatusAndWait(Console& con, std::string_view text, int attr, bool flush = false);

// Moves the rectangle's rows up by one; the last row becomes blanks in `attr`.
void ScrollUp(Console& con, int r1, int c1, int r2, int c2, int attr);

// At the cursor: the label and one blank in the colours on screen, then the
// text padded or cut to `width` and edited once with EditField in attribute
// 112. Esc gives an empty text; any other ending key the text with blanks
// trimmed at both ends.
std::string PromptField(Console& con, std::string_view label, int width, std::string_view text);

}  // namespace tnvx
