// What the two line editors share (InputField, EditField): the field's cells
// on the screen, their redraw, the fixed-length insert and delete, and the
// cursor shape that shows the mode. Each editor keeps its own key rules and
// its own shapes.
#pragma once

#include <string>

#include "console/screen.h"

namespace tnvx {

// First and last scan line of the cursor.
struct CursorShape {
  int start;
  int end;
};

// The shapes that show overwrite and insert mode.
struct ModeShapes {
  CursorShape overwrite;
  CursorShape insert;
};

// The cells of a one-line field at (row, col): `cells` is the field's text,
// one character a cell, as long as the field. Positions count from 0.
class FieldLine {
 public:
  FieldLine(Screen& screen, int row, int col, int attr, std::string& cells, ModeShapes shapes)
      : screen_(screen), row_(row), col_(col), attr_(attr), cells_(cells), shapes_(shapes) {}

  int Width() const { return static_cast<int>(cells_.size()); }
  const std::string& Cells() const { return cells_; }

  // The cells from `from` to the field's end, drawn again.
  void Redraw(int from = 0);
  // One cell set and drawn.
  void Set(int at, char ch);
  // The cells from `at` move right one cell (the last cell's character is
  // lost) and `ch` goes to `at`.
  void InsertAt(int at, char ch);
  // The cells after `at` move left one cell and a blank enters at the end.
  void DeleteAt(int at);
  // Every cell `ch` (blanks for an empty field), drawn.
  void Fill(const std::string& text);

  // The cursor on cell `at` (it may stand one past the last cell).
  void Locate(int at) { screen_.Locate(row_, col_ + at); }
  // The mode, shown by the cursor's shape.
  void SetInsert(bool on);
  bool Insert() const { return insert_; }

 private:
  Screen& screen_;
  const int row_;
  const int col_;
  const int attr_;
  std::string& cells_;
  const ModeShapes shapes_;
  bool insert_ = false;
};

}  // namespace tnvx
