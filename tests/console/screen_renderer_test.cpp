// The renderer's bytes, played on a small terminal emulator
// (support/terminal_emulator.h): after every render the emulated terminal
// must show the screen exactly, and the bytes must be few.
#include "console/screen_renderer.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "files/cp437.h"
#include "support/terminal_emulator.h"

#undef lines
#undef columns

namespace tnvx {
namespace {

using Pen = ScreenRenderer::Pen;

using Emulator = testing::TerminalEmulator;

// The capabilities of a terminfo entry, or nothing where this machine has
// no such entry.
std::optional<TerminalCaps> CapsOf(const char* term, bool shapes = true) {
  // With /dev/null the result does not depend on where the test's output goes. The error pointer
  // matters as well: without it setupterm would end the process for an unknown terminal instead of
  // returning. FromTerminfo reads the entry that setupterm has just loaded, so it must come after
  // it.
  const int fd = open("/dev/null", O_WRONLY);
  int error = 0;
  const bool ok = setupterm(const_cast<char*>(term), fd, &error) == OK;
  close(fd);
  if (!ok) return std::nullopt;
  TerminalCaps caps = TerminalCaps::FromTerminfo();
  caps.cursor_shapes = shapes;
  return caps;
}

// How the renderer's terminal shows a character of the PC set.
char32_t Shown(const ScreenRenderer& renderer, uint8_t code) {
  const ScreenRenderer::Glyph glyph = renderer.GlyphOf(code);
  return glyph.line_set ? Emulator::LineDrawing(glyph.ch) : glyph.ch;
}

// The emulated terminal shows the screen: every cell of the model (without
// the fold row on a terminal one row short), blank beyond it, and the cursor.
::testing::AssertionResult Shows(const Emulator& emu, const ScreenRenderer& renderer,
                                 const Screen& screen, int rows, int cols) {
  const RowView view = screen.ViewOn(rows);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const Emulator::TermCell& got = emu.At(r, c);
      const bool inside = r <= view.rows && c <= screen.Cols();
      const int m = view.ScreenRow(r);
      const char32_t ch = inside ? Shown(renderer, screen.At(m, c).ch) : U' ';
      const Pen pen = inside ? renderer.PenOf(screen.At(m, c).attr) : Pen{};
      if (got.ch != ch || !(got.pen == pen))
        return ::testing::AssertionFailure()
               << "cell " << r << "," << c << ": U+" << std::hex << uint32_t(got.ch) << " fg "
               << std::dec << int(got.pen.fg) << " bg " << int(got.pen.bg) << ", expected U+"
               << std::hex << uint32_t(ch) << " fg " << std::dec << int(pen.fg) << " bg "
               << int(pen.bg);
    }
  if (emu.wrap_scrolled()) return ::testing::AssertionFailure() << "the terminal scrolled";
  // Without civis the cursor stays visible all the time.
  if (screen.cursor.visible != emu.visible() && !renderer.caps().civis.empty())
    return ::testing::AssertionFailure() << "cursor visibility";
  const int cursor_row = view.TerminalRow(screen.cursor.row);
  if (screen.cursor.visible && (emu.row() != cursor_row || emu.col() != screen.cursor.col))
    return ::testing::AssertionFailure() << "cursor at " << emu.row() << "," << emu.col()
                                         << ", expected " << cursor_row << "," << screen.cursor.col;
  return ::testing::AssertionSuccess();
}

// Changes of the kinds screens make: texts, cleared and framed windows,
// restored rectangles, painted bars, single cells, the cursor.
void RandomChange(Screen& s, std::mt19937& rng, std::vector<std::vector<uint16_t>>& saved) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Attribute 7 stands here three times to make text in the terminal's own colours more frequent
  // than the rest.
  constexpr int kAttrs[] = {7, 7, 7, 11, 13, 112, 12, 14, 15, 0x87, 29, 0, 0x70, 0x1F, 113};
  const int attr = kAttrs[pick(0, static_cast<int>(std::size(kAttrs)) - 1)];
  const int r1 = pick(1, s.Rows());
  const int c1 = pick(1, s.Cols());
  const int r2 = pick(r1, s.Rows());
  const int c2 = pick(c1, s.Cols());
  switch (pick(0, 7)) {
    case 0: {
      std::string text;
      // About a quarter of the characters are blanks and an eighth come from the upper half of the
      // code page, which needs several UTF-8 bytes each.
      for (int n = pick(1, 30); n > 0; --n)
        text += static_cast<char>(pick(0, 3) == 0   ? ' '
                                  : pick(0, 5) == 0 ? pick(128, 255)
                                                    : pick(33, 126));
      s.PrintAt(text, r1, c1, attr);
      break;
    }
    case 1:
      s.ClearRect(r1, c1, r2, c2, attr);
      s.FrameOnPage(r1, c1, r2, c2, 1, 11);
      break;
    case 2:
      saved.push_back(s.SaveRect(1, 1, s.Rows(), s.Cols()));
      s.ClearRect(r1, c1, r2, c2, pick(0, 1) ? 13 : 7);
      break;
    case 3:
      if (!saved.empty()) {
        s.RestoreRect(1, 1, s.Rows(), s.Cols(), saved.back());
        saved.pop_back();
      }
      break;
    case 4:
      s.PaintRect(r1, c1, r1, c2, 112);
      break;
    case 5:
      s.Put(r1, c1, static_cast<uint8_t>(pick(0, 255)), attr);
      break;
    case 6:
      s.Locate(r1, c1);
      s.ShowCursor(pick(0, 3) != 0);
      s.CursorShape(pick(0, 1) ? 0 : 6, 7);
      break;
    default:
      s.ClearRect(r1, 1, r1, s.Cols(), 7);
      break;
  }
}

// The fixed seed makes a failing step come up again on the next run. The second size is larger
// than the model, which tests the area around it.
TEST(ScreenRenderer, TerminalShowsTheScreenAfterEveryRender) {
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100"}) {
    SCOPED_TRACE(term);
    std::optional<TerminalCaps> caps = CapsOf(term);
    if (!caps) continue;
    for (const auto& [rows, cols] : {std::pair{25, 80}, std::pair{30, 100}}) {
      ScreenRenderer renderer(*caps);
      Emulator emu(rows, cols);
      Screen screen;
      std::mt19937 rng(7);
      std::vector<std::vector<uint16_t>> saved;
      for (int step = 0; step < 400; ++step) {
        for (int n = std::uniform_int_distribution<int>(1, 4)(rng); n > 0; --n)
          RandomChange(screen, rng, saved);
        // True at steps 50, 147, 244 and 341, so repaints are asked for in the middle of a run,
        // with old contents still on the terminal.
        if (step % 97 == 50) ++screen.repaint_generation;
        emu.Feed(renderer.Render(screen, rows, cols));
        // Has to stop at the first difference, because later renders build on what the terminal
        // shows now.
        ASSERT_TRUE(Shows(emu, renderer, screen, rows, cols)) << "step " << step;
      }
    }
  }
}

// The renderer for the terminal most terminals say they are.
class XtermRendering : public ::testing::Test {
 protected:
  XtermRendering() : renderer(Caps()) {}
  static TerminalCaps Caps() {
    std::optional<TerminalCaps> caps = CapsOf("xterm-256color");
    // A missing entry makes these tests fail rather than be skipped.
    if (!caps) throw std::runtime_error("no xterm-256color terminfo entry");
    return *caps;
  }
  ScreenRenderer renderer;
};

// A terminal of 80 x 25 gets the model into its last cell as well.
TEST_F(XtermRendering, LastCellOfAnExactFit) {
  Emulator emu(25, 80);
  Screen screen;
  screen.PrintAt("xy", 25, 79, 11);
  screen.PrintAt("z", 24, 80, 13);
  emu.Feed(renderer.Render(screen, 25, 80));
  EXPECT_TRUE(Shows(emu, renderer, screen, 25, 80));
  // The corner cell alone changes now. Writing it leaves a wrap pending, and one more character
  // sent before a cursor move would scroll the terminal.
  screen.PrintAt("q", 25, 80, 12);
  emu.Feed(renderer.Render(screen, 25, 80));
  EXPECT_TRUE(Shows(emu, renderer, screen, 25, 80));
}

TEST_F(XtermRendering, FirstScreenIsAClearAndTheTextsOnly) {
  Screen screen;
  screen.Cls();  // attribute 7, the terminal's own colours
  // Reset, home, clear and hide the cursor: the clear has already made the blanks, so none are
  // sent.
  EXPECT_EQ(renderer.Render(screen, 25, 80), "\x1b(B\x1b[m\x1b[H\x1b[2J\x1b[?25l");
  // A framed window cleared in 13 needs its blanks; text around blanks in
  // the terminal's colours does not.
  screen.ClearRect(5, 10, 7, 20, 13);
  screen.PrintAt("Main Menu", 1, 30, 11);
  screen.PrintAt("Help", 1, 70, 11);
  ++screen.repaint_generation;
  const std::string out = renderer.Render(screen, 25, 80);
  // The window is 11 columns wide (10 to 20), so a run of 12 blanks would mean that blanks in the
  // terminal's own colours were sent too.
  EXPECT_EQ(out.find(std::string(12, ' ')), std::string::npos) << out;
  // 9 and 4 are the lengths of the two texts, and each of the three window rows has its 11 blanks
  // plus some bytes for positioning. The limit comes to 110 bytes.
  EXPECT_LE(out.size(), 20u + 9 + 4 + 3 * (3 + 11 + 5) + 20) << out;
}

TEST_F(XtermRendering, NothingChangedSendsNothing) {
  Screen screen;
  screen.PrintAt("text", 3, 3, 11);
  screen.Locate(3, 7);
  screen.ShowCursor(true);
  EXPECT_FALSE(renderer.Render(screen, 25, 80).empty());
  EXPECT_EQ(renderer.Render(screen, 25, 80), "");
  screen.PrintAt("text", 3, 3, 11);  // the same again
  EXPECT_EQ(renderer.Render(screen, 25, 80), "");
}

// Typing into a field: the character, in the attribute the terminal has
// on, where the cursor already stands; the cursor moves by itself.
TEST(ScreenRenderer, TypedCharacterCostsAFewBytes) {
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "vt100"}) {
    SCOPED_TRACE(term);
    std::optional<TerminalCaps> caps = CapsOf(term);
    if (!caps) continue;
    ScreenRenderer renderer(*caps);
    Emulator emu(25, 80);
    Screen screen;
    screen.PrintAt("File to filter:", 7, 45, 11);
    screen.PrintAt(std::string(33, ' '), 9, 45, 112);
    screen.Locate(9, 45);
    screen.ShowCursor(true);
    screen.CursorShape(6, 7);
    emu.Feed(renderer.Render(screen, 25, 80));
    for (int i = 0; i < 5; ++i) {
      screen.Put(9, 45 + i, static_cast<uint8_t>('a' + i), 112);
      screen.Locate(9, 46 + i);
      const std::string out = renderer.Render(screen, 25, 80);
      // One byte is enough only because nothing else differs: for i = 0 the cursor stands at
      // column 45, 'a' carries it to 46, and that is where Locate wants it.
      EXPECT_EQ(out, std::string(1, static_cast<char>('a' + i)));
      emu.Feed(out);
    }
    // Something else drawn in between: the attribute comes back, at most
    // about 12 bytes in all.
    screen.PrintAt("12", 20, 5, 14);
    emu.Feed(renderer.Render(screen, 25, 80));
    screen.Put(9, 50, 'f', 112);
    screen.Locate(9, 51);
    const std::string out = renderer.Render(screen, 25, 80);
    EXPECT_LE(out.size(), 12u) << out;
    emu.Feed(out);
    EXPECT_TRUE(Shows(emu, renderer, screen, 25, 80));
  }
}

TEST_F(XtermRendering, AttributesAndCursorStateAreSentOnlyWhenTheyChange) {
  Screen screen;
  screen.PrintAt("one", 2, 2, 13);
  screen.ShowCursor(true);
  screen.CursorShape(0, 7);
  const std::string first = renderer.Render(screen, 25, 80);
  EXPECT_NE(first.find("\x1b[95m"), std::string::npos) << first;
  EXPECT_NE(first.find("\x1b[2 q"), std::string::npos) << first;
  screen.PrintAt("two", 2, 6, 13);
  const std::string second = renderer.Render(screen, 25, 80);
  // The prefix matches each of the bright colours 90 to 97, not just 95.
  EXPECT_EQ(second.find("\x1b[9"), std::string::npos) << second;  // no colour again
  EXPECT_EQ(second.find(" q"), std::string::npos) << second;      // no shape again
  EXPECT_EQ(second.find("\x1b[?25"), std::string::npos) << second;
  screen.CursorShape(6, 7);
  EXPECT_NE(renderer.Render(screen, 25, 80).find("\x1b[4 q"), std::string::npos);
  // The insert shapes of the search and utilities fields (3-7, and 6-13 on a
  // monochrome display) are tall too; the monochrome overwrite shape is not.
  for (const auto& [start, end, sequence] :
       {std::tuple{3, 7, "\x1b[2 q"}, {12, 13, "\x1b[4 q"}, {6, 13, "\x1b[2 q"}}) {
    // Each shape calls for another sequence than the one before it (4, then 2, 4, 2), so something
    // must be sent every time.
    screen.CursorShape(start, end);
    EXPECT_NE(renderer.Render(screen, 25, 80).find(sequence), std::string::npos)
        << start << "-" << end;
  }
}

// 29 is 16 + 13. Read as a plain attribute byte, the 16 would be a blue background; here it has to
// mean blinking, with the same bytes as 0x80 | 13.
TEST_F(XtermRendering, ColourTwentyNineBlinksInLightMagentaOnBlack) {
  Screen blinking;
  blinking.PrintAt("LAST RECORD", 5, 60, 29);
  Screen same;
  same.PrintAt("LAST RECORD", 5, 60, 0x80 | 13);
  const std::string out = renderer.Render(blinking, 25, 80);
  EXPECT_NE(out.find("\x1b[5m"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[95m"), std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[44m"), std::string::npos) << out;  // not on blue
  // A fresh renderer is needed, since the first one has already drawn this text and would send
  // only differences.
  ScreenRenderer other(renderer.caps());
  EXPECT_EQ(other.Render(same, 25, 80), out);
}

TEST_F(XtermRendering, TooSmallTerminalShowsTheNoticeOnceThenRepaints) {
  Emulator emu(25, 80);
  Screen screen;
  screen.PrintAt("menu", 1, 1, 11);
  screen.ShowCursor(true);
  const std::string notice = renderer.Render(screen, 20, 70);
  EXPECT_NE(notice.find("Tarnovelle VX needs a terminal of 80 x 25 (this one is 70 x 20)"),
            std::string::npos);
  emu.Feed(notice);
  EXPECT_FALSE(emu.visible());
  EXPECT_EQ(renderer.Render(screen, 20, 70), "");
  emu.Feed(renderer.Render(screen, 20, 40));
  emu.Feed(renderer.Render(screen, 25, 80));
  EXPECT_TRUE(Shows(emu, renderer, screen, 25, 80));
}

// The notice in lines of the terminal's width, broken between words, as far
// as the terminal has rows; a screen that can do without its fold row says
// so.
TEST_F(XtermRendering, TheNoticeIsWrappedToTheTerminal) {
  struct Case {
    int rows, cols;
    bool folds;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {10, 20, false, {"Tarnovelle VX needs", "a terminal of 80 x", "25 (this one is 20 x", "10)"}},
      {23,
       79,
       true,
       {"Tarnovelle VX needs a terminal of 80 x 25 (this one is 79 x 23); 80 x 24 will", "do"}},
      {2, 8, false, {"Tarnovel", "le VX"}},  // a word longer than the row is broken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
    ScreenRenderer fresh(renderer.caps());
    Screen screen;
    if (c.folds) screen.SetFoldRow(23);
    Emulator emu(c.rows, c.cols);
    emu.Feed(fresh.Render(screen, c.rows, c.cols));
    EXPECT_FALSE(emu.wrap_scrolled());
    for (int r = 1; r <= c.rows; ++r) {
      std::string row;
      for (int col = 1; col <= c.cols; ++col) row += static_cast<char>(emu.At(r, col).ch);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      const size_t i = static_cast<size_t>(r - 1);
      EXPECT_EQ(row, i < c.lines.size() ? c.lines[i] : "") << "row " << r;
    }
  }
}

// A screen that can do without its fold row (the main program's separator
// line): a terminal one row short shows the rows above it, then the rows
// below it moved up one; resized to every row, it shows every row again.
TEST(ScreenRenderer, AFoldRowIsLeftOutOnATerminalOneRowShort) {
  for (const char* term : {"xterm-256color", "tmux-256color", "vt100"}) {
    SCOPED_TRACE(term);
    std::optional<TerminalCaps> caps = CapsOf(term);
    if (!caps) continue;
    ScreenRenderer renderer(*caps);
    Screen screen;
    screen.SetFoldRow(23);
    screen.PrintAt(std::string(80, static_cast<char>(196)), 23, 1, 11);
    screen.PrintAt("F1 Help", 24, 1, 11);
    screen.PrintAt("/data", 25, 1, 11);
    screen.Locate(25, 19);
    screen.ShowCursor(true);
    Emulator short_one(24, 80);
    short_one.Feed(renderer.Render(screen, 24, 80));
    EXPECT_EQ(short_one.At(22, 1).ch, U' ');
    EXPECT_EQ(short_one.At(23, 1).ch, U'F');
    EXPECT_EQ(short_one.At(24, 1).ch, U'/');
    EXPECT_EQ(short_one.row(), 24);
    EXPECT_TRUE(Shows(short_one, renderer, screen, 24, 80));

    std::mt19937 rng(11);
    std::vector<std::vector<uint16_t>> saved;
    int rows = 24;
    Emulator emu(rows, 80);
    renderer.Invalidate();
    emu.Feed(renderer.Render(screen, rows, 80));
    for (int step = 0; step < 300; ++step) {
      RandomChange(screen, rng, saved);
      if (step % 60 == 59) {
        rows = rows == 24 ? 25 : 24;
        emu = Emulator(rows, 80);
      }
      emu.Feed(renderer.Render(screen, rows, 80));
      ASSERT_TRUE(Shows(emu, renderer, screen, rows, 80)) << "step " << step << ", " << rows;
    }
  }
  // Without a fold row 24 rows are too few.
  std::optional<TerminalCaps> caps = CapsOf("xterm-256color");
  ASSERT_TRUE(caps);
  ScreenRenderer renderer(*caps);
  EXPECT_NE(renderer.Render(Screen(), 24, 80).find("needs a terminal of 80 x 25"),
            std::string::npos);
}

// The capabilities of a terminal in a locale without UTF-8.
std::optional<TerminalCaps> NarrowCapsOf(const char* term) {
  std::optional<TerminalCaps> caps = CapsOf(term);
  if (caps) caps->utf8 = false;
  return caps;
}

// Without UTF-8 no byte above 127 reaches the terminal, whatever the screen
// holds and however it changes.
TEST(ScreenRenderer, WithoutUtf8NoByteAbove127IsSent) {
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100"}) {
    SCOPED_TRACE(term);
    std::optional<TerminalCaps> caps = NarrowCapsOf(term);
    if (!caps) continue;
    ScreenRenderer renderer(*caps);
    Emulator emu(25, 80);
    Screen screen;
    for (int code = 0; code < 256; ++code)
      screen.Put(1 + code / 64, 1 + code % 64, static_cast<uint8_t>(code), 11);
    emu.Feed(renderer.Render(screen, 25, 80));
    ASSERT_TRUE(Shows(emu, renderer, screen, 25, 80));
    std::mt19937 rng(5);
    std::vector<std::vector<uint16_t>> saved;
    for (int step = 0; step < 400; ++step) {
      for (int n = std::uniform_int_distribution<int>(1, 4)(rng); n > 0; --n)
        RandomChange(screen, rng, saved);
      if (step % 97 == 50) ++screen.repaint_generation;
      emu.Feed(renderer.Render(screen, 25, 80));
      ASSERT_TRUE(Shows(emu, renderer, screen, 25, 80)) << "step " << step;
    }
    emu.Feed(renderer.Reset());
    EXPECT_FALSE(emu.line_set());
    EXPECT_EQ(emu.high_bytes(), 0);
  }
}

// Frames through the terminal's line-drawing set, double lines as single
// ones; with no such set "+", "-" and "|". Letters lose their accents, the
// shades of a scroll bar keep theirs, and the text beside a frame is text.
TEST(ScreenRenderer, WithoutUtf8FramesAndLetters) {
  struct Case {
    const char* term;
    bool line_set;
    std::u32string rows[3];
  };
  const Case cases[] = {
      // xterm's set has no arrows.
      {"xterm-256color", true, {U"┌──┐ ┌──┐ ok", U"│e▒│ │A^│ ok", U"└──┘ └──┘ ok"}},
      {"tmux-256color", true, {U"┌──┐ ┌──┐ ok", U"│e▒│ │A↑│ ok", U"└──┘ └──┘ ok"}},
      {"xterm-256color", false, {U"+--+ +--+ ok", U"|e:| |A^| ok", U"+--+ +--+ ok"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + (c.line_set ? "" : " without acsc"));
    std::optional<TerminalCaps> caps = NarrowCapsOf(c.term);
    if (!caps) continue;
    if (!c.line_set) caps->acsc.clear();
    ScreenRenderer renderer(*caps);
    Screen screen;
    screen.FrameOnPage(1, 1, 3, 4, 1, 11);
    screen.FrameOnPage(1, 6, 3, 9, 2, 13);
    screen.Put(2, 2, 130, 11);  // é
    screen.Put(2, 3, 177, 48);  // a shade in reverse
    screen.Put(2, 7, 143, 11);  // Å
    screen.Put(2, 8, 24, 11);   // an arrow
    for (int r = 1; r <= 3; ++r) screen.PrintAt("ok", r, 11, 11);
    Emulator emu(25, 80);
    emu.Feed(renderer.Render(screen, 25, 80));
    for (int r = 1; r <= 3; ++r) {
      std::u32string row;
      for (int col = 1; col <= 12; ++col) row += emu.At(r, col).ch;
      std::string utf8;
      for (char32_t ch : row) AppendUtf8(utf8, ch);
      EXPECT_TRUE(row == c.rows[r - 1]) << "row " << r << ": " << utf8;
    }
    EXPECT_EQ(emu.high_bytes(), 0);
  }
}

// A monochrome terminal: fields and bars in reverse video, bright colours
// bold, attribute codes from terminfo.
TEST(ScreenRenderer, MonochromePens) {
  std::optional<TerminalCaps> caps = CapsOf("vt100");
  if (!caps) GTEST_SKIP() << "no vt100 entry";
  ScreenRenderer renderer(*caps);
  EXPECT_TRUE(renderer.PenOf(112).reverse);
  EXPECT_TRUE(renderer.PenOf(15).bold);
  // Attribute 7 is the normal text of the terminal and must stay free of emphasis, or fields and
  // bright text would not stand out from it.
  EXPECT_FALSE(renderer.PenOf(7).reverse || renderer.PenOf(7).bold);
  EXPECT_TRUE(renderer.PenOf(29).blink);
  // Without colours the foreground stays at -1, the terminal's own.
  EXPECT_EQ(renderer.PenOf(11).fg, -1);
}

// ---- scrolling ------------------------------------------------------------------

// Rows top..bottom of the screen moved up by `by` rows (down when negative);
// the rows that come in are blank, as a viewer's window leaves them before it
// writes its new lines.
void MoveRows(Screen& s, int top, int bottom, int by) {
  const std::vector<uint16_t> rows = s.SaveRect(top, 1, bottom, s.Cols());
  s.ClearRect(top, 1, bottom, s.Cols(), 7);
  if (by > 0)
    s.RestoreRect(top, 1, bottom - by, s.Cols(),
                  {rows.begin() + static_cast<ptrdiff_t>(by) * s.Cols(), rows.end()});
  else
    s.RestoreRect(top - by, 1, bottom, s.Cols(), rows);
}

// A line of text as files hold them: words, blanks, now and then a frame
// character or a letter of the PC set above 127, in one attribute.
void RandomLine(Screen& s, int row, std::mt19937& rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  constexpr int kAttrs[] = {7, 11, 11, 11, 13, 112, 0x1F};
  std::string text;
  for (int n = pick(0, 80); n > 0; --n) {
    const int kind = pick(0, 19);
    text += static_cast<char>(kind < 4    ? ' '
                              : kind == 4 ? (pick(0, 1) ? 196 : 179)
                              : kind == 5 ? pick(128, 255)
                                          : pick(33, 126));
  }
  const int attr = kAttrs[pick(0, static_cast<int>(std::size(kAttrs)) - 1)];
  s.ClearRect(row, 1, row, s.Cols(), pick(0, 3) == 0 ? 7 : attr);
  s.PrintAt(text, row, 1, attr);
}

TerminalCaps WithoutScrolling(TerminalCaps caps) {
  for (std::string* cap : {&caps.csr, &caps.ind, &caps.indn, &caps.ri, &caps.rin, &caps.il1,
                           &caps.il, &caps.dl1, &caps.dl})
    cap->clear();
  return caps;
}

// Rows moved up and down by one or more inside regions of every size (a
// viewer's line and page, a row inserted into or deleted from a list), the
// rows that come in written, edits around them in the same render: after
// every render the terminal shows the screen, on every terminal, in both
// locales, with every row, with the fold row left out and on a terminal
// larger than the screen. A terminal that can scroll gets far fewer bytes
// than one that cannot, which must show the same.
TEST(ScreenRenderer, MovedRowsAreScrolledOnTheTerminal) {
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100"})
    for (const bool utf8 : {true, false})
      for (const auto& [rows, cols] : {std::pair{25, 80}, std::pair{24, 80}, std::pair{30, 100}}) {
        SCOPED_TRACE(std::string(term) + (utf8 ? " UTF-8 " : " narrow ") + std::to_string(cols) +
                     "x" + std::to_string(rows));
        std::optional<TerminalCaps> caps = CapsOf(term);
        if (!caps) continue;
        caps->utf8 = utf8;
        ScreenRenderer scrolling(*caps);
        ScreenRenderer writing(WithoutScrolling(*caps));
        // Rows that come in and erased cells are blank in the current
        // background colour on some terminals and not on others, whatever
        // their terminfo entry says: the bytes must do for both.
        Emulator emu(rows, cols);
        Emulator without_bce(rows, cols, false);
        Emulator plain(rows, cols);
        size_t scrolled_bytes = 0;
        size_t written_bytes = 0;
        Screen screen;
        if (rows == 24) screen.SetFoldRow(23);
        std::mt19937 rng(23);
        auto pick = [&rng](int lo, int hi) {
          return std::uniform_int_distribution<int>(lo, hi)(rng);
        };
        for (int r = 1; r <= screen.Rows(); ++r) RandomLine(screen, r, rng);
        std::vector<std::vector<uint16_t>> saved;
        for (int step = 0; step < 300; ++step) {
          for (int n = pick(1, 2); n > 0; --n) {
            const int top = pick(1, screen.Rows() - 1);
            const int bottom = pick(top + 1, screen.Rows());
            const int by = pick(1, std::min(3, bottom - top)) * (pick(0, 1) ? 1 : -1);
            MoveRows(screen, top, bottom, by);
            const int first = by > 0 ? bottom - by + 1 : top;
            for (int r = first; r < first + std::abs(by); ++r) RandomLine(screen, r, rng);
          }
          if (pick(0, 2) == 0) RandomChange(screen, rng, saved);
          const std::string out = scrolling.Render(screen, rows, cols);
          const std::string again = writing.Render(screen, rows, cols);
          scrolled_bytes += out.size();
          written_bytes += again.size();
          emu.Feed(out);
          without_bce.Feed(out);
          plain.Feed(again);
          ASSERT_TRUE(Shows(emu, scrolling, screen, rows, cols)) << "step " << step;
          ASSERT_TRUE(Shows(without_bce, scrolling, screen, rows, cols)) << "step " << step;
          ASSERT_TRUE(Shows(plain, writing, screen, rows, cols)) << "step " << step;
        }
        EXPECT_EQ(emu.region_top(), 1);
        EXPECT_EQ(emu.region_bottom(), rows);
        EXPECT_EQ(plain.rows_moved(), 0);
        EXPECT_GT(emu.rows_moved(), 300);
        EXPECT_LT(scrolled_bytes, written_bytes * 7 / 10)
            << scrolled_bytes << " bytes against " << written_bytes;
      }
}

// The main program's viewer: a header row, a window of 16 full-width rows in
// colour 11, two status rows. One line down or up costs the bytes of the new
// line and a few more; rewriting the window would cost more than 600.
TEST(ScreenRenderer, AViewersLineDownOrUpSendsTheNewLine) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 40; ++i)
    lines.push_back(i % 5 == 0   ? ""
                    : i % 5 == 1 ? "Record - " + std::to_string(i / 5 + 1) + " "
                                 : "AB- line " + std::to_string(i) +
                                       " of an abstract, as long as lines of records are");
  auto draw = [&lines](Screen& s, int top) {
    s.PrintAt("Bottom Line", 5, 1, 11);
    s.PrintAt(std::to_string(top + 15) + "  ", 5, 14, 13);
    s.Locate(7, 1);
    s.PrintArray(lines, top - 1, 16, 1, 80, 11);
    s.PrintAt("F1 Help  F3 Text Search  F4 Move to Line  F7 Exit", 24, 1, 11);
    s.PrintAt("PgUp PgDn Ctrl-PgUp Ctrl-PgDn", 25, 50, 11);
  };
  for (const char* term : {"xterm-256color", "tmux-256color", "linux", "vt100"})
    for (const int rows : {25, 24}) {
      SCOPED_TRACE(std::string(term) + " " + std::to_string(rows));
      std::optional<TerminalCaps> caps = CapsOf(term);
      if (!caps) continue;
      ScreenRenderer renderer(*caps);
      Emulator emu(rows, 80);
      Screen screen;
      screen.SetFoldRow(23);
      draw(screen, 1);
      emu.Feed(renderer.Render(screen, rows, 80));
      for (const int top : {2, 3, 4, 5, 4, 3, 2, 3, 4, 5, 6}) {
        draw(screen, top);
        const std::string out = renderer.Render(screen, rows, 80);
        emu.Feed(out);
        ASSERT_TRUE(Shows(emu, renderer, screen, rows, 80)) << "top " << top;
        EXPECT_LE(out.size(), 80u + 50) << "top " << top;
      }
    }
}

// The emulator moves rows as a terminal does: a scroll region set by DECSTBM
// (which homes the cursor), line feeds and reverse ones at its edges, SU and
// SD, rows inserted and deleted only inside it, a line feed below it stopping
// at the last row, origin mode counting rows from its top.
TEST(ScreenRenderer, TheEmulatorScrollsRegionsAsATerminalDoes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string rows;  // the first letter of each row, '.' for a blank
    int row, col;      // the cursor afterwards
  };
  const std::string fill = "\x1b[1;1Ha\x1b[2;1Hb\x1b[3;1Hc\x1b[4;1Hd\x1b[5;1He\x1b[6;1Hf";
  const Case cases[] = {
      {"region set", fill + "\x1b[2;4r", "abcdef", 1, 1},
      {"line feed at its bottom", fill + "\x1b[2;4r\x1b[4;1H\n", "acd.ef", 4, 1},
      {"line feed above it", fill + "\x1b[2;4r\x1b[1;1H\n\n", "abcdef", 3, 1},
      {"line feed below it, at the last row", fill + "\x1b[2;4r\x1b[6;1H\n", "abcdef", 6, 1},
      {"reverse index at its top", fill + "\x1b[2;4r\x1b[2;1H\x1bM", "a.bcef", 2, 1},
      {"reverse index at the screen's top", fill + "\x1b[2;4r\x1b[1;1H\x1bM", "abcdef", 1, 1},
      {"SU and SD", fill + "\x1b[2;5r\x1b[2S\x1b[1T", "a.de.f", 1, 1},
      {"rows inserted", fill + "\x1b[2;4r\x1b[3;2H\x1b[L", "ab.cef", 3, 1},
      {"rows deleted", fill + "\x1b[2;4r\x1b[2;1H\x1b[2M", "ad..ef", 2, 1},
      {"rows inserted outside it", fill + "\x1b[2;4r\x1b[5;1H\x1b[L", "abcdef", 5, 1},
      {"deleted without a region", fill + "\x1b[3;1H\x1b[M", "abdef.", 3, 1},
      {"origin mode", fill + "\x1b[2;4r\x1b[?6h\x1b[2;3H", "abcdef", 3, 3},
      {"origin mode keeps the cursor inside", fill + "\x1b[2;4r\x1b[?6h\x1b[9;1H", "abcdef", 4, 1},
      {"a wrap at its bottom scrolls it", fill + "\x1b[2;4r\x1b[4;5Hxy", "acdyef", 4, 2},
      {"the region reset", fill + "\x1b[2;4r\x1b[r\x1b[6;1H\n", "bcdef.", 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Emulator emu(6, 5);
    emu.Feed(c.bytes);
    std::string rows;
    for (int r = 1; r <= 6; ++r) rows += emu.At(r, 1).ch == U' ' ? '.' : char(emu.At(r, 1).ch);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(emu.row(), c.row);
    EXPECT_EQ(emu.col(), c.col);
  }
}

}  // namespace
}  // namespace tnvx
