/*
 * Tests file names and tells the user why one is refused. A name that passes leaves the screen
 * untouched and gives false; a refused one gives true after the message has waited for a key.
 * Missing and empty files are reported through ShowNameMessage, straight into the operation's
 * window, while the other refusals use framed boxes.
 */
#include "shell/name_checks.h"

#include <array>
#include <string>

#include "console/layout.h"
#include "files/files.h"
#include "files/text.h"
#include "shell/file_names.h"
#include "ui/field_names.h"
#include "ui/fitted_text.h"
#include "ui/window.h"

namespace tnvx {
namespace {

constexpr int kCol = 45;
constexpr int kLastCol = 79;  // inside the window's right frame

}  // namespace

void ShowNameMessage(App& app, std::string_view name, std::string_view rest,
                     std::string_view second, const NameMessageRows& rows, std::string_view third) {
  Console& con = app.con;
  // The name is cut so that it and the rest of its line stay inside the window.
  const int room = kLastCol - kCol + 1 - static_cast<int>(rest.size());
  // The line holds 35 characters, columns 45 to 79. Both callers here pass a rest of 22, which
  // leaves 13 for the name; a rest near 35 would leave it no room.
  const std::string shown = FitText(name, room, Cut::kKeepEnd);
  con.PrintAt(shown, rows.row, kCol, kErrorName);
  con.PrintAt(rest, rows.row, kCol + static_cast<int>(shown.size()), kText);
  con.PrintAt(second, rows.row + 1, kCol, kText);
  con.PrintAt(third, rows.row + 2, kCol, kText);
  con.PrintAt(rows.press, rows.press_row, kCol, kText);
  con.ShowCursor(false);
  con.GetKey();
}

bool RefuseWildcards(App& app, std::string_view name, int top_row) {
  if (!HasWildcards(name)) return false;
  ShowWildcardBox(app, top_row, kCol, 77);
  return true;
}

// The first line is 28 characters from left_col + 2, so right_col must be at least left_col + 30
// to keep it off the frame. Columns 45 and 77 leave two to spare.
void ShowWildcardBox(App& app, int top_row, int left_col, int right_col) {
  const int col = left_col + 2;
  const std::array lines = {
      ScreenText{top_row + 1, col, kText, "The wildcards * and ? do not"},
      ScreenText{top_row + 2, col, kText, "work here."},
      ScreenText{top_row + 4, col, kText, kPressAnyKey},
  };
  ShowMessageBox(app.con, BoxLayout{top_row, left_col, top_row + 5, right_col}, lines);
}

bool RefuseOwnExtension(App& app, std::string_view name, std::string_view extension) {
  if (!NameHoldsExtension(name, extension)) return false;
  // extension is ".PRO", ".BRK" or ".FMT"; the lines name it.
  const std::string line2 = "a " + std::string(extension) + " extension.  Tarnovelle";
  // With a four-character extension this line and line2 are 29 characters, columns 47 to 75, and
  // the right frame is on 77. Both are named strings so that their characters live until the box
  // is done.
  const std::string line4 = "input file name plus " + std::string(extension) + " for";
  const std::array lines = {
      ScreenText{11, 47, kText, "The input file must not have"},
      ScreenText{12, 47, kText, line2},
      ScreenText{13, 47, kText, "automatically uses the base"},
      ScreenText{14, 47, kText, line4},
      ScreenText{15, 47, kText, "the output file.  The files"},
      ScreenText{16, 47, kText, "would have the same name."},
      ScreenText{18, 47, kText, kPressAnyKey},
  };
  ShowMessageBox(app.con, BoxLayout{10, 45, 19, 77}, lines);
  return true;
}

bool RefuseOutputOverInput(App& app, std::string_view input, std::string_view output, int r1,
                           int c1) {
  if (!SameFile(FileSystemName(input), FileSystemName(output))) return false;
  const int c2 = c1 + 34;
  const int col = c1 + 3;
  constexpr int kLabel = 5;  // "Out: "
  // This comes to 26 whatever c1 is. With c1 = 45 the names start at column 53 and may run to 78,
  // just inside the frame on 79.
  const int room = c2 - 1 - (col + kLabel) + 1;
  const std::string in = FitText(DisplayPath(input), room, Cut::kMarkStart);
  const std::string out = FitText(DisplayPath(output), room, Cut::kMarkStart);
  const std::array lines = {
      ScreenText{r1 + 1, col, kText, "The output is the input file:"},
      ScreenText{r1 + 2, col, kText, "In:"},
      ScreenText{r1 + 2, col + kLabel, kErrorName, in},
      ScreenText{r1 + 3, col, kText, "Out:"},
      ScreenText{r1 + 3, col + kLabel, kErrorName, out},
      ScreenText{r1 + 4, col, kText, kPressAnyKey},
  };
  ShowMessageBoxOver(app.con, BoxLayout{r1, c1, r1 + 5, c2, kTitle, kText}, lines);
  return true;
}

bool RefuseMissingFile(App& app, std::string_view name, const NameMessageRows& rows) {
  if (InputPresent(name)) return false;
  ShowNameMessage(app, LastChars(DisplayName(name), 12), " does not exist in the",
                  "current or specified subdirectory", rows);
  app.con.ClearRect(rows.row, kCol, rows.row + 2, kLastCol, kText);
  return true;
}

bool RefuseEmptyFile(App& app, std::string_view name, std::string_view verb,
                     const NameMessageRows& rows) {
  // Only a size of exactly 0 refuses; any other result, whatever it means, lets the name pass.
  if (SizeOfFile(FileSystemName(name)) != 0) return false;
  ShowEmptyFileMessage(app, name, verb, rows);
  return true;
}

void ShowEmptyFileMessage(App& app, std::string_view name, std::string_view verb,
                          const NameMessageRows& rows) {
  // The second line has room for a verb of up to 20 characters: 35 less the 15 of the fixed words
  // and the full stop.
  ShowNameMessage(app, ToUpper(name), " is a zero-length file",
                  "and cannot be " + std::string(verb) + ".", rows);
}

}  // namespace tnvx
