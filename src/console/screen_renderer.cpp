#include "console/screen_renderer.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <span>
#include <string_view>

#include "console/narrow_glyphs.h"
#include "files/cp437.h"

// term.h defines macros named after capabilities (lines, columns, ...).
#undef lines
#undef columns

namespace tnvx {
namespace {

// The string without terminfo padding ("$<5>"), for writing it directly.
std::string WithoutPadding(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      // A "$<" with no ">" after it is ordinary text and is copied. Otherwise i lands on the ">"
      // and the loop's own step passes it, so "A$<5>B" gives "AB".
      const size_t close = s.find('>', i);
      if (close != std::string_view::npos) {
        i = close;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// The text in lines of at most `width` characters, broken at blanks; a word
// longer than a line is broken where the line ends.
std::vector<std::string> WrapWords(std::string_view text, int width) {
  const size_t room = static_cast<size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(i, end - i);
    i = end;
    if (!line.empty()) {
      if (line.size() + 1 + word.size() <= room) {
        line += ' ';
        line += word;
        continue;
      }
      lines.push_back(std::move(line));
    }
    while (word.size() > room) {
      lines.emplace_back(word.substr(0, room));
      word.remove_prefix(room);
    }
    line = std::string(word);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  // tigetstr has two failure values: null for a capability the terminal lacks, -1 for a name that
  // is not a string capability. Both become "", which the rest of the code tests for.
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return WithoutPadding(s);
}

std::string Tparm(const std::string& templ, int a, int b) {
  if (templ.empty()) return {};
  const char* s = tiparm(templ.c_str(), a, b);
  return s != nullptr ? WithoutPadding(s) : std::string();
}

TerminalCaps TerminalCaps::FromTerminfo() {
  TerminalCaps caps;
  caps.clear = Capability("clear");
  caps.el = Capability("el");
  caps.ech = Capability("ech");
  caps.cup = Capability("cup");
  caps.hpa = Capability("hpa");
  caps.vpa = Capability("vpa");
  caps.cuf = Capability("cuf");
  caps.cub = Capability("cub");
  caps.cub1 = Capability("cub1");
  caps.cr = Capability("cr");
  caps.sgr0 = Capability("sgr0");
  caps.bold = Capability("bold");
  caps.blink = Capability("blink");
  caps.rev = Capability("rev");
  caps.setaf = Capability("setaf");
  caps.setab = Capability("setab");
  caps.civis = Capability("civis");
  caps.cnorm = Capability("cnorm");
  caps.cvvis = Capability("cvvis");
  caps.smacs = Capability("smacs");
  caps.rmacs = Capability("rmacs");
  caps.acsc = Capability("acsc");
  caps.enacs = Capability("enacs");
  caps.csr = Capability("csr");
  caps.ind = Capability("ind");
  caps.indn = Capability("indn");
  caps.ri = Capability("ri");
  caps.rin = Capability("rin");
  caps.il1 = Capability("il1");
  caps.il = Capability("il");
  caps.dl1 = Capability("dl1");
  caps.dl = Capability("dl");
  // Only the ECMA-48 form, which repeats the character written before it.
  const std::string rep = Capability("rep");
  caps.repeat = rep.find("\x1b[") != std::string::npos && rep.ends_with("db");
  caps.auto_margin = tigetflag("am") > 0;
  caps.late_wrap = tigetflag("xenl") > 0;
  const int colours = tigetnum("colors");
  if (!caps.setaf.empty() && !caps.setab.empty() && colours >= 8)
    caps.colours = colours >= 16 ? Colours::kSixteen : Colours::kEight;
  return caps;
}

ScreenRenderer::ScreenRenderer(TerminalCaps caps) : caps_(std::move(caps)) {
  auto either = [](const std::string& have, std::initializer_list<std::string_view> forms) {
    return std::find(forms.begin(), forms.end(), have) != forms.end();
  };
  const bool colours_ansi =
      caps_.colours == TerminalCaps::Colours::kMono ||
      (Tparm(caps_.setaf, 1) == "\x1b[31m" && Tparm(caps_.setab, 1) == "\x1b[41m" &&
       (caps_.colours != TerminalCaps::Colours::kSixteen || Tparm(caps_.setaf, 9) == "\x1b[91m"));
  ansi_sgr_ = colours_ansi &&
              (caps_.sgr0.starts_with("\x1b[m") || caps_.sgr0.starts_with("\x1b[0m")) &&
              either(caps_.bold, {"", "\x1b[1m"}) && either(caps_.blink, {"", "\x1b[5m"}) &&
              either(caps_.rev, {"", "\x1b[7m"});
  // acsc pairs a line-drawing name with the character the terminal takes
  // for it; one that is no plain ASCII character is not used.
  if (!caps_.utf8 && !caps_.smacs.empty() && !caps_.rmacs.empty()) {
    for (size_t i = 0; i + 1 < caps_.acsc.size(); i += 2) {
      const auto name = static_cast<unsigned char>(caps_.acsc[i]);
      const auto ch = static_cast<unsigned char>(caps_.acsc[i + 1]);
      if (name < 128 && ch >= 32 && ch < 127) {
        line_chars_[name] = static_cast<char>(ch);
        line_set_ = true;
      }
    }
    sgr0_ends_line_set_ = caps_.sgr0.find(caps_.rmacs) != std::string::npos;
  }
  for (int code = 0; code < 256; ++code) {
    glyphs_[code] = GlyphOf(static_cast<uint8_t>(code));
    pens_[code] = PenOf(static_cast<uint8_t>(code));
  }
}

ScreenRenderer::Glyph ScreenRenderer::GlyphOf(uint8_t code) const {
  if (caps_.utf8) return {Cp437ToUnicode(code), false};
  const NarrowGlyph g = NarrowGlyphOf(code);
  if (g.line != 0 && line_chars_[static_cast<unsigned char>(g.line)] != 0)
    return {static_cast<char32_t>(line_chars_[static_cast<unsigned char>(g.line)]), true};
  return {static_cast<char32_t>(static_cast<unsigned char>(g.ascii)), false};
}

// Attribute 30 is colour 14 on 1. With sixteen colours that is fg 3 + 8 = 11 on bg 4; with eight,
// fg 3 in bold on bg 4; on a monochrome terminal, bold and reverse.
ScreenRenderer::Pen ScreenRenderer::PenOf(uint8_t cell_attr) const {
  const uint8_t attr = ShownAttr(cell_attr);
  const int fg = attr & 15;
  const int bg = (attr >> 4) & 7;
  Pen pen;
  switch (caps_.colours) {
    case TerminalCaps::Colours::kSixteen:
      pen.fg = static_cast<int8_t>(kAnsiColour[fg & 7] + (fg & 8));
      pen.bg = static_cast<int8_t>(kAnsiColour[bg]);
      break;
    case TerminalCaps::Colours::kEight:
      pen.fg = static_cast<int8_t>(kAnsiColour[fg & 7]);
      pen.bold = fg >= 8;
      pen.bg = static_cast<int8_t>(kAnsiColour[bg]);
      break;
    case TerminalCaps::Colours::kMono:
      pen.reverse = bg != 0;
      pen.bold = fg >= 8;
      break;
  }
  // Attribute 7 is the terminal's own colours: what a clear leaves.
  if ((attr & 0x7f) == 7) pen.fg = pen.bg = -1;
  pen.blink = AttrBlinks(attr);
  return pen;
}

ScreenRenderer::Look ScreenRenderer::LookOf(const Cell& cell) const {
  return {glyphs_[cell.ch], pens_[cell.attr]};
}

std::vector<ScreenRenderer::Look> ScreenRenderer::WantedLooks(const Screen& screen,
                                                              const RowView& view) const {
  std::vector<Look> looks;
  looks.reserve(static_cast<size_t>(view.rows) * screen.Cols());
  for (int r = 1; r <= view.rows; ++r)
    for (int c = 1; c <= screen.Cols(); ++c)
      looks.push_back(LookOf(screen.At(view.ScreenRow(r), c)));
  return looks;
}

bool ScreenRenderer::PenFits(const Look& look) const {
  return shown_.pen_known && shown_.pen == look.pen &&
         shown_.line_set == (look.glyph.line_set ? LineSet::kOn : LineSet::kOff);
}

void ScreenRenderer::SetPen(const Look& look, std::string& out) {
  SetAttributes(look.pen, out);
  if (look.glyph.line_set && shown_.line_set != LineSet::kOn) {
    out += caps_.smacs;
    shown_.line_set = LineSet::kOn;
  } else if (!look.glyph.line_set && shown_.line_set != LineSet::kOff) {
    out += caps_.rmacs;
    shown_.line_set = LineSet::kOff;
  }
}

void ScreenRenderer::SetAttributes(const Pen& pen, std::string& out) {
  if (shown_.pen_known && shown_.pen == pen) return;
  // Joined attribute codes reset with "ESC [ 0 m", which leaves the
  // character set alone; sgr0 itself may not.
  if (PenResets(pen) && !ansi_sgr_) AfterReset();
  out += PenChange(pen);
  shown_.pen = pen;
  shown_.pen_known = true;
}

void ScreenRenderer::AfterReset() {
  if (sgr0_ends_line_set_)
    shown_.line_set = LineSet::kOff;
  else if (shown_.line_set == LineSet::kOn)
    shown_.line_set = LineSet::kMaybeOn;
}

bool ScreenRenderer::PenResets(const Pen& to) const {
  const Pen& pen = shown_.pen;
  return !shown_.pen_known || (pen.bold && !to.bold) || (pen.blink && !to.blink) ||
         (pen.reverse && !to.reverse) || (to.fg < 0 && pen.fg >= 0) || (to.bg < 0 && pen.bg >= 0);
}

std::string ScreenRenderer::PenChange(const Pen& to) const {
  const bool reset = PenResets(to);
  const Pen from = reset ? Pen{} : shown_.pen;
  const bool bold = to.bold && !from.bold && !caps_.bold.empty();
  const bool blink = to.blink && !from.blink && !caps_.blink.empty();
  const bool reverse = to.reverse && !from.reverse && !caps_.rev.empty();
  const bool fg = to.fg >= 0 && to.fg != from.fg;
  const bool bg = to.bg >= 0 && to.bg != from.bg;
  if (!ansi_sgr_) {
    std::string s = reset ? caps_.sgr0 : std::string();
    if (bold) s += caps_.bold;
    if (blink) s += caps_.blink;
    if (reverse) s += caps_.rev;
    if (fg) s += Tparm(caps_.setaf, to.fg);
    if (bg) s += Tparm(caps_.setab, to.bg);
    return s;
  }
  std::string params;
  auto add = [&params](int n) {
    if (!params.empty()) params += ';';
    params += std::to_string(n);
  };
  if (reset) add(0);
  if (bold) add(1);
  if (blink) add(5);
  if (reverse) add(7);
  if (fg) add(to.fg < 8 ? 30 + to.fg : 90 + to.fg - 8);
  if (bg) add(40 + to.bg);
  return params.empty() ? std::string() : "\x1b[" + params + "m";
}

void ScreenRenderer::MoveTo(int row, int col, std::string& out, bool rewrite) {
  const int cur_row = shown_.row;
  const int cur_col = shown_.col;
  if (cur_row == row && cur_col == col) return;
  std::string best = Tparm(caps_.cup, row - 1, col - 1);
  auto consider = [&best](std::string s) {
    if (!s.empty() && s.size() < best.size()) best = std::move(s);
  };
  if (cur_row > 0 && cur_row != row && !caps_.vpa.empty()) {
    // Down or up in the same column, or to the row's start.
    const std::string down = Tparm(caps_.vpa, row - 1);
    if (col == cur_col) consider(down);
    if (col == 1 && !caps_.cr.empty()) consider(caps_.cr + down);
  }
  if (cur_row == row && cur_col > 0) {
    consider(Tparm(caps_.hpa, col - 1));
    if (col == 1) consider(caps_.cr);
    if (col > cur_col) {
      consider(Tparm(caps_.cuf, col - cur_col));
      // Writing the cells in between again may be shorter still.
      if (rewrite && col - cur_col <= 8) {
        std::string cells;
        bool fits = true;
        for (int c = cur_col; c < col && fits; ++c) {
          const Look& look = shown_.looks[static_cast<size_t>(row - 1) * shown_cols_ + (c - 1)];
          fits = PenFits(look);
          AppendUtf8(cells, look.glyph.ch);
        }
        if (fits) consider(std::move(cells));
      }
    } else {
      const int n = cur_col - col;
      consider(Tparm(caps_.cub, n));
      if (!caps_.cub1.empty() && n <= 8) {
        std::string steps;
        for (int i = 0; i < n; ++i) steps += caps_.cub1;
        consider(std::move(steps));
      }
    }
  }
  out += best;
  shown_.row = row;
  shown_.col = col;
}

void ScreenRenderer::PlaceCursor(const CursorState& cursor, int rows, int cols, std::string& out) {
  // A tall cursor (four scan lines or more) is the insert shape of both field
  // editors; a short one is their overwrite shape.
  const bool block = cursor.end - cursor.start >= 4;
  int visibility = 0;
  if (cursor.visible) visibility = (block && !caps_.cursor_shapes && !caps_.cvvis.empty()) ? 2 : 1;
  if (visibility != shown_.visibility) {
    // Some cvvis strings only make a shown cursor stand out: cnorm first.
    if (visibility != 0) out += caps_.cnorm;
    if (visibility == 0) out += caps_.civis;
    if (visibility == 2) out += caps_.cvvis;
    shown_.visibility = visibility;
  }
  if (!cursor.visible) return;
  MoveTo(std::clamp(cursor.row, 1, rows), std::clamp(cursor.col, 1, cols), out);
  if (caps_.cursor_shapes) {
    const int shape = block ? 2 : 4;  // steady block, steady underline
    if (shape != shown_.shape) {
      out += "\x1b[" + std::to_string(shape) + " q";
      shown_.shape = shape;
      shape_changed_ = true;
    }
  }
}

std::string ScreenRenderer::TooSmall(const Screen& screen, int rows, int cols) {
  if (too_small_) return {};
  too_small_ = true;
  full_ = true;
  std::string notice = "Tarnovelle VX needs a terminal of " + std::to_string(screen.Cols()) +
                       " x " + std::to_string(screen.Rows()) + " (this one is " +
                       std::to_string(cols) + " x " + std::to_string(rows) + ")";
  if (screen.RowsNeeded() < screen.Rows())
    notice += "; " + std::to_string(screen.Cols()) + " x " + std::to_string(screen.RowsNeeded()) +
              " will do";
  std::string out = caps_.sgr0;
  AfterReset();
  if (shown_.line_set != LineSet::kOff) out += caps_.rmacs;
  shown_.line_set = LineSet::kOff;
  out += caps_.clear;
  int row = 1;
  for (const std::string& line : WrapWords(notice, cols)) {
    if (row > rows) break;
    if (row > 1) out += Tparm(caps_.cup, row - 1, 0);
    out += line;
    ++row;
  }
  out += caps_.civis;
  shown_.pen_known = true;
  shown_.pen = Pen{};
  shown_.row = shown_.col = 0;
  shown_.visibility = caps_.civis.empty() ? -1 : 0;
  return out;
}

std::string ScreenRenderer::Render(const Screen& screen, int rows, int cols) {
  if (rows != term_rows_ || cols != term_cols_) {
    term_rows_ = rows;
    term_cols_ = cols;
    full_ = true;
    too_small_ = false;
  }
  const RowView view = screen.ViewOn(rows);
  if (view.rows > rows || screen.Cols() > cols) return TooSmall(screen, rows, cols);
  too_small_ = false;

  // Terminal row t shows screen row view.ScreenRow(t); what the terminal
  // shows is kept by terminal row.
  const int shown_rows = view.rows;
  const int model_cols = screen.Cols();
  if (shown_rows != shown_rows_ || model_cols != shown_cols_ || view.left_out != shown_left_out_ ||
      screen.repaint_generation != shown_generation_)
    full_ = true;

  CursorState cursor = screen.cursor;
  cursor.row = view.TerminalRow(cursor.row);
  const std::vector<Look> wanted = WantedLooks(screen, view);
  std::string out;
  if (full_) {
    // sgr0 in full also resets what the pen does not track (character sets).
    out += caps_.sgr0;
    AfterReset();
    // Terminals that shift to their line-drawing set (SO) have it named first.
    if (line_set_) out += caps_.enacs;
    shown_.pen_known = true;
    shown_.pen = Pen{};
    out += caps_.clear;
    shown_.row = shown_.col = 1;
    const size_t n = static_cast<size_t>(shown_rows) * model_cols;
    shown_.looks.assign(n, cleared_);
    shown_.cells.assign(n, Cell{});
    shown_rows_ = shown_rows;
    shown_cols_ = model_cols;
    shown_left_out_ = view.left_out;
    shown_generation_ = screen.repaint_generation;
    full_ = false;
    WriteRows(screen, view, wanted, true, rows, cols, out);
    PlaceCursor(cursor, rows, cols, out);
    return out;
  }

  // Rows moved together: every way of moving them is tried on a copy of what
  // the terminal shows, and the fewest bytes win, writing the rows again
  // among them.
  const std::vector<Scroll> scrolls = ScrollCandidates(wanted);
  const Shown before = scrolls.empty() ? Shown{} : shown_;
  WriteRows(screen, view, wanted, false, rows, cols, out);
  PlaceCursor(cursor, rows, cols, out);
  if (scrolls.empty()) return out;
  Shown best = std::move(shown_);
  for (const Scroll& scroll : scrolls) {
    shown_ = before;
    std::string scrolled;
    ApplyScroll(scroll, scrolled);
    const Shown after = shown_;
    // The rows that came in first where the scroll left the cursor on them,
    // or all from the top.
    for (const int first_row : {after.row > 1 ? after.row : 0, 1}) {
      if (first_row == 0) continue;
      shown_ = after;
      std::string moved = scrolled;
      WriteRows(screen, view, wanted, false, rows, cols, moved, first_row);
      PlaceCursor(cursor, rows, cols, moved);
      if (moved.size() < out.size()) {
        out = std::move(moved);
        best = std::move(shown_);
      }
    }
  }
  shown_ = std::move(best);
  return out;
}

void ScreenRenderer::WriteRows(const Screen& screen, const RowView& view,
                               const std::vector<Look>& wanted, bool full, int rows, int cols,
                               std::string& out, int first_row) {
  const int model_cols = shown_cols_;
  std::vector<Look>& looks = shown_.looks;
  std::vector<Cell>& cells = shown_.cells;
  const bool corner_scrolls = caps_.auto_margin && !caps_.late_wrap;
  first_row = std::clamp(first_row, 1, std::max(shown_rows_, 1));
  for (int i = 0; i < shown_rows_; ++i) {
    const int r = (first_row - 1 + i) % shown_rows_ + 1;
    const int m = view.ScreenRow(r);
    const size_t row_start = static_cast<size_t>(r - 1) * model_cols;
    int c = 1;
    if (!full)
      while (c <= model_cols && screen.At(m, c) == cells[row_start + c - 1]) ++c;
    if (c > model_cols) continue;
    // From `tail` on the row is to be cleared cells. An erase to the end of
    // the line gives them; it starts in column 1, so that the row is the
    // same as after a clear of the screen (which tmux, for one, tells
    // apart), and the cells before `tail` are written again.
    int tail = model_cols + 1;
    if (!caps_.el.empty())
      while (tail > 1 && wanted[row_start + (tail - 2)] == cleared_) --tail;
    bool row_erased = false;
    for (int k = tail; k <= model_cols && !row_erased; ++k)
      row_erased = looks[row_start + (k - 1)] != cleared_;
    if (row_erased) {
      MoveTo(r, 1, out);
      SetPen(cleared_, out);
      out += caps_.el;
      std::fill_n(looks.begin() + static_cast<ptrdiff_t>(row_start), model_cols, cleared_);
      std::fill_n(cells.begin() + static_cast<ptrdiff_t>(row_start), model_cols, Cell{});
      c = 1;
    }
    for (int k = tail; k <= model_cols; ++k) cells[row_start + (k - 1)] = screen.At(m, k);
    for (; c < tail; ++c) {
      const size_t i = row_start + (c - 1);
      const Cell& cell = screen.At(m, c);
      if (!full && cell == cells[i]) continue;
      const Look& look = wanted[i];
      if (look == looks[i]) {
        cells[i] = cell;
        continue;
      }
      // Writing there would scroll; the cell keeps what it shows.
      if (corner_scrolls && r == rows && c == cols) continue;
      cells[i] = cell;
      if (look == cleared_ && !caps_.ech.empty()) {
        // A long run of blanks inside the row: erased where that is shorter
        // than writing them and moving on after.
        int n = 1;
        while (c + n < tail && wanted[i + n] == cleared_) ++n;
        const std::string erase = Tparm(caps_.ech, n);
        if (static_cast<size_t>(n) > erase.size() + 6) {
          MoveTo(r, c, out);
          SetPen(cleared_, out);
          out += erase;
          for (int k = c; k < c + n; ++k) {
            cells[row_start + (k - 1)] = screen.At(m, k);
            looks[row_start + (k - 1)] = cleared_;
          }
          c += n - 1;
          continue;
        }
      }
      MoveTo(r, c, out);
      SetPen(look, out);
      const size_t char_start = out.size();
      AppendUtf8(out, look.glyph.ch);
      looks[i] = look;
      if (caps_.repeat && look.glyph.ch < 0x80 && !look.glyph.line_set) {
        // A run of the same character as one repeat; plain ASCII only, as
        // many terminals repeat nothing else.
        int n = 0;
        while (c + n + 1 < tail && !(corner_scrolls && r == rows && c + n + 1 == cols) &&
               wanted[i + n + 1] == look)
          ++n;
        const std::string repeat = "\x1b[" + std::to_string(n) + "b";
        if (static_cast<size_t>(n) * (out.size() - char_start) > repeat.size()) {
          out += repeat;
          for (int k = c + 1; k <= c + n; ++k) {
            cells[row_start + (k - 1)] = screen.At(m, k);
            looks[row_start + (k - 1)] = look;
          }
          c += n;
        }
      }
      // After the last column the terminal waits to wrap: where the cursor
      // is then differs between terminals.
      if (c >= cols)
        shown_.row = shown_.col = 0;
      else
        shown_.col = c + 1;
    }
  }
}

namespace {

// A look as one number, for comparing rows quickly.
template <typename Look>
uint64_t LookKey(const Look& look) {
  return static_cast<uint64_t>(look.glyph.ch) | uint64_t{look.glyph.line_set} << 21 |
         uint64_t{static_cast<uint8_t>(look.pen.fg)} << 22 |
         uint64_t{static_cast<uint8_t>(look.pen.bg)} << 30 | uint64_t{look.pen.bold} << 38 |
         uint64_t{look.pen.blink} << 39 | uint64_t{look.pen.reverse} << 40;
}

}  // namespace

std::vector<ScreenRenderer::Scroll> ScreenRenderer::ScrollCandidates(
    const std::vector<Look>& wanted) const {
  const bool regions = !caps_.csr.empty() && (!caps_.ind.empty() || !caps_.indn.empty()) &&
                       (!caps_.ri.empty() || !caps_.rin.empty());
  const bool lines =
      (!caps_.il1.empty() || !caps_.il.empty()) && (!caps_.dl1.empty() || !caps_.dl.empty());
  if (!regions && !lines) return {};
  const int n = shown_rows_;
  const int cols = shown_cols_;
  const size_t cells = static_cast<size_t>(n) * cols;
  std::vector<uint64_t> want(cells), have(cells);
  for (size_t i = 0; i < cells; ++i) {
    want[i] = LookKey(wanted[i]);
    have[i] = LookKey(shown_.looks[i]);
  }
  const uint64_t blank_key = LookKey(cleared_);
  auto row_of = [&](const std::vector<uint64_t>& keys, int r) {
    return std::span<const uint64_t>(&keys[static_cast<size_t>(r - 1) * cols],
                                     static_cast<size_t>(cols));
  };
  auto same = [](std::span<const uint64_t> a, std::span<const uint64_t> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  };
  // The cells that differ between the screen's row r and the terminal's row
  // s: the cost of making row s show row r, counted in cells.
  auto differing = [&](int r, int s) {
    const uint64_t* a = &want[static_cast<size_t>(r - 1) * cols];
    const uint64_t* b = &have[static_cast<size_t>(s - 1) * cols];
    int d = 0;
    for (int c = 0; c < cols; ++c) d += a[c] != b[c];
    return d;
  };

  // Only where rows changed: a scroll needs two at least. The distances
  // worth a look are those at which a changed row that is not blank stands
  // whole on the terminal already.
  std::vector<int> stay_cost(static_cast<size_t>(n) + 1, 0);   // row r where it is
  std::vector<int> blank_cost(static_cast<size_t>(n) + 1, 0);  // row r on a blank row
  int changed = 0;
  std::vector<int> distances;  // s - r for row r found at row s
  for (int r = 1; r <= n; ++r) {
    const auto row = row_of(want, r);
    for (const uint64_t key : row) blank_cost[r] += key != blank_key;
    if (same(row, row_of(have, r))) continue;
    ++changed;
    stay_cost[r] = differing(r, r);
    if (blank_cost[r] == 0) continue;
    for (int s = 1; s <= n; ++s)
      if (s != r && same(row, row_of(have, s)) &&
          std::find(distances.begin(), distances.end(), s - r) == distances.end())
        distances.push_back(s - r);
  }
  if (changed < 2 || distances.empty()) return {};

  // For each distance the region that saves the most cells, ties going to
  // the smaller region. Rows top..bottom moved up by k: row r shows what row
  // r + k showed, the last k rows come in blank; moved down likewise.
  struct Found {
    Scroll scroll;
    int saved = 0;
  };
  std::vector<Found> found;
  std::vector<int> moved(static_cast<size_t>(n) + 2), blank(static_cast<size_t>(n) + 2);
  for (const int by : distances) {
    const int k = std::abs(by);
    // Prefix sums of the saving of each row, moved and come in blank.
    moved[0] = blank[0] = 0;
    for (int r = 1; r <= n; ++r) {
      const int from = r + by;
      const int move_cost = from >= 1 && from <= n ? differing(r, from) : cols + 1;
      moved[r] = moved[r - 1] + stay_cost[r] - move_cost;
      blank[r] = blank[r - 1] + stay_cost[r] - blank_cost[r];
    }
    Found best;
    for (int top = 1; top + k <= n; ++top)
      for (int bottom = top + k; bottom <= n; ++bottom) {
        // Up: rows top..bottom-k moved, bottom-k+1..bottom blank; down:
        // top..top+k-1 blank, top+k..bottom moved.
        const int saved =
            by > 0 ? moved[bottom - k] - moved[top - 1] + blank[bottom] - blank[bottom - k]
                   : blank[top + k - 1] - blank[top - 1] + moved[bottom] - moved[top + k - 1];
        if (saved > best.saved || (saved == best.saved && saved > 0 &&
                                   bottom - top < best.scroll.bottom - best.scroll.top))
          best = {{top, bottom, by, false}, saved};
      }
    // A scroll costs a dozen bytes or more.
    if (best.saved > 12) found.push_back(best);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.saved > b.saved; });
  std::vector<Scroll> scrolls;
  const bool default_pen = shown_.pen_known && shown_.pen.bg < 0 && !shown_.pen.reverse;
  for (size_t i = 0; i < found.size() && i < 2; ++i)
    for (const bool region : {false, true})
      for (const bool keep_pen : {false, true}) {
        // Without a pen to keep it is the same scroll; on a terminal wider
        // than the screen the rows that come in would keep its background
        // beyond the screen's last column, where nothing is written.
        if (keep_pen && (default_pen || shown_cols_ < term_cols_)) continue;
        Scroll scroll = found[i].scroll;
        scroll.region = region;
        scroll.keep_pen = keep_pen;
        if (CanScroll(scroll)) scrolls.push_back(scroll);
      }
  return scrolls;
}

bool ScreenRenderer::CanScroll(const Scroll& s) const {
  const bool up = s.by > 0;
  if (s.region) {
    const bool whole = s.top == 1 && s.bottom == term_rows_;
    return (whole || !caps_.csr.empty()) && (up ? !caps_.ind.empty() || !caps_.indn.empty()
                                                : !caps_.ri.empty() || !caps_.rin.empty());
  }
  // Rows are deleted, then inserted, so that the rows below the region come
  // back where they were; a region that ends at the terminal's bottom needs
  // only one of them when it moves up.
  const bool deletes = !caps_.dl1.empty() || !caps_.dl.empty();
  const bool inserts = !caps_.il1.empty() || !caps_.il.empty();
  return deletes && (inserts || (up && s.bottom == term_rows_));
}

std::string ScreenRenderer::Repeated(const std::string& one, const std::string& parameterised,
                                     int n) const {
  std::string times;
  if (!one.empty())
    for (int i = 0; i < n; ++i) times += one;
  const std::string once = Tparm(parameterised, n);
  if (times.empty() || (!once.empty() && once.size() < times.size())) return once;
  return times;
}

void ScreenRenderer::ApplyScroll(const Scroll& s, std::string& out) {
  const int n = std::abs(s.by);
  const bool up = s.by > 0;
  // The rows that come in are blank in the current background colour on
  // many terminals, whatever their terminfo entry says of bce (tmux, for
  // one): in the terminal's own colours where the pen is set to them first,
  // as a clear leaves them.
  const bool default_pen = shown_.pen_known && shown_.pen.bg < 0 && !shown_.pen.reverse;
  if (!default_pen && !s.keep_pen) SetAttributes(Pen{}, out);
  const bool blank = default_pen || !s.keep_pen;
  if (s.region) {
    const bool whole = s.top == 1 && s.bottom == term_rows_;
    if (!whole) {
      out += Tparm(caps_.csr, s.top - 1, s.bottom - 1);
      shown_.row = shown_.col = 0;  // where csr leaves the cursor is the terminal's affair
    }
    MoveTo(up ? s.bottom : s.top, 1, out, false);
    out += up ? Repeated(caps_.ind, caps_.indn, n) : Repeated(caps_.ri, caps_.rin, n);
    if (!whole) {
      out += Tparm(caps_.csr, 0, term_rows_ - 1);
      shown_.row = shown_.col = 0;
    }
  } else if (up) {
    MoveTo(s.top, 1, out, false);
    out += Repeated(caps_.dl1, caps_.dl, n);
    if (s.bottom < term_rows_) {
      MoveTo(s.bottom - n + 1, 1, out, false);
      out += Repeated(caps_.il1, caps_.il, n);
    }
  } else {
    if (s.bottom < term_rows_) {
      MoveTo(s.bottom - n + 1, 1, out, false);
      out += Repeated(caps_.dl1, caps_.dl, n);
    }
    MoveTo(s.top, 1, out, false);
    out += Repeated(caps_.il1, caps_.il, n);
  }
  // The rows as they are now.
  const auto cols = static_cast<ptrdiff_t>(shown_cols_);
  auto row = [cols](auto& cells, int r) { return cells.begin() + (r - 1) * cols; };
  auto move = [&](auto& cells, const auto& fill) {
    if (up) {
      std::copy(row(cells, s.top + n), row(cells, s.bottom + 1), row(cells, s.top));
      std::fill(row(cells, s.bottom - n + 1), row(cells, s.bottom + 1), fill);
    } else {
      std::copy_backward(row(cells, s.top), row(cells, s.bottom - n + 1), row(cells, s.bottom + 1));
      std::fill(row(cells, s.top), row(cells, s.top + n), fill);
    }
  };
  move(shown_.looks, blank ? cleared_ : unknown_);
  // No screen holds a cell of attribute 255.
  move(shown_.cells, blank ? Cell{} : Cell{' ', 0xff});
}

void ScreenRenderer::Invalidate() {
  full_ = true;
  too_small_ = false;
  shown_.pen_known = false;
  // Whatever ran meanwhile may have left the line-drawing set on.
  shown_.line_set = line_set_ ? LineSet::kMaybeOn : LineSet::kOff;
  shown_.row = shown_.col = 0;
  shown_.visibility = -1;
  shown_.shape = -1;
}

std::string ScreenRenderer::Reset() const {
  std::string out = caps_.sgr0 + caps_.cnorm;
  if (line_set_) out += caps_.rmacs;
  if (caps_.cursor_shapes && shape_changed_) out += "\x1b[0 q";
  return out;
}

}  // namespace tnvx
