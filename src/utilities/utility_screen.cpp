/*
 * Draws the fixed parts of the utilities screen and handles its status row, prompts and waiting
 * for a key. The help box takes its rows from HelpBoxRowsOn, which click handling uses too, so
 * both must agree on the layout. The status row is the console's last row, whatever the screen
 * height.
 */
#include "utilities/utility_screen.h"

#include <array>
#include <span>

#include "console/edit_field.h"
#include "console/keys.h"
#include "console/layout.h"
#include "files/cp437.h"
#include "files/text.h"
#include "ui/fitted_text.h"

namespace tnvx {
namespace {

constexpr char kStandIn = '?';
constexpr int kShortScreenRows = 24;
constexpr uint8_t kTeeLeft = 195, kTeeRight = 180, kLine = 196;

// The key lines of the help box, rows 9 to 23.
constexpr std::array<std::string_view, 15> kHelpKeys = {
    " F1       Edit Specification    ", " F2       Copy Marked Files     ",
    " F3       Move Marked Files     ", " Ctrl-F4  Delete Marked Files   ",
    " F6       Sort by File Name     ", " F7       Sort by Extension     ",
    " F8       Sort by File Size     ", " F9       Sort by File Date     ",
    " F10      Display File          ", " Alt-F10  Display, strip hi bit ",
    " Ent/Spc  Toggle Mark/Unmark    ", " Alt-M/C  Mark/Clear All        ",
    " Alt-F    Write File of Marked  ", " Alt-R    Run .EXE/.COM/.BAT    ",
    " Esc      Quit Utilities        ",
};

// Any type not listed, unknown ones included, gets the colours for screens without colour boxes.
bool ColourForBoxes(int monitor_type) {
  switch (monitor_type) {
    case 3:
    case 5:
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
      return true;
    default:
      return false;
  }
}

}  // namespace

UtilityColours ChooseUtilityColours(int monitor_type, bool force_monochrome) {
  UtilityColours c;
  c.list = BuildColourSet(monitor_type, force_monochrome);
  const bool boxes = ColourForBoxes(monitor_type);
  if (!boxes) c.box = 10;
  // Forcing monochrome on a colour monitor changes the list and the help box here, but leaves the
  // location box and the viewer at their defaults.
  if (force_monochrome || !boxes) {
    c.help_frame = 2;
    c.help_title = 10;
  }
  if (!boxes) c.viewer = 2;
  return c;
}

void DrawLocationBox(Console& con, const UtilityColours& colours, std::string_view location) {
  con.ClearRect(1, 1, 3, 80, colours.box);
  con.BoxFrame(1, 1, 3, 80, 1, colours.box);
  con.PrintAt("File Specification: ", 2, 3, colours.box);
  // A long location keeps its end: the pattern and the last directories.
  con.ClearRect(2, kLocationField, 2, 78, kField);
  PrintFitted(con, Utf8ToPc(location, kStandIn), 2, kLocationField, 78, kField);
}

// The 15 key lines run from row 9 to 23 on a taller screen and from 8 to 22 on 24 rows. The bottom
// frame follows, at row 24 or 23, which keeps the last row of a 24 or 25 row screen free for the
// status text.
HelpBoxRows HelpBoxRowsOn(int screen_rows) {
  if (screen_rows <= kShortScreenRows) return {23, 7, 8, 22};
  return {24, 8, 9, 23};
}

void DrawHelpBox(Console& con, const UtilityColours& colours) {
  const int frame = colours.help_frame, title = colours.help_title;
  const HelpBoxRows rows = HelpBoxRowsOn(con.Rows());
  con.ClearRect(kHelpTop, kHelpLeft, rows.bottom, kHelpRight, frame);
  con.BoxFrame(kHelpTop, kHelpLeft, rows.bottom, kHelpRight, 1, frame);
  const ScreenText titles[] = {
      {5, 52, title, "Tarnovelle DOS Utilities"},
      {6, 50, title, "One-screen file manager for"},
      {7, 50, title, "the searches you captured"},
  };
  // The shorter box has one line under the title.
  const ScreenText short_titles[] = {
      {5, 52, title, "Tarnovelle DOS Utilities"},
      {6, 52, title, "One-screen file manager"},
  };
  // The third title stands on row 7, where the shorter box has its separator: 7 < 8 picks the
  // short titles, while 8 < 8 keeps the full ones.
  const bool short_box = rows.separator < titles[2].row + 1;
  DrawTexts(con, short_box ? std::span<const ScreenText>(short_titles) : titles);
  // Drawn after the frame, so the tees replace its plain side pieces on this row.
  con.Put(rows.separator, kHelpLeft, kTeeLeft, frame);
  for (int c = kHelpLeft + 1; c < kHelpRight; ++c) con.Put(rows.separator, c, kLine, frame);
  con.Put(rows.separator, kHelpRight, kTeeRight, frame);
  for (size_t i = 0; i < kHelpKeys.size(); ++i)
    con.PrintAt(kHelpKeys[i], rows.first_key + static_cast<int>(i), kHelpLeft + 1, frame);
}

// Reaches down to the last row, so it also wipes the left part of the status text; write a new
// status after this call.
void ClearListArea(Console& con) {
  con.ClearRect(kProgressRow, 1, con.Rows(), kListAreaLastColumn, kUtilListArea);
}

void ShowOnRowFour(Console& con, std::string_view text, int attr) {
  con.PrintAt(PadRight(text, con.Cols()), kProgressRow, 1, attr);
}

// Padded to the full width so that nothing of a longer earlier message stays behind; an empty text
// clears the row.
void StatusMessage(Console& con, std::string_view text, int attr) {
  con.PrintAt(PadRight(text, con.Cols()), con.Rows(), 1, attr);
}

// Throws away waiting mouse and resize events as well as keys.
void FlushInput(Console& con) {
  while (con.PollEvent(0)) {
  }
}

std::string StatusAndWait(Console& con, std::string_view text, int attr, bool flush) {
  // Flushed before the message appears, so a key typed earlier cannot answer it.
  if (flush) FlushInput(con);
  StatusMessage(con, text, attr);
  return con.GetKey();
}

void ScrollUp(Console& con, int r1, int c1, int r2, int c2, int attr) {
  // The rows are saved before any is written back, so the overlap does no harm. For rows 5 to 10,
  // rows 6 to 10 move to 5 to 9 and row 10 is cleared; a region of one row is only cleared.
  if (r2 > r1) con.RestoreRect(r1, c1, r2 - 1, c2, con.SaveRect(r1 + 1, c1, r2, c2));
  con.ClearRect(r2, c1, r2, c2, attr);
}

// The caller places the cursor first, since the label starts there. Esc and a blank field both
// return "", so callers cannot tell them apart.
std::string PromptField(Console& con, std::string_view label, int width, std::string_view text) {
  const int row = con.cursor.row, col = con.cursor.col;
  con.PrintAt(std::string(label) + " ", row, col, kKeepAttr);
  std::string field = PadRight(text, width);
  // One blank follows the label: "File Specification:" has 19 characters, so from column 3 the
  // field starts at 23.
  const int start = col + static_cast<int>(label.size()) + 1;
  const EditResult result = EditField(con, field, {row, start, kField, kField});
  if (result.code == kEditEsc) return {};
  return TrimBlanksNuls(field);
}

}  // namespace tnvx
