/*
 * Lays out the boxes that report on a file. The height follows from what the box has to say, a box
 * reaching too low is moved up, and its lines are then filled in from the top down. ShowErrorBox
 * turns a number into two lines and hands them to ShowFileBox, which draws through a MessageBox,
 * so the covered rows come back when the function returns.
 */
#include "ui/error_box.h"

#include <algorithm>
#include <string>
#include <vector>

#include "files/errors.h"
#include "files/text.h"
#include "ui/fitted_text.h"
#include "ui/window.h"

namespace tnvx {
namespace {

constexpr int kBoxWidth = 34;  // c2 - c1
// Boxes stay above the frame's separator (row 23), which an 80x24 terminal
// leaves out.
constexpr int kLastBoxRow = 22;

}  // namespace

void PrintErrorLines(Screen& screen, int number, int row, int col) {
  screen.PrintAt(ErrorLine(number), row, col, kText);
  screen.PrintAt(ErrorWords(number), row + 1, col, kText);
}

void ShowFileBox(Console& con, std::string_view first, std::string_view second, int r1, int c1,
                 std::string_view file_name, BoxName place, Written written) {
  const bool own_row = !file_name.empty() && place == BoxName::kOwnRow;
  const int notes =
      written == Written::kFolderNotSynced ? static_cast<int>(std::size(kWrittenNotSynced)) : 0;
  const int rows = 5 + (own_row ? 1 : 0) + notes;
  // With a name row and the three note lines the box has 9 rows: asked for at row 16 it would end
  // at 24, so it starts at 14 and ends at 22.
  if (r1 + rows - 1 > kLastBoxRow) r1 = std::max(1, kLastBoxRow - rows + 1);
  const int r2 = r1 + rows - 1;
  const int c2 = c1 + kBoxWidth;
  const int text_col = c1 + 3;

  std::vector<ScreenText> lines = {{r1 + 1, text_col, kText, first},
                                   {r1 + 2, text_col, kText, second}};
  int row = r1 + 3;
  std::string name_line;
  if (own_row) {
    name_line = FitText(file_name, c2 - text_col, Cut::kKeepEnd);
    lines.push_back({row++, text_col, kErrorName, name_line});
  }
  for (int i = 0; i < notes; ++i) lines.push_back({row++, text_col, kText, kWrittenNotSynced[i]});
  lines.push_back({r2 - 1, text_col, kText, kPressAnyKey});

  MessageBox box(con, BoxLayout{r1, c1, r2, c2, kTitle, kText}, lines);
  // The name lies over the top border, so it is printed after the box's constructor has drawn the
  // frame.
  if (!file_name.empty() && !own_row) {
    // " NAME " from two columns in, leaving the frame's last two cells.
    const std::string shown = FitText(file_name, c2 - c1 - 6, Cut::kMarkStart);
    con.PrintAt(" " + shown + " ", r1, c1 + 2, kErrorName);
  }
  box.WaitForKey();
}

void ShowErrorBox(Console& con, int number, int r1, int c1, std::string_view file_name,
                  BoxName place, Written written) {
  const int shown = FailureNumber(number);
  ShowFileBox(con, ErrorLine(shown), ErrorWords(shown), r1, c1, file_name, place, written);
}

}  // namespace tnvx
