// Turns a Screen into the bytes that bring a terminal up to date, writing
// only what changed.
//
// The renderer remembers what the terminal shows: every cell, the
// attributes the terminal has switched on and where its cursor stands. It
// sends no attribute code the terminal already has, no cursor move the
// terminal makes by itself when it writes a character, and no blank that a
// clear of the screen gives by itself; the blanks that end a row are erased
// rather than written, as a clear leaves them. Rows that moved up or down
// together (a viewer's line or page scrolled) are moved on the terminal too,
// where it can scroll a part of its screen and that costs fewer bytes than
// writing them again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"

namespace tnvx {

// IBM PC colour number (blue 1, red 4) to the ANSI one (red 1, blue 4).
inline constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What the renderer needs to know of a terminal. Strings are terminfo
// strings without padding; the parameterised ones are templates.
struct TerminalCaps {
  enum class Colours { kMono, kEight, kSixteen };
  Colours colours = Colours::kMono;
  bool auto_margin = true;     // writing the last column moves to the next row ...
  bool late_wrap = true;       // ... only when the next character comes (xenl)
  bool cursor_shapes = false;  // DECSCUSR understood
  bool repeat = false;         // REP (ESC [ n b) repeats the last ASCII character
  // The locale's character set is UTF-8: the PC characters go out as UTF-8.
  // Otherwise no byte above 127 is sent: frames go through the terminal's
  // line-drawing set (acsc, switched with smacs and rmacs), other characters
  // as their nearest ASCII (narrow_glyphs.h).
  bool utf8 = true;
  std::string clear, el, ech, cup, hpa, vpa, cuf, cub, cub1, cr;
  std::string sgr0, bold, blink, rev, setaf, setab;
  std::string civis, cnorm, cvvis;
  std::string smacs, rmacs, acsc, enacs;
  // Scrolling: a region of rows (csr) scrolled by line feeds at its bottom
  // (ind, indn) or reverse ones at its top (ri, rin); rows inserted and
  // deleted at the cursor (il1, il, dl1, dl).
  std::string csr, ind, indn, ri, rin, il1, il, dl1, dl;

  // The terminal that setupterm() made current.
  static TerminalCaps FromTerminfo();
};

// The terminfo string `name` of the terminal that setupterm() made current,
// without padding ("$<5>"); "" where the terminal has none.
std::string Capability(const char* name);
// The template with its parameters filled in, without padding; "" for an
// empty template.
std::string Tparm(const std::string& templ, int a, int b = 0);

class ScreenRenderer {
 public:
  explicit ScreenRenderer(TerminalCaps caps);

  // The bytes for the screen drawn at the top-left of a terminal of rows x
  // cols; a terminal one row short leaves out the screen's fold row
  // (Screen::ViewOn). A screen larger than the terminal gives a notice
  // naming the size it needs instead, wrapped to the terminal's width.
  std::string Render(const Screen& screen, int rows, int cols);
  // What the terminal shows is unknown (at the start, after a resize or a
  // child process): the next render repaints everything.
  void Invalidate();
  // Bytes that leave the terminal with plain attributes, the cursor visible
  // and its shape as the terminal's own.
  std::string Reset() const;

  const TerminalCaps& caps() const { return caps_; }

  // How a PC character is written: the character to send, and whether it
  // goes in the terminal's line-drawing set.
  struct Glyph {
    char32_t ch = U' ';
    bool line_set = false;
    bool operator==(const Glyph&) const = default;
  };
  Glyph GlyphOf(uint8_t code) const;

  // How a cell looks on this terminal. Colours are ANSI numbers (red 1,
  // blue 4, bright + 8); -1 the terminal's default.
  struct Pen {
    int8_t fg = -1;
    int8_t bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Pen&) const = default;
  };
  Pen PenOf(uint8_t attr) const;

 private:
  struct Look {
    Glyph glyph;
    Pen pen;
    bool operator==(const Look&) const = default;
  };
  // The line-drawing set switched on, off, or perhaps still on (after an
  // sgr0, which on some terminals switches it off and on others not).
  enum class LineSet { kOff, kOn, kMaybeOn };

  // What the terminal shows and which modes it is in, as far as known.
  struct Shown {
    std::vector<Look> looks;  // the model's cells as the terminal shows them, by terminal row
    // The model's cells they were written for (LookOf(cells[i]) is
    // looks[i]), or one no screen holds where the look is unknown.
    std::vector<Cell> cells;
    bool pen_known = false;
    Pen pen;
    LineSet line_set = LineSet::kOff;
    int row = 0;  // the cursor; 0: unknown
    int col = 0;
    int visibility = -1;  // 0 hidden, 1 normal, 2 very visible; -1 unknown
    int shape = -1;       // DECSCUSR value last written; -1 unknown
  };

  // Terminal rows top..bottom moved `by` rows: up when positive (the rows
  // that come in at the bottom are blank), down when negative.
  struct Scroll {
    int top = 0;
    int bottom = 0;
    int by = 0;
    bool region = false;  // through a scroll region (csr), else by deleting and inserting rows
    // The pen stays as it is: the rows that come in may be blank in its
    // background colour or in the terminal's own, so they are written whole.
    bool keep_pen = false;
  };

  Look LookOf(const Cell& cell) const;
  // The looks of the screen's cells, by terminal row.
  std::vector<Look> WantedLooks(const Screen& screen, const RowView& view) const;
  // Whether the terminal's current pen and character set write `look`.
  bool PenFits(const Look& look) const;
  void SetPen(const Look& look, std::string& out);
  void SetAttributes(const Pen& pen, std::string& out);
  bool PenResets(const Pen& to) const;  // the change starts with sgr0
  std::string PenChange(const Pen& to) const;
  void AfterReset();  // what an sgr0 leaves of the character set
  // `rewrite`: the cells in between may be written again instead of moving
  // over them (only while `shown_.looks` is what the row shows).
  void MoveTo(int row, int col, std::string& out, bool rewrite = true);
  void PlaceCursor(const CursorState& cursor, int rows, int cols, std::string& out);
  std::string TooSmall(const Screen& screen, int rows, int cols);

  // The changed cells of the screen written, row by row from `first_row`
  // down, then from the top; `wanted` holds their looks.
  void WriteRows(const Screen& screen, const RowView& view, const std::vector<Look>& wanted,
                 bool full, int rows, int cols, std::string& out, int first_row = 1);
  // Scrolls that may save bytes, the most promising first.
  std::vector<Scroll> ScrollCandidates(const std::vector<Look>& wanted) const;
  // Whether the terminal can make the scroll; the bytes that make it, and
  // what the terminal shows after it.
  bool CanScroll(const Scroll& scroll) const;
  void ApplyScroll(const Scroll& scroll, std::string& out);
  // `n` times the capability, or once its parameterised form, whichever is
  // shorter.
  std::string Repeated(const std::string& one, const std::string& parameterised, int n) const;

  TerminalCaps caps_;
  bool ansi_sgr_ = false;  // attribute codes can be joined into one "ESC [ ... m"
  const Look cleared_{};   // what a clear leaves: blanks in the terminal's own colours
  // What a cell of a row scrolled in under another pen shows: no look of a
  // screen cell, nor a pen the terminal has.
  const Look unknown_{{0x110000, false}, {-2, -2}};
  // Without UTF-8: the terminal's character for each VT100 line-drawing
  // name, 0 where it has none.
  char line_chars_[128] = {};
  bool line_set_ = false;  // the terminal has a line-drawing set
  bool sgr0_ends_line_set_ = false;
  // GlyphOf and PenOf of every code.
  Glyph glyphs_[256];
  Pen pens_[256];

  bool full_ = true;
  Shown shown_;
  int shown_rows_ = 0;  // terminal rows that show the screen
  int shown_cols_ = 0;
  int shown_left_out_ = 0;
  int shown_generation_ = 0;
  int term_rows_ = 0;
  int term_cols_ = 0;
  bool too_small_ = false;
  bool shape_changed_ = false;
};

}  // namespace tnvx
