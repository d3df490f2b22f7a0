#include "console/screen_renderer.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

#include <algorithm>
#include <array>
#include <initializer_list>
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
}

ScreenRenderer::Glyph ScreenRenderer::GlyphOf(uint8_t code) const {
  if (caps_.utf8) return {Cp437ToUnicode(code), false};
  const NarrowGlyph g = NarrowGlyphOf(code);
  if (g.line != 0 && line_chars_[static_cast<unsigned char>(g.line)] != 0)
    return {static_cast<char32_t>(line_chars_[static_cast<unsigned char>(g.line)]), true};
  return {static_cast<char32_t>(static_cast<unsigned char>(g.ascii)), false};
}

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
  return {GlyphOf(cell.ch), PenOf(cell.attr)};
}

bool ScreenRenderer::PenFits(const Look& look) const {
  return pen_known_ && pen_ == look.pen &&
         line_set_state_ == (look.glyph.line_set ? LineSet::kOn : LineSet::kOff);
}

void ScreenRenderer::SetPen(const Look& look, std::string& out) {
  if (!pen_known_ || pen_ != look.pen) {
    // Joined attribute codes reset with "ESC [ 0 m", which leaves the
    // character set alone; sgr0 itself may not.
    if (PenResets(look.pen) && !ansi_sgr_) AfterReset();
    out += PenChange(look.pen);
    pen_ = look.pen;
    pen_known_ = true;
  }
  if (look.glyph.line_set && line_set_state_ != LineSet::kOn) {
    out += caps_.smacs;
    line_set_state_ = LineSet::kOn;
  } else if (!look.glyph.line_set && line_set_state_ != LineSet::kOff) {
    out += caps_.rmacs;
    line_set_state_ = LineSet::kOff;
  }
}

void ScreenRenderer::AfterReset() {
  if (sgr0_ends_line_set_)
    line_set_state_ = LineSet::kOff;
  else if (line_set_state_ == LineSet::kOn)
    line_set_state_ = LineSet::kMaybeOn;
}

bool ScreenRenderer::PenResets(const Pen& to) const {
  return !pen_known_ || (pen_.bold && !to.bold) || (pen_.blink && !to.blink) ||
         (pen_.reverse && !to.reverse) || (to.fg < 0 && pen_.fg >= 0) ||
         (to.bg < 0 && pen_.bg >= 0);
}

std::string ScreenRenderer::PenChange(const Pen& to) const {
  const bool reset = PenResets(to);
  const Pen from = reset ? Pen{} : pen_;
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

void ScreenRenderer::MoveTo(int row, int col, std::string& out) {
  if (cur_row_ == row && cur_col_ == col) return;
  std::string best = Tparm(caps_.cup, row - 1, col - 1);
  auto consider = [&best](std::string s) {
    if (!s.empty() && s.size() < best.size()) best = std::move(s);
  };
  if (cur_row_ == row && cur_col_ > 0) {
    consider(Tparm(caps_.hpa, col - 1));
    if (col == 1) consider(caps_.cr);
    if (col > cur_col_) {
      consider(Tparm(caps_.cuf, col - cur_col_));
      // Writing the cells in between again may be shorter still.
      if (col - cur_col_ <= 8) {
        std::string cells;
        bool fits = true;
        for (int c = cur_col_; c < col && fits; ++c) {
          const Look& look = shown_[static_cast<size_t>(row - 1) * shown_cols_ + (c - 1)];
          fits = PenFits(look);
          AppendUtf8(cells, look.glyph.ch);
        }
        if (fits) consider(std::move(cells));
      }
    } else {
      const int n = cur_col_ - col;
      consider(Tparm(caps_.cub, n));
      if (!caps_.cub1.empty() && n <= 8) {
        std::string steps;
        for (int i = 0; i < n; ++i) steps += caps_.cub1;
        consider(std::move(steps));
      }
    }
  }
  out += best;
  cur_row_ = row;
  cur_col_ = col;
}

void ScreenRenderer::PlaceCursor(const CursorState& cursor, int rows, int cols, std::string& out) {
  // A tall cursor (four scan lines or more) is the insert shape of both field
  // editors; a short one is their overwrite shape.
  const bool block = cursor.end - cursor.start >= 4;
  int visibility = 0;
  if (cursor.visible) visibility = (block && !caps_.cursor_shapes && !caps_.cvvis.empty()) ? 2 : 1;
  if (visibility != visibility_) {
    // Some cvvis strings only make a shown cursor stand out: cnorm first.
    if (visibility != 0) out += caps_.cnorm;
    if (visibility == 0) out += caps_.civis;
    if (visibility == 2) out += caps_.cvvis;
    visibility_ = visibility;
  }
  if (!cursor.visible) return;
  MoveTo(std::clamp(cursor.row, 1, rows), std::clamp(cursor.col, 1, cols), out);
  if (caps_.cursor_shapes) {
    const int shape = block ? 2 : 4;  // steady block, steady underline
    if (shape != shape_) {
      out += "\x1b[" + std::to_string(shape) + " q";
      shape_ = shape;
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
  if (line_set_state_ != LineSet::kOff) out += caps_.rmacs;
  line_set_state_ = LineSet::kOff;
  out += caps_.clear;
  int row = 1;
  for (const std::string& line : WrapWords(notice, cols)) {
    if (row > rows) break;
    if (row > 1) out += Tparm(caps_.cup, row - 1, 0);
    out += line;
    ++row;
  }
  out += caps_.civis;
  pen_known_ = true;
  pen_ = Pen{};
  cur_row_ = cur_col_ = 0;
  visibility_ = caps_.civis.empty() ? -1 : 0;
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

  std::string out;
  const bool full = full_;
  if (full) {
    // sgr0 in full also resets what the pen does not track (character sets).
    out += caps_.sgr0;
    AfterReset();
    // Terminals that shift to their line-drawing set (SO) have it named first.
    if (line_set_) out += caps_.enacs;
    pen_known_ = true;
    pen_ = Pen{};
    out += caps_.clear;
    cur_row_ = cur_col_ = 1;
    const size_t n = static_cast<size_t>(shown_rows) * model_cols;
    shown_.assign(n, cleared_);
    shown_cells_.assign(n, Cell{});
    shown_rows_ = shown_rows;
    shown_cols_ = model_cols;
    shown_left_out_ = view.left_out;
    shown_generation_ = screen.repaint_generation;
    full_ = false;
  }
  const bool corner_scrolls = caps_.auto_margin && !caps_.late_wrap;
  for (int r = 1; r <= shown_rows; ++r) {
    const int m = view.ScreenRow(r);
    const size_t row_start = static_cast<size_t>(r - 1) * model_cols;
    int c = 1;
    if (!full)
      while (c <= model_cols && screen.At(m, c) == shown_cells_[row_start + c - 1]) ++c;
    if (c > model_cols) continue;
    // From `tail` on the row is to be cleared cells. An erase to the end of
    // the line gives them; it starts in column 1, so that the row is the
    // same as after a clear of the screen (which tmux, for one, tells
    // apart), and the cells before `tail` are written again.
    int tail = model_cols + 1;
    if (!caps_.el.empty())
      while (tail > 1 && LookOf(screen.At(m, tail - 1)) == cleared_) --tail;
    bool row_erased = false;
    for (int k = tail; k <= model_cols && !row_erased; ++k)
      row_erased = shown_[row_start + (k - 1)] != cleared_;
    if (row_erased) {
      MoveTo(r, 1, out);
      SetPen(cleared_, out);
      out += caps_.el;
      std::fill_n(shown_.begin() + static_cast<ptrdiff_t>(row_start), model_cols, cleared_);
      c = 1;
    }
    for (int k = tail; k <= model_cols; ++k) shown_cells_[row_start + (k - 1)] = screen.At(m, k);
    for (; c < tail; ++c) {
      const size_t i = row_start + (c - 1);
      const Cell& cell = screen.At(m, c);
      if (!full && !row_erased && cell == shown_cells_[i]) continue;
      shown_cells_[i] = cell;
      const Look look = LookOf(cell);
      if (look == shown_[i]) continue;
      if (corner_scrolls && r == rows && c == cols) continue;  // writing there would scroll
      if (look == cleared_ && !caps_.ech.empty()) {
        // A long run of blanks inside the row: erased where that is shorter
        // than writing them and moving on after.
        int n = 1;
        while (c + n < tail && LookOf(screen.At(m, c + n)) == cleared_) ++n;
        const std::string erase = Tparm(caps_.ech, n);
        if (static_cast<size_t>(n) > erase.size() + 6) {
          MoveTo(r, c, out);
          SetPen(cleared_, out);
          out += erase;
          for (int k = c; k < c + n; ++k) {
            shown_cells_[row_start + (k - 1)] = screen.At(m, k);
            shown_[row_start + (k - 1)] = cleared_;
          }
          c += n - 1;
          continue;
        }
      }
      MoveTo(r, c, out);
      SetPen(look, out);
      const size_t char_start = out.size();
      AppendUtf8(out, look.glyph.ch);
      shown_[i] = look;
      if (caps_.repeat && look.glyph.ch < 0x80 && !look.glyph.line_set) {
        // A run of the same character as one repeat; plain ASCII only, as
        // many terminals repeat nothing else.
        int n = 0;
        while (c + n + 1 < tail && !(corner_scrolls && r == rows && c + n + 1 == cols) &&
               LookOf(screen.At(m, c + n + 1)) == look)
          ++n;
        const std::string repeat = "\x1b[" + std::to_string(n) + "b";
        if (static_cast<size_t>(n) * (out.size() - char_start) > repeat.size()) {
          out += repeat;
          for (int k = c + 1; k <= c + n; ++k) {
            shown_cells_[row_start + (k - 1)] = screen.At(m, k);
            shown_[row_start + (k - 1)] = look;
          }
          c += n;
        }
      }
      // After the last column the terminal waits to wrap: where the cursor
      // is then differs between terminals.
      if (c >= cols)
        cur_row_ = cur_col_ = 0;
      else
        cur_col_ = c + 1;
    }
  }
  CursorState cursor = screen.cursor;
  cursor.row = view.TerminalRow(cursor.row);
  PlaceCursor(cursor, rows, cols, out);
  return out;
}

void ScreenRenderer::Invalidate() {
  full_ = true;
  too_small_ = false;
  pen_known_ = false;
  // Whatever ran meanwhile may have left the line-drawing set on.
  line_set_state_ = line_set_ ? LineSet::kMaybeOn : LineSet::kOff;
  cur_row_ = cur_col_ = 0;
  visibility_ = -1;
  shape_ = -1;
}

std::string ScreenRenderer::Reset() const {
  std::string out = caps_.sgr0 + caps_.cnorm;
  if (line_set_) out += caps_.rmacs;
  if (caps_.cursor_shapes && shape_changed_) out += "\x1b[0 q";
  return out;
}

}  // namespace tnvx
