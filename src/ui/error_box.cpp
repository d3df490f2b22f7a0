#include "ui/error_box.h"

#include <array>

#include "files/errors.h"
#include "files/text.h"
#include "ui/fitted_text.h"
#include "ui/window.h"

namespace tnvx {
namespace {

constexpr int kBoxWidth = 34;  // c2 - c1

}  // namespace

void PrintErrorLines(Screen& screen, int number, int row, int col) {
  screen.PrintAt(ErrorLine(number), row, col, kText);
  screen.PrintAt(ErrorWords(number), row + 1, col, kText);
}

void ShowErrorBox(Console& con, int number, int r1, int c1, std::string_view file_name,
                  BoxName place) {
  const bool own_row = !file_name.empty() && place == BoxName::kOwnRow;
  const int r2 = r1 + (own_row ? 5 : 4);
  const int c2 = c1 + kBoxWidth;
  CoveredRows covered(con, r1, r2);
  con.ClearRect(r1, c1, r2, c2, kText);
  PrintErrorLines(con, FailureNumber(number), r1 + 1, c1 + 3);
  if (own_row) PrintFitted(con, file_name, r1 + 3, c1 + 3, c2 - 1, kErrorName, Cut::kKeepEnd);
  const std::array lines = {ScreenText{r2 - 1, c1 + 3, kText, kPressAnyKey}};
  DrawMessageBox(con, BoxLayout{r1, c1, r2, c2, kTitle}, lines);
  if (!file_name.empty() && !own_row) {
    // " NAME " from two columns in, leaving the frame's last two cells.
    const std::string shown = FitText(file_name, c2 - c1 - 6, Cut::kMarkStart);
    con.PrintAt(" " + shown + " ", r1, c1 + 2, kErrorName);
  }
  con.GetKey();
}

}  // namespace tnvx
