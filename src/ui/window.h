// Windows and message boxes on a Console.
//
// DrawWindow is the standard window of every screen. A message box that only
// reports is framed without clearing its inside (unless its layout says so),
// shows its lines with the cursor hidden and waits for a key:
//
//   ShowMessageBox(con, {10, 45, 15, 77}, lines);   // the caller redraws
//
// A box that must leave the screen as it found it saves the rows it covers
// and puts them back when it goes out of scope:
//
//   {
//     MessageBox box(con, {13, 10, 22, 71, kTitle, kTitle}, lines);
//     con.CompletionTune();
//     box.WaitForKey();
//   }  // rows 13-22 are back
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/layout.h"
#include "ui/colours.h"

namespace tnvx {

inline constexpr int kNoClear = -1;

// A window: rows r1..r2, columns c1..c2 cleared in colour 13 and framed
// (style 1, colour 11); a title, when given, sits on the top border two
// columns in.
void DrawWindow(Screen& screen, int r1, int c1, int r2, int c2, std::string_view title = {});

// Where a message box sits and how it is drawn.
struct BoxLayout {
  int r1, c1, r2, c2;
  int frame_attr = kText;
  int clear_attr = kNoClear;  // kNoClear: the inside is not cleared
};

// Frame (style 1) and lines; the cursor is hidden.
void DrawMessageBox(Screen& screen, const BoxLayout& box, std::span<const ScreenText> lines);
// DrawMessageBox, then a wait for any key. Nothing is put back.
void ShowMessageBox(Console& con, const BoxLayout& box, std::span<const ScreenText> lines);

// Rows of the screen saved on construction and put back on destruction (or
// at Restore, once; after Keep only at Restore).
class CoveredRows {
 public:
  // Rows r1..r2, every column.
  CoveredRows(Screen& screen, int r1, int r2);
  // Rows r1..r2, columns c1..c2.
  CoveredRows(Screen& screen, int r1, int c1, int r2, int c2);
  ~CoveredRows() {
    if (!keep_) Restore();
  }
  CoveredRows(const CoveredRows&) = delete;
  CoveredRows& operator=(const CoveredRows&) = delete;
  void Restore();
  // The screen stays as it is when the object goes, unless Restore is called.
  void Keep() { keep_ = true; }

 private:
  Screen& screen_;
  int r1_, c1_, r2_, c2_;
  std::vector<uint16_t> saved_;
  bool restored_ = false;
  bool keep_ = false;
};

// A message box whose rows (every column) come back when it goes out of scope.
class MessageBox {
 public:
  MessageBox(Console& con, const BoxLayout& box, std::span<const ScreenText> lines);
  void WaitForKey() { con_.GetKey(); }
  void WaitForEsc() { con_.WaitForEsc(); }

 private:
  Console& con_;
  CoveredRows rows_;
};

// MessageBox, a wait for any key, and the covered rows put back.
void ShowMessageBoxOver(Console& con, const BoxLayout& box, std::span<const ScreenText> lines);

inline constexpr std::string_view kPressAnyKey = "Press any key to continue ...";

}  // namespace tnvx
