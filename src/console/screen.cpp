/*
 * Keeps the screen as a row-major array of character and attribute cells and draws by changing
 * that array; nothing here writes to a terminal. Frames, fills and text go through Put, which
 * drops positions off the screen, so callers may draw partly outside it. PrintHere, PrintAt and
 * PrintArray leave the cursor where it was, while Print, PrintLine, Locate and Cls move it. The
 * row readers at the end turn cells back into text.
 */
#include "console/screen.h"

#include <algorithm>

#include "files/cp437.h"

namespace tnvx {
namespace {

struct BoxChars {
  uint8_t h, v, tl, tr, bl, br;
};

// In styles 3 and 4 the horizontal and vertical lines differ: 3 has double horizontals and single
// verticals, 4 the reverse. Any other style is itself the character code for the whole frame, so
// 32 draws a frame of blanks.
BoxChars StyleChars(int style) {
  switch (style) {
    case 1:
      return {196, 179, 218, 191, 192, 217};
    case 2:
      return {205, 186, 201, 187, 200, 188};
    case 3:
      return {205, 179, 213, 184, 212, 190};
    case 4:
      return {196, 186, 214, 183, 211, 189};
    default: {
      const auto c = static_cast<uint8_t>(style);
      return {c, c, c, c, c, c};
    }
  }
}

}  // namespace

Screen::Screen(int rows, int cols) : rows_(rows), cols_(cols), cells_(rows * cols) {}

void Screen::Resize(int rows) {
  // The column count stays fixed, so each kept cell has the same index as before and the top rows
  // survive without copying.
  cells_.resize(static_cast<size_t>(rows) * cols_);
  rows_ = rows;
  if (fold_row_ > rows_) fold_row_ = 0;
  ++repaint_generation;
}

// Unlike Put, this has no bounds check: the caller must pass a position on the screen. With 80
// columns, row 2, column 3 is index 82.
const Cell& Screen::At(int row, int col) const {
  return cells_[(row - 1) * cols_ + (col - 1)];
}
Cell& Screen::At(int row, int col) {
  return cells_[(row - 1) * cols_ + (col - 1)];
}

void Screen::Put(int row, int col, uint8_t ch, int attr) {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return;
  Cell& cell = At(row, col);
  cell.ch = ch;
  if (attr != kKeepAttr && attr != -1) cell.attr = static_cast<uint8_t>(attr);
}

void Screen::SetAttr(int row, int col, int attr) {
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return;
  if (attr != kKeepAttr && attr != -1) At(row, col).attr = static_cast<uint8_t>(attr);
}

// Only the border is written; the inside keeps its cells. When both rows are equal, the bottom
// edge overwrites the top one.
void Screen::FrameOnPage(int r1, int c1, int r2, int c2, int style, int attr, int /*page*/) {
  const BoxChars b = StyleChars(style);
  Put(r1, c1, b.tl, attr);
  for (int c = c1 + 1; c < c2; ++c) Put(r1, c, b.h, attr);
  Put(r1, c2, b.tr, attr);
  for (int r = r1 + 1; r < r2; ++r) {
    Put(r, c1, b.v, attr);
    Put(r, c2, b.v, attr);
  }
  Put(r2, c1, b.bl, attr);
  for (int c = c1 + 1; c < c2; ++c) Put(r2, c, b.h, attr);
  Put(r2, c2, b.br, attr);
}

void Screen::BoxFrame(int r1, int c1, int r2, int c2, int style, int attr) {
  FrameOnPage(r1, c1, r2, c2, style, attr);
}

void Screen::ClearRect(int r1, int c1, int r2, int c2, int attr) {
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) Put(r, c, ' ', attr);
}

void Screen::PaintRect(int r1, int c1, int r2, int c2, int attr) {
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) SetAttr(r, c, attr);
}

std::vector<uint16_t> Screen::SaveRect(int r1, int c1, int r2, int c2) const {
  std::vector<uint16_t> buffer;
  buffer.reserve(static_cast<size_t>(std::max(0, r2 - r1 + 1)) * std::max(0, c2 - c1 + 1));
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) {
      if (r < 1 || r > rows_ || c < 1 || c > cols_) {
        // A blank in attribute 7 stands in for an off-screen cell, so that the buffer keeps one
        // entry per position and RestoreRect stays in step.
        buffer.push_back(0x0720);
        continue;
      }
      const Cell& cell = At(r, c);
      // Character in the low byte, attribute in the high one: 0x41 in attribute 0x1F is stored as
      // 0x1F41.
      buffer.push_back(static_cast<uint16_t>(cell.ch | (cell.attr << 8)));
    }
  return buffer;
}

// Takes the corners given to SaveRect, since the buffer doesn't record its width; a short buffer
// leaves the remaining cells alone.
void Screen::RestoreRect(int r1, int c1, int r2, int c2, const std::vector<uint16_t>& buffer) {
  size_t i = 0;
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c, ++i) {
      if (i >= buffer.size()) return;
      Put(r, c, static_cast<uint8_t>(buffer[i] & 0xFF), buffer[i] >> 8);
    }
}

void Screen::PrintHere(std::string_view text, int attr, int /*page*/) {
  int row = cursor.row;
  int col = cursor.col;
  // Unsigned, so that codes above 127 reach Put unchanged. Control codes are stored as characters
  // too: a newline byte doesn't start a new row.
  for (unsigned char ch : text) {
    if (col > cols_) {
      col = 1;
      ++row;
    }
    Put(row, col, ch, attr);
    ++col;
  }
}

void Screen::PrintAt(std::string_view text, int row, int col, int attr) {
  const CursorState saved = cursor;
  cursor.row = row;
  cursor.col = col;
  PrintHere(text, attr);
  cursor = saved;
}

void Screen::PrintArray(const std::vector<std::string>& items, int first, int rows, int first_char,
                        int width, int attr, int /*page*/) {
  for (int i = 0; i < rows; ++i) {
    const int index = first + i;
    // Starts as blanks, so short items and indexes outside the list overwrite what the row showed
    // before.
    std::string cells(std::max(0, width), ' ');
    if (index >= 0 && index < static_cast<int>(items.size())) {
      const std::string& item = items[index];
      for (int k = 0; k < width; ++k) {
        const size_t pos = static_cast<size_t>(first_char - 1 + k);
        // first_char counts from 1: with first_char 3 and width 4, item[2] to item[5] are shown.
        if (first_char >= 1 && pos < item.size()) cells[k] = item[pos];
      }
    }
    PrintAt(cells, cursor.row + i, cursor.col, attr);
  }
}

void Screen::Locate(int row, int col) {
  cursor.row = row;
  cursor.col = col;
}

void Screen::Print(std::string_view text) {
  PrintHere(text, colour_);
  // PrintHere left the cursor alone, so its end is worked out as a linear position. Five
  // characters from row 1, column 79 of 80 give 78 + 5 = 83, which is row 2, column 4.
  int pos = (cursor.row - 1) * cols_ + (cursor.col - 1) + static_cast<int>(text.size());
  // Stops at the last cell, as nothing scrolls.
  pos = std::min(pos, rows_ * cols_ - 1);
  cursor.row = pos / cols_ + 1;
  cursor.col = pos % cols_ + 1;
}

void Screen::PrintLine(std::string_view text) {
  Print(text);
  if (cursor.row < rows_) ++cursor.row;
  cursor.col = 1;
}

void Screen::Cls() {
  ClearRect(1, 1, rows_, cols_, colour_);
  cursor.row = 1;
  cursor.col = 1;
}

std::string Screen::RowBytes(int row) const {
  std::string out;
  for (int c = 1; c <= cols_; ++c) out += static_cast<char>(At(row, c).ch);
  return out;
}

std::string Screen::RowText(int row) const {
  std::string out;
  for (int c = 1; c <= cols_; ++c) AppendUtf8(out, Cp437ToUnicode(At(row, c).ch));
  return out;
}

std::string Screen::Dump() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) {
    out += RowText(r);
    if (r < rows_) out += '\n';
  }
  return out;
}

}  // namespace tnvx
