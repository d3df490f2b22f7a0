/*
 * Turns error numbers into words and draws the windows and boxes that carry messages. ShowDosError
 * only writes its two lines and leaves the words in app.error_message; waiting for a key is the
 * part of ShowMessageBox.
 */
#include "shell/messages.h"

#include <array>
#include <utility>

#include "console/text.h"

namespace tnvx {
namespace {

// The 19 has to match the entries: one more entry would not compile, and one fewer would leave a
// {0, nullptr} pair that breaks the lookup of number 0.
constexpr std::array<std::pair<int, const char*>, 19> kMessages = {{
    {25, "Disk write error"},         {52, "Invalid file handle"},
    {53, "File not found"},           {57, "Disk not formatted"},
    {58, "File/path already exists"}, {61, "Disk is full"},
    {62, "Input past end of file"},   {64, "Bad file name"},
    {67, "Directory is full"},        {68, "Device unavailable"},
    {70, "Permission denied"},        {71, "Disk not ready"},
    {72, "Disk media error"},         {75, "Access denied"},
    {76, "Path not found"},           {77, "Invalid drive spec"},
    {78, "Too many handles"},         {82, "Invalid parameter"},
    {83, "Buffer too small"},
}};

}  // namespace

std::string DosErrorMessage(int number) {
  for (const auto& [n, words] : kMessages)
    if (n == number) return words;
  return "Non-described error";
}

std::string ErrorLine(int number) {
  // NumberText brings the blanks around the number, so none are added here.
  return "Error" + NumberText(number) + "occurred";
}

void ShowDosError(App& app, int number, int row, int col) {
  app.error_message = DosErrorMessage(number);
  app.con.PrintAt(ErrorLine(number), row, col, kText);
  app.con.PrintAt(app.error_message, row + 1, col, kText);
}

void DrawWindow(Screen& screen, int r1, int c1, int r2, int c2, std::string_view title) {
  screen.ClearRect(r1, c1, r2, c2, kTitle);
  screen.BoxFrame(r1, c1, r2, c2, 1, kText);
  // Written last, since it replaces part of the top border.
  if (!title.empty()) screen.PrintAt(title, r1, c1 + 2, kTitle);
}

void ShowMessageBox(App& app, const BoxSpec& box, std::span<const ScreenText> lines) {
  Console& con = app.con;
  // Any value from 0 up counts as a colour to clear with. Clearing comes before the frame, which
  // it would otherwise wipe.
  if (box.clear_attr >= 0) con.ClearRect(box.r1, box.c1, box.r2, box.c2, box.clear_attr);
  con.FrameOnPage(box.r1, box.c1, box.r2, box.c2, 1, box.frame_attr);
  DrawTexts(con, lines);
  con.ShowCursor(false);
  con.GetKey();
}

}  // namespace tnvx
