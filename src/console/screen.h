// The cell buffer every draw goes to, and the screen primitives.
//
// Rows and columns count from 1. A cell holds a character of the IBM PC
// character set and an attribute (background * 16 + foreground). Attribute
// 255 (callers may pass -1) writes characters only and keeps each cell's own
// attribute. No primitive moves the cursor or scrolls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tnvx {

inline constexpr int kKeepAttr = 255;

// An attribute as the terminal shows it. 29 is the screens' name for
// blinking light magenta on black (the colour number of a blinking text), so
// it shows as 141 would; any attribute with bit 7 set blinks.
inline constexpr uint8_t ShownAttr(uint8_t attr) {
  return attr == 29 ? 0x80 | 13 : attr;
}
inline constexpr bool AttrBlinks(uint8_t attr) {
  return (ShownAttr(attr) & 0x80) != 0;
}

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 7;
  bool operator==(const Cell&) const = default;
};

struct CursorState {
  int row = 1;
  int col = 1;
  bool visible = false;
  int start = 6;  // first and last scan line: 6-7 underline, 0-7 block
  int end = 7;
  bool operator==(const CursorState&) const = default;
};

// Which rows of a screen a terminal shows, and where (see Screen::ViewOn).
struct RowView {
  int rows = 0;      // rows shown, from the terminal's first row down
  int left_out = 0;  // the screen row the terminal leaves out; 0: none
  // The screen row on a terminal row, and the terminal row of a screen row
  // (the left-out row gives the row above it).
  int ScreenRow(int terminal_row) const {
    return left_out != 0 && terminal_row >= left_out ? terminal_row + 1 : terminal_row;
  }
  int TerminalRow(int screen_row) const {
    return left_out != 0 && screen_row >= left_out ? screen_row - 1 : screen_row;
  }
};

class Screen {
 public:
  explicit Screen(int rows = 25, int cols = 80);

  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  void Resize(int rows);  // keeps the top rows; new rows blank

  // A row the screen can do without: on a terminal one row short of the
  // screen that row is left out and the rows below it move up one (the main
  // program's frame separator on an 80x24 terminal). 0: none, the terminal
  // must have every row.
  void SetFoldRow(int row) { fold_row_ = row > 0 && row <= rows_ ? row : 0; }
  int FoldRow() const { return fold_row_; }
  // The rows a terminal needs to show the screen.
  int RowsNeeded() const { return fold_row_ != 0 ? rows_ - 1 : rows_; }
  // How a terminal of `terminal_rows` shows the screen: every row from its
  // top when it has room for them, else without the fold row.
  RowView ViewOn(int terminal_rows) const {
    if (fold_row_ == 0 || terminal_rows >= rows_) return {rows_, 0};
    return {rows_ - 1, fold_row_};
  }

  const Cell& At(int row, int col) const;
  Cell& At(int row, int col);
  // Writes one cell; out-of-screen positions are ignored.
  void Put(int row, int col, uint8_t ch, int attr);
  void SetAttr(int row, int col, int attr);

  // ---- primitives ----
  void FrameOnPage(int r1, int c1, int r2, int c2, int style, int attr, int page = -1);
  void BoxFrame(int r1, int c1, int r2, int c2, int style, int attr);
  void ClearRect(int r1, int c1, int r2, int c2, int attr);
  void PaintRect(int r1, int c1, int r2, int c2, int attr);
  std::vector<uint16_t> SaveRect(int r1, int c1, int r2, int c2) const;
  void RestoreRect(int r1, int c1, int r2, int c2, const std::vector<uint16_t>& buffer);
  // From the cursor to the right; past the last column it continues in the
  // next row. The cursor stays where it is.
  void PrintHere(std::string_view text, int attr, int page = -1);
  void PrintCursor(std::string_view text, int attr) { PrintHere(text, attr); }
  void PrintAt(std::string_view text, int row, int col, int attr);
  // `rows` elements from items[first] down from the cursor, characters
  // first_char .. first_char + width - 1 of each, blank-padded to width.
  void PrintArray(const std::vector<std::string>& items, int first, int rows, int first_char,
                  int width, int attr, int page = -1);

  // ---- the ordinary cursor console ----
  void Locate(int row, int col);
  void Color(int fg, int bg = 0) { colour_ = (bg & 7) * 16 + (fg & 15); }
  void SetColourAttr(int attr) { colour_ = attr; }
  int CurrentAttr() const { return colour_; }
  // Writes at the cursor in the current colour and moves the cursor after it.
  void Print(std::string_view text);
  // Print, then move to column 1 of the next row.
  void PrintLine(std::string_view text = {});
  void Cls();  // whole screen blank in the current colour, cursor home
  void ShowCursor(bool visible) { cursor.visible = visible; }
  void CursorShape(int start, int end) {
    cursor.start = start;
    cursor.end = end;
  }

  // Row text as IBM PC bytes, and as UTF-8 (for tests and for leaving the
  // closing screen on the terminal).
  std::string RowBytes(int row) const;
  std::string RowText(int row) const;
  std::string Dump() const;  // every row as UTF-8, joined by '\n'

  CursorState cursor;
  // Bumped by anything that needs the whole terminal repainted.
  int repaint_generation = 0;

 private:
  int rows_;
  int cols_;
  int fold_row_ = 0;
  int colour_ = 7;
  std::vector<Cell> cells_;
};

}  // namespace tnvx
