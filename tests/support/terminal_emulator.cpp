/*
 * Replays the bytes of a renderer on a grid in memory, so that a test can look at the screen they
 * produce. Feed splits the stream: plain characters go to Put, control bytes move the cursor or
 * switch the character set, and Escape takes a sequence and returns the index just after it. All
 * scrolling goes through Shift. An unknown control byte, CSI final or SGR number fails the test,
 * but parsing goes on. A sequence must lie whole within one Feed call, since no half-read state is
 * kept.
 */
#include "support/terminal_emulator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tnvx::testing {

TerminalEmulator::TerminalEmulator(int rows, int cols, bool bce)
    : rows_(rows),
      cols_(cols),
      bce_(bce),
      cells_(static_cast<size_t>(rows) * cols),
      top_(1),
      bottom_(rows) {}

char32_t TerminalEmulator::LineDrawing(char32_t ch) {
  switch (ch) {
    case 'j':
      return U'┘';
    case 'k':
      return U'┐';
    case 'l':
      return U'┌';
    case 'm':
      return U'└';
    case 'n':
      return U'┼';
    case 'q':
      return U'─';
    case 't':
      return U'├';
    case 'u':
      return U'┤';
    case 'v':
      return U'┴';
    case 'w':
      return U'┬';
    case 'x':
      return U'│';
    case 'a':
      return U'▒';
    case '`':
      return U'◆';
    case '0':
      return U'█';
    case '-':
      return U'↑';
    case '.':
      return U'↓';
    case '+':
      return U'→';
    case ',':
      return U'←';
    default:
      return ch;
  }
}

void TerminalEmulator::Feed(std::string_view bytes) {
  // Counts bytes, not characters: a box character of three bytes adds 3.
  for (const char b : bytes)
    if (static_cast<unsigned char>(b) >= 0x80) ++high_bytes_;
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b) {
      i = Escape(bytes, i);
      continue;
    }
    ++i;
    if (b == '\r') {
      col_ = 1;
      wrap_ = false;
    } else if (b == '\n') {
      Index();
    } else if (b == '\b') {
      if (col_ > 1) --col_;
      wrap_ = false;
    } else if (b == 0x0f || b == 0x0e) {
      shifted_ = b == 0x0e;  // SO: G1, SI: G0
    } else if (b < 0x20) {
      ADD_FAILURE() << "control byte " << int(b);
    } else {
      // The lead byte gives the length, and the mask strips its length bits: E2 94 80 has n = 3
      // and mask 0x0F, which leaves 2; the next two bytes add six bits each, giving 0x2500.
      const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      char32_t cp = n == 1 ? b : (b & (0x7F >> n));
      for (size_t k = 1; k < n && i - 1 + k < bytes.size(); ++k)
        cp = (cp << 6) | (bytes[i - 1 + k] & 0x3F);
      i += n - 1;
      Put(cp);
    }
  }
}

// last_ keeps the character as it was sent, before the line-drawing translation, because REP
// passes it through here again. Filling the last column only sets wrap_; the next character does
// the wrap first, so a full row alone does not scroll.
void TerminalEmulator::Put(char32_t cp) {
  last_ = cp;
  if (line_set()) cp = LineDrawing(cp);
  if (wrap_) {
    col_ = 1;
    // On the last screen row below the region neither branch applies: the cursor stays on that row
    // and goes back to column 1.
    if (row_ == bottom_) {
      Shift(top_, bottom_, 1);
      wrap_scrolled_ = true;
    } else if (row_ < rows_) {
      ++row_;
    }
    wrap_ = false;
  }
  TermCell& cell = cells_[static_cast<size_t>(row_ - 1) * cols_ + (col_ - 1)];
  cell.ch = cp;
  cell.pen = pen_;
  if (col_ == cols_)
    wrap_ = true;
  else
    ++col_;
}

// A line feed: down one row; at the region's bottom the region scrolls up.
// Below the region the cursor stops at the screen's last row.
void TerminalEmulator::Index() {
  wrap_ = false;
  if (row_ == bottom_)
    Shift(top_, bottom_, 1);
  else if (row_ < rows_)
    ++row_;
}

// The mirror of Index: at the region's top the region scrolls down, and above the region the
// cursor stops at row 1.
void TerminalEmulator::ReverseIndex() {
  wrap_ = false;
  if (row_ == top_)
    Shift(top_, bottom_, -1);
  else if (row_ > 1)
    --row_;
}

// With rows 2 to 5 and n = 1, rows 3 to 5 move to 2 to 4 and row 5 becomes blank. A count beyond
// the height is cut to it, which blanks the whole range, and rows_moved_ adds the cut count.
void TerminalEmulator::Shift(int first, int last, int n) {
  const int height = last - first + 1;
  n = std::clamp(n, -height, height);
  rows_moved_ += std::abs(n);
  auto row = [this](int r) { return cells_.begin() + static_cast<ptrdiff_t>(r - 1) * cols_; };
  if (n > 0) {
    std::copy(row(first + n), row(last + 1), row(first));
    std::fill(row(last - n + 1), row(last + 1), Blank());
  } else if (n < 0) {
    // The target overlaps the source further down, so the copy has to run from the end or it would
    // overwrite rows not yet moved.
    std::copy_backward(row(first), row(last + n + 1), row(last + 1));
    std::fill(row(first), row(first - n), Blank());
  }
}

// Both ends are inclusive and are clipped to the row; the cursor does not move.
void TerminalEmulator::Erase(int row, int from, int to) {
  for (int c = std::max(from, 1); c <= to && c <= cols_; ++c)
    cells_[static_cast<size_t>(row - 1) * cols_ + (c - 1)] = Blank();
}

size_t TerminalEmulator::Escape(std::string_view bytes, size_t i) {
  // Three-byte set designation: '0' selects line drawing for G0 or G1, and any other letter goes
  // back to plain characters.
  if (i + 2 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
    (bytes[i + 1] == '(' ? g0_lines_ : g1_lines_) = bytes[i + 2] == '0';
    return i + 3;
  }
  if (i + 1 < bytes.size() && bytes[i + 1] == 'M') {
    last_.reset();
    ReverseIndex();
    return i + 2;
  }
  if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
    ADD_FAILURE() << "unknown escape at " << i;
    return i + 2;
  }
  size_t j = i + 2;
  const bool dec = j < bytes.size() && bytes[j] == '?';
  if (dec) ++j;
  std::vector<int> params;
  // -1 marks a parameter left out, so "CSI ;5H" gives -1 and 5.
  int value = -1;
  for (; j < bytes.size(); ++j) {
    const char ch = bytes[j];
    if (ch >= '0' && ch <= '9') {
      value = (value < 0 ? 0 : value * 10) + (ch - '0');
    } else if (ch == ';') {
      params.push_back(value);
      value = -1;
    } else {
      break;
    }
  }
  // Pushed even when no digits came, so params has at least one entry and params[0] can be read
  // below without a check.
  params.push_back(value);
  if (j >= bytes.size()) {
    ADD_FAILURE() << "unfinished escape at " << i;
    return j;
  }
  const char final = bytes[j];
  if (final != 'b') last_.reset();  // REP repeats only what came just before it
  // A parameter that is missing, left out or 0 takes the default.
  auto p = [&](size_t k, int def) { return k < params.size() && params[k] > 0 ? params[k] : def; };
  // In origin mode rows count from the region's top: with top_ at 5, a request for row 3 lands on
  // 5 + 3 - 1 = 7, and the clamp keeps it inside the region.
  const int first_row = origin_ ? top_ : 1;
  const int last_row = origin_ ? bottom_ : rows_;
  if (dec) {
    if (final == 'h' || final == 'l') {
      const bool on = final == 'h';
      if (params[0] == 25) visible_ = on;
      if (params[0] == 6) {
        origin_ = on;
        row_ = origin_ ? top_ : 1;
        col_ = 1;
        wrap_ = false;
      }
    }
    return j + 1;
  }
  if (final == 'h' || final == 'l') return j + 1;  // screen's cursor modes
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(first_row + p(0, 1) - 1, first_row, last_row);
      col_ = std::clamp(p(1, 1), 1, cols_);
      wrap_ = false;
      break;
    case 'G':
      col_ = std::clamp(p(0, 1), 1, cols_);
      wrap_ = false;
      break;
    case 'd':
      row_ = std::clamp(first_row + p(0, 1) - 1, first_row, last_row);
      wrap_ = false;
      break;
    case 'C':
      col_ = std::min(cols_, col_ + p(0, 1));
      wrap_ = false;
      break;
    case 'D':
      col_ = std::max(1, col_ - p(0, 1));
      wrap_ = false;
      break;
    case 'A':  // inside the region it stops at the region's top
      row_ = std::max(InRegion() ? top_ : 1, row_ - p(0, 1));
      wrap_ = false;
      break;
    case 'B':
      row_ = std::min(InRegion() ? bottom_ : rows_, row_ + p(0, 1));
      wrap_ = false;
      break;
    case 'K':
      // Only the form that erases from the cursor to the end of the row is accepted; another mode
      // fails the test.
      EXPECT_EQ(params[0] < 0 ? 0 : params[0], 0);
      Erase(row_, col_, cols_);
      break;
    case 'X':
      Erase(row_, col_, col_ + p(0, 1) - 1);
      break;
    case 'b':
      EXPECT_TRUE(last_.has_value()) << "nothing to repeat";
      for (int n = p(0, 1); n > 0 && last_; --n) Put(*last_);
      break;
    case 'J': {
      const int mode = params[0] < 0 ? 0 : params[0];
      for (int r = (mode == 2 ? 1 : row_); r <= rows_; ++r)
        Erase(r, r == row_ && mode != 2 ? col_ : 1, cols_);
      break;
    }
    case 'm':
      // "CSI m" without numbers holds a single -1, which counts as 0 and resets the pen.
      for (const int n : params) Sgr(n < 0 ? 0 : n);
      break;
    case 'r': {
      const int top = p(0, 1);
      const int bottom = p(1, rows_);
      if (top >= bottom || bottom > rows_) {
        ADD_FAILURE() << "bad scroll region " << top << ";" << bottom;
        break;
      }
      top_ = top;
      bottom_ = bottom;
      // Setting the region also homes the cursor, to the region's top in origin mode.
      row_ = origin_ ? top_ : 1;
      col_ = 1;
      wrap_ = false;
      break;
    }
    case 'S':
      Shift(top_, bottom_, p(0, 1));
      break;
    case 'T':
      Shift(top_, bottom_, -p(0, 1));
      break;
    case 'L':  // rows pushed past the region's bottom are lost
    case 'M':
      if (InRegion()) {
        // Only the rows from the cursor to the region's bottom move: at row 4 with the bottom at
        // 10, inserting 2 moves rows 4 to 8 down to 6 to 10 and blanks 4 and 5.
        Shift(row_, bottom_, final == 'L' ? -p(0, 1) : p(0, 1));
        col_ = 1;
        wrap_ = false;
      }
      break;
    case ' ':  // DECSCUSR: CSI n SP q
      // The space is not the end of this sequence, so the q after it is consumed too.
      EXPECT_TRUE(j + 1 < bytes.size() && bytes[j + 1] == 'q');
      shape_ = params[0] < 0 ? 0 : params[0];
      return j + 2;
    default:
      ADD_FAILURE() << "unknown CSI final " << final;
  }
  return j + 1;
}

// Updates the pen for characters and blanks still to come; cells already written keep theirs.
// Colours 90 to 97 become 8 to 15, so 92 gives 10.
void TerminalEmulator::Sgr(int n) {
  if (n == 0)
    pen_ = Pen{};
  else if (n == 1)
    pen_.bold = true;
  else if (n == 5)
    pen_.blink = true;
  else if (n == 7)
    pen_.reverse = true;
  else if (n >= 30 && n <= 37)
    pen_.fg = static_cast<int8_t>(n - 30);
  else if (n == 39)
    pen_.fg = -1;
  else if (n >= 40 && n <= 47)
    pen_.bg = static_cast<int8_t>(n - 40);
  else if (n == 49)
    pen_.bg = -1;
  else if (n >= 90 && n <= 97)
    pen_.fg = static_cast<int8_t>(n - 90 + 8);
  else
    ADD_FAILURE() << "unknown SGR " << n;
}

}  // namespace tnvx::testing
