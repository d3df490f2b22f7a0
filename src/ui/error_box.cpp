#include "ui/error_box.h"

#include <array>
#include <utility>

#include "console/text.h"
#include "ui/fitted_text.h"
#include "ui/window.h"

namespace tnvx {
namespace {

constexpr std::array<std::pair<int, const char*>, 20> kMessages = {{
    {8, "Line too long for memory"},
    {25, "Disk write error"},
    {52, "Invalid file handle"},
    {53, "File not found"},
    {57, "Disk not formatted"},
    {58, "File/path already exists"},
    {61, "Disk is full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Directory is full"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk media error"},
    {75, "Access denied"},
    {76, "Path not found"},
    {77, "Invalid drive spec"},
    {78, "Too many handles"},
    {82, "Invalid parameter"},
    {83, "Buffer too small"},
}};

constexpr int kBoxWidth = 34;  // c2 - c1

}  // namespace

std::string DosErrorMessage(int number) {
  for (const auto& [n, words] : kMessages)
    if (n == number) return words;
  return "Non-described error";
}

void PrintErrorLines(Screen& screen, int number, int row, int col) {
  screen.PrintAt(ErrorLine(number), row, col, kText);
  screen.PrintAt(DosErrorMessage(number), row + 1, col, kText);
}

void ShowErrorBox(Console& con, int number, int r1, int c1, std::string_view file_name) {
  const bool named = !file_name.empty();
  const int r2 = r1 + (named ? 5 : 4);
  const int c2 = c1 + kBoxWidth;
  CoveredRows covered(con, r1, r2);
  con.ClearRect(r1, c1, r2, c2, kText);
  PrintErrorLines(con, number, r1 + 1, c1 + 3);
  if (named) PrintFitted(con, file_name, r1 + 3, c1 + 3, c2 - 1, kErrorName, Cut::kKeepEnd);
  const std::array lines = {ScreenText{r2 - 1, c1 + 3, kText, kPressAnyKey}};
  ShowMessageBox(con, BoxLayout{r1, c1, r2, c2, kTitle}, lines);
}

}  // namespace tnvx
