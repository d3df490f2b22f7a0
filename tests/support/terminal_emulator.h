// A small terminal emulator for the renderer's tests: it plays the bytes a
// renderer sends and holds the cells, the pen and the cursor a terminal would
// have after them. It understands what the renderer may send and fails the
// test on anything else:
//   text in UTF-8, with a late wrap at the last column;
//   CR, BS, LF (index), ESC M (reverse index), SO and SI;
//   CUP, HPA, VPA, CUF, CUB, CUU, CUD, EL, ECH, ED, SGR, REP, DECSCUSR;
//   DECSTBM (the scroll region: it homes the cursor), SU and SD (scroll the
//   region), IL and DL (insert and delete rows inside it), DECOM (origin
//   mode: rows counted from the region's top, the cursor kept inside it),
//   DECTCEM and the other DEC modes (ignored);
//   the VT100 line-drawing set, designated to G0 or G1 (ESC ( 0, ESC ) 0,
//   ESC ( B ...) and shifted in with SI and SO, shown as the box characters
//   it draws.
// Rows that come in by a scroll, an insert or a delete, and erased cells, are
// blanks in the current background colour where the terminal has bce, else in
// its own colours.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "console/screen_renderer.h"

namespace tnvx::testing {

class TerminalEmulator {
 public:
  using Pen = ScreenRenderer::Pen;
  struct TermCell {
    char32_t ch = U' ';
    Pen pen;
  };

  TerminalEmulator(int rows, int cols, bool bce = true);

  void Feed(std::string_view bytes);

  const TermCell& At(int row, int col) const {
    return cells_[static_cast<size_t>(row - 1) * cols_ + (col - 1)];
  }
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool visible() const { return visible_; }
  int shape() const { return shape_; }
  // A character written past the end of the region's bottom row scrolled it:
  // a renderer must never let that happen.
  bool wrap_scrolled() const { return wrap_scrolled_; }
  // Rows moved by scrolls, inserts and deletes so far.
  int rows_moved() const { return rows_moved_; }
  // The scroll region (the whole screen unless one was set).
  int region_top() const { return top_; }
  int region_bottom() const { return bottom_; }
  // The bytes above 127 it was sent.
  int high_bytes() const { return high_bytes_; }
  // Whether it writes line-drawing characters now.
  bool line_set() const { return shifted_ ? g1_lines_ : g0_lines_; }

  // What the VT100 line-drawing set draws for a character.
  static char32_t LineDrawing(char32_t ch);

 private:
  void Put(char32_t cp);
  void Index();
  void ReverseIndex();
  // Rows first..last moved up by n (negative: down), the rows that come in blank.
  void Shift(int first, int last, int n);
  void Erase(int row, int from, int to);
  size_t Escape(std::string_view bytes, size_t i);
  void Sgr(int n);
  TermCell Blank() const { return TermCell{U' ', Pen{-1, bce_ ? pen_.bg : int8_t{-1}}}; }
  bool InRegion() const { return row_ >= top_ && row_ <= bottom_; }

  int rows_;
  int cols_;
  bool bce_;
  std::vector<TermCell> cells_;
  int row_ = 1;
  int col_ = 1;
  bool wrap_ = false;
  int top_;
  int bottom_;
  bool origin_ = false;
  bool wrap_scrolled_ = false;
  int rows_moved_ = 0;
  std::optional<char32_t> last_;
  Pen pen_;
  bool g0_lines_ = false;
  bool g1_lines_ = false;
  bool shifted_ = false;
  int high_bytes_ = 0;
  bool visible_ = true;
  int shape_ = 0;
};

}  // namespace tnvx::testing
