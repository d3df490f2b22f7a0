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
//
// The utilities program's boxes are double-framed and cast a shadow:
//
//   ShowMessageBoxOver(con, {4, 30, 6, 49, 112, 112, 2, true}, lines);  // rows 4-7 come back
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
  int frame_style = 1;        // 1 single line, 2 double line
  bool shadow = false;        // two columns right and one row below, in attribute 8
  // The last row the box covers, its shadow included.
  int LastRow() const { return shadow ? r2 + 1 : r2; }
};

// The shadow of a box over rows r1..r2, columns c1..c2: the two columns right
// of it from its second row down, and the row below it from its third column,
// painted in attribute 8 (the characters stay).
void PaintShadow(Screen& screen, int r1, int c1, int r2, int c2);

// Frame, shadow and lines; the cursor is hidden.
void DrawMessageBox(Screen& screen, const BoxLayout& box, std::span<const ScreenText> lines);
// DrawMessageBox, then a wait for any key. Nothing is put back.
void ShowMessageBox(Console& con, const BoxLayout& box, std::span<const ScreenText> lines);

// Rows of the screen saved on construction and put back on destruction (or
// at Restore, once; after Keep only at Restore). PutBack shows them again in
// between, for a screen drawn anew under a box that stays open.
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
  void PutBack() const;
  // The screen stays as it is when the object goes, unless Restore is called.
  void Keep() { keep_ = true; }

 private:
  Screen& screen_;
  int r1_, c1_, r2_, c2_;
  std::vector<uint16_t> saved_;
  bool restored_ = false;
  bool keep_ = false;
};

// A message box whose rows (every column, its shadow's too) come back when it
// goes out of scope.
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
