// The words for error numbers, and the boxes that report.
#pragma once

#include <span>
#include <string>

#include "console/layout.h"
#include "shell/app.h"

namespace tnvx {

std::string DosErrorMessage(int number);
// "Error 76 occurred": the number in its screen form between the words.
std::string ErrorLine(int number);

// Writes the error line at (row, col) and the words at (row + 1, col) in
// colour 11, and records the words in app.error_message.
void ShowDosError(App& app, int number, int row, int col);

// A window: the rectangle cleared in colour 13 and framed (style 1, colour
// 11); a title, when given, sits on the top border two columns in.
void DrawWindow(Screen& screen, int r1, int c1, int r2, int c2, std::string_view title = {});

// A message box that only reports: framed (style 1) without clearing its
// inside unless `clear_attr` is given, its lines written, the last one with
// the cursor hidden, then a wait for any key.
struct BoxSpec {
  int r1, c1, r2, c2;
  int frame_attr = kText;
  int clear_attr = -1;  // -1: inside not cleared
};
void ShowMessageBox(App& app, const BoxSpec& box, std::span<const ScreenText> lines);

}  // namespace tnvx
