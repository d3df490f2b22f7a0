/*
 * Cuts texts and numbers to a number of cells and prints them; the last column is inclusive, so
 * columns 71 to 79 give a room of 9.
 */
#include "ui/fitted_text.h"

#include "files/text.h"

namespace tnvx {

std::string FitText(std::string_view text, int room, Cut cut) {
  if (room <= 0) return {};
  const auto n = static_cast<size_t>(room);
  if (text.size() <= n) return std::string(text);
  if (cut == Cut::kKeepEnd) return std::string(text.substr(text.size() - n));
  // The mark takes one of the cells: "ABCDEFGH" in a room of 5 becomes "~EFGH".
  if (cut == Cut::kMarkStart) return "~" + std::string(text.substr(text.size() - n + 1));
  return CutWithMark(text, room);
}

std::string FitNumber(int64_t n, int room) {
  std::string text = NumberText(n);
  // " 12 " becomes "12 " in three cells and "12" in two.
  if (static_cast<int>(text.size()) > room && text.front() == ' ') text.erase(0, 1);
  if (static_cast<int>(text.size()) > room) text.pop_back();  // the trailing blank
  return FitText(text, room, Cut::kMarkEnd);
}

void PrintFitted(Screen& screen, std::string_view text, int row, int col, int last_col, int attr,
                 Cut cut) {
  screen.PrintAt(FitText(text, last_col - col + 1, cut), row, col, attr);
}

void PrintNumber(Screen& screen, int64_t n, int row, int col, int last_col, int attr) {
  screen.PrintAt(FitNumber(n, last_col - col + 1), row, col, attr);
}

}  // namespace tnvx
