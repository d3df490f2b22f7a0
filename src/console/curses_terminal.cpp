#include "console/curses_terminal.h"

#include "console/files.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "console/cp437.h"
#include "console/keys.h"

// term.h defines macros named after capabilities (lines, columns, ...).
#undef lines
#undef columns

namespace tnvx {
namespace {

// How long a lone Esc waits for the rest of a sequence.
constexpr auto kEscapeDelay = std::chrono::milliseconds(25);

// Button presses, releases and drags, reported in the SGR form.
constexpr std::string_view kMouseOn = "\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l";

// Signal-time state: the handlers can only use what is prepared here.
bool g_exists = false;
volatile sig_atomic_t g_full_screen = 0;
termios g_shell_modes{};
bool g_have_shell_modes = false;
std::array<char, 512> g_restore{};
size_t g_restore_length = 0;
int g_wake_read = -1;
int g_wake_write = -1;

constexpr std::array kFatalSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
std::array<struct sigaction, kFatalSignals.size()> g_old_fatal{};
struct sigaction g_old_winch {};

void OnFatalSignal(int sig) {
  RemoveTemporaryFiles();
  if (g_full_screen && g_restore_length > 0) {
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, g_restore.data(), g_restore_length);
  }
  if (g_have_shell_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_shell_modes);
  // The handler was installed with SA_RESETHAND | SA_NODEFER: this ends the
  // process with the default action.
  raise(sig);
}

void OnWinch(int) {
  const int saved = errno;
  const char byte = 'w';
  [[maybe_unused]] ssize_t n = write(g_wake_write, &byte, 1);
  errno = saved;
}

void DrainWake() {
  char buffer[64];
  while (read(g_wake_read, buffer, sizeof buffer) > 0) {
  }
}

// A terminfo string, or "" where the terminal has none.
std::string Capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

// The string without terminfo padding ("$<5>"), for writing it directly.
std::string WithoutPadding(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      const size_t close = s.find('>', i);
      if (close != std::string::npos) {
        i = close;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool IsUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// IBM PC colour number (blue 1, red 4) to the curses one (red 1, blue 4).
constexpr std::array<short, 8> kCursesColour = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                COLOR_YELLOW, COLOR_WHITE};
// The same for SGR 30-37.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

// Pair 0 is fixed to the default white on black; it stands for attribute 7
// and the pair number 7 takes black on black instead.
short PairNumber(int index) {
  if (index == 7) return 0;
  if (index == 0) return 7;
  return static_cast<short>(index);
}

bool Blinks(uint8_t attr) {
  return (attr & 0x80) != 0 || attr == 29;
}

bool CursorShapesByTermName() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  const std::string_view t(term);
  for (std::string_view prefix : {"xterm", "tmux", "screen", "rxvt", "vte", "gnome", "konsole",
                                  "alacritty", "foot", "kitty", "st-"})
    if (t.starts_with(prefix)) return true;
  return false;
}

}  // namespace

CursesTerminal::CursesTerminal() {
  if (g_exists) throw std::logic_error("only one CursesTerminal may exist");

  std::setlocale(LC_ALL, "");
  // The IBM PC glyphs need Unicode output; a non-UTF-8 locale (often plain
  // "C" in scripts) would show them all as question marks.
  if (!IsUtf8Locale() && std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
    std::setlocale(LC_CTYPE, "C.utf8");

  g_have_shell_modes = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_shell_modes) == 0;

  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* term = std::getenv("TERM");
    throw std::runtime_error(std::string("cannot use the terminal type ") +
                             (term != nullptr ? term : "(unset)"));
  }
  g_exists = true;
  set_term(screen_);
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // bytes are decoded by KeyDecoder
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  set_escdelay(static_cast<int>(kEscapeDelay.count()));

  SetUpColours();
  cursor_shapes_ = !Capability("Ss").empty() || CursorShapesByTermName();
  AddTerminfoKeys();

  // Everything a signal handler writes to give the terminal back.
  std::string restore = WithoutPadding(Capability("sgr0")) + WithoutPadding(Capability("rmkx")) +
                        WithoutPadding(Capability("cnorm"));
  if (cursor_shapes_) restore += "\x1b[0 q";
  mouse_capable_ = !Capability("kmous").empty() || CursorShapesByTermName();
  if (mouse_capable_) restore += kMouseOff;
  restore += WithoutPadding(Capability("rmcup"));
  g_restore_length = std::min(restore.size(), g_restore.size());
  std::memcpy(g_restore.data(), restore.data(), g_restore_length);

  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_wake_read = fds[0];
    g_wake_write = fds[1];
  }
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    sigaction(kFatalSignals[i], &fatal, &g_old_fatal[i]);
  if (g_wake_write >= 0) {
    struct sigaction winch {};
    winch.sa_handler = OnWinch;
    sigemptyset(&winch.sa_mask);
    winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &winch, &g_old_winch);
  }
  g_full_screen = 1;
  last_byte_ = std::chrono::steady_clock::now();
}

CursesTerminal::~CursesTerminal() {
  LeaveFullScreen();
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    sigaction(kFatalSignals[i], &g_old_fatal[i], nullptr);
  if (g_wake_write >= 0) {
    sigaction(SIGWINCH, &g_old_winch, nullptr);
    close(g_wake_read);
    close(g_wake_write);
    g_wake_read = g_wake_write = -1;
  }
  delscreen(screen_);
  g_exists = false;
}

void CursesTerminal::SetUpColours() {
  if (!has_colors() || start_color() == ERR) return;
  colours_ = COLORS;
  if (COLORS >= 16 && COLOR_PAIRS >= 128) {
    colour_mode_ = ColourMode::kSixteen;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) {
        const short pair = PairNumber(bg * 16 + fg);
        if (pair == 0) continue;
        init_pair(pair, static_cast<short>(kCursesColour[fg & 7] + (fg & 8)), kCursesColour[bg]);
      }
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    colour_mode_ = ColourMode::kEight;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg) {
        const short pair = PairNumber(bg * 8 + fg);
        if (pair != 0) init_pair(pair, kCursesColour[fg], kCursesColour[bg]);
      }
  }
}

void CursesTerminal::AddTerminfoKeys() {
  struct Named {
    const char* name;
    int scan_code;
  };
  // Standard names, then the extended ones of xterm-like descriptions
  // (suffix 5 Ctrl, 3 Alt, none Shift, which gives the plain key).
  static constexpr Named kNames[] = {
      {"kf1", 59},    {"kf2", 60},    {"kf3", 61},    {"kf4", 62},    {"kf5", 63},
      {"kf6", 64},    {"kf7", 65},    {"kf8", 66},    {"kf9", 67},    {"kf10", 68},
      {"khome", 71},  {"kcuu1", 72},  {"kpp", 73},    {"kcub1", 75},  {"kcuf1", 77},
      {"kend", 79},   {"kcud1", 80},  {"knp", 81},    {"kich1", 82},  {"kdch1", 83},
      {"kcbt", 15},   {"kLFT5", 115}, {"kRIT5", 116}, {"kEND5", 117}, {"kNXT5", 118},
      {"kHOM5", 119}, {"kPRV5", 132}, {"kUP5", 141},  {"kDN5", 145},  {"kIC5", 146},
      {"kDC5", 147},  {"kHOM3", 151}, {"kUP3", 152},  {"kPRV3", 153}, {"kLFT3", 155},
      {"kRIT3", 157}, {"kEND3", 159}, {"kDN3", 160},  {"kNXT3", 161}, {"kIC3", 162},
      {"kDC3", 163},  {"kLFT", 75},   {"kRIT", 77},   {"kHOM", 71},   {"kEND", 79},
      {"kNXT", 81},   {"kPRV", 73},   {"kIC", 82},    {"kDC", 83},
  };
  for (const Named& n : kNames) {
    std::string bytes = Capability(n.name);
    if (!bytes.empty()) decoder_.AddSequence(std::move(bytes), ExtKey(n.scan_code));
  }
}

int CursesTerminal::Rows() const {
  return LINES;
}
int CursesTerminal::Cols() const {
  return COLS;
}

void CursesTerminal::DrawCell(int row, int col, const Cell& cell) {
  const int fg = cell.attr & 15;
  const int bg = (cell.attr >> 4) & 7;
  attr_t attrs = Blinks(cell.attr) ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (colour_mode_) {
    case ColourMode::kSixteen:
      pair = PairNumber(bg * 16 + fg);
      break;
    case ColourMode::kEight:
      pair = PairNumber(bg * 8 + (fg & 7));
      if (fg >= 8) attrs |= A_BOLD;
      break;
    case ColourMode::kMono:
      if (bg != 0) attrs |= A_REVERSE;
      if (fg >= 8) attrs |= A_BOLD;
      break;
  }
  const wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  // The bottom-right cell reports an error because the cursor cannot move
  // past it; the cell is drawn all the same.
  mvadd_wch(row - 1, col - 1, &cc);
}

void CursesTerminal::ShowTooSmall(const Screen& screen) {
  if (too_small_ && notice_rows_ == LINES && notice_cols_ == COLS) return;
  too_small_ = true;
  full_repaint_ = true;
  notice_rows_ = LINES;
  notice_cols_ = COLS;
  const std::string notice = "Tarnovelle VX needs a terminal of " + std::to_string(screen.Cols()) +
                             " x " + std::to_string(screen.Rows()) + " (this one is " +
                             std::to_string(COLS) + " x " + std::to_string(LINES) + ")";
  attrset(A_NORMAL);
  erase();
  mvaddnstr(0, 0, notice.c_str(), COLS);
  curs_set(0);
  cursor_visibility_ = 0;
  refresh();
}

void CursesTerminal::Present(const Screen& screen) {
  if (suspended_ || ended_) return;
  const int rows = screen.Rows();
  const int cols = screen.Cols();
  if (rows > LINES || cols > COLS) {
    ShowTooSmall(screen);
    return;
  }
  too_small_ = false;
  const bool full = full_repaint_ || screen.repaint_generation != shown_generation_ ||
                    rows != shown_rows_ || cols != shown_cols_;
  if (full) {
    attrset(A_NORMAL);
    erase();  // also blanks whatever lies beyond the model's size
    clearok(curscr, TRUE);
    shown_.assign(static_cast<size_t>(rows) * cols, Cell{});
    shown_rows_ = rows;
    shown_cols_ = cols;
    shown_generation_ = screen.repaint_generation;
    full_repaint_ = false;
  }
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const Cell& cell = screen.At(r, c);
      Cell& shown = shown_[static_cast<size_t>(r - 1) * cols + (c - 1)];
      if (full || cell != shown) {
        DrawCell(r, c, cell);
        shown = cell;
      }
    }
  PlaceCursor(screen.cursor, full);
}

void CursesTerminal::PlaceCursor(const CursorState& cursor, bool full) {
  const bool block = cursor.start == 0;
  int visibility = 0;
  if (cursor.visible) visibility = (block && !cursor_shapes_) ? 2 : 1;
  if (visibility != cursor_visibility_) {
    curs_set(visibility);
    cursor_visibility_ = visibility;
  }
  if (cursor.visible)
    move(std::clamp(cursor.row, 1, LINES) - 1, std::clamp(cursor.col, 1, COLS) - 1);
  refresh();
  // The shape goes straight to the terminal once curses has flushed.
  if (cursor.visible && cursor_shapes_) {
    const int shape = block ? 2 : 4;  // steady block, steady underline
    if (shape != cursor_shape_ || full) {
      WriteOut("\x1b[" + std::to_string(shape) + " q");
      cursor_shape_ = shape;
      shape_changed_ = true;
    }
  }
}

void CursesTerminal::WriteOut(std::string_view bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void CursesTerminal::CheckSize() {
  if (g_wake_read >= 0) DrainWake();
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row != LINES || ws.ws_col != COLS))
    resizeterm(ws.ws_row, ws.ws_col);
  full_repaint_ = true;
  too_small_ = false;
  notice_rows_ = notice_cols_ = 0;
}

std::optional<Event> CursesTerminal::PollEvent(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const bool forever = timeout_ms < 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    while (!events_.empty()) {
      Event event = std::move(events_.front());
      events_.pop_front();
      // Keys and clicks while the terminal is too small are dropped.
      if (!too_small_ || event.IsResize()) return event;
    }
    // No wake-up unless asked for: the lone-Esc delay only while an Esc is
    // pending, a timeout only when the caller gave one.
    std::optional<Clock::time_point> wake_at;
    if (!forever) wake_at = deadline;
    if (decoder_.Pending()) {
      const auto esc_at = last_byte_ + kEscapeDelay;
      wake_at = wake_at ? std::min(*wake_at, esc_at) : esc_at;
    }
    int wait_ms = -1;
    if (wake_at) {
      const auto now = Clock::now();
      wait_ms = *wake_at <= now
                    ? 0
                    : static_cast<int>(
                          std::chrono::ceil<std::chrono::milliseconds>(*wake_at - now).count());
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_read, POLLIN, 0}};
    const int ready = poll(fds, g_wake_read >= 0 ? 2 : 1, wait_ms);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready > 0 && (fds[1].revents & POLLIN) != 0) {
      CheckSize();
      events_.push_back(Event::Resize(LINES, COLS));
      continue;
    }
    if (ready > 0 && fds[0].revents != 0) {
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n > 0) {
        last_byte_ = Clock::now();
        for (Event& e : decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n))))
          events_.push_back(std::move(e));
        continue;
      }
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        // The terminal is gone: end as a hang-up would.
        raise(SIGHUP);
        return std::nullopt;
      }
    }
    if (decoder_.Pending() && Clock::now() >= last_byte_ + kEscapeDelay) {
      for (Event& e : decoder_.Flush()) events_.push_back(std::move(e));
      continue;
    }
    if (!forever && Clock::now() >= deadline) return std::nullopt;
  }
}

void CursesTerminal::EnableMouse(bool on) {
  on = on && mouse_capable_;
  if (on == mouse_on_) return;
  mouse_on_ = on;
  if (!suspended_ && !ended_) WriteOut(on ? kMouseOn : kMouseOff);
}

void CursesTerminal::Bell() {
  if (!ended_ && !suspended_ && isatty(STDOUT_FILENO)) beep();
}

void CursesTerminal::Suspend() {
  if (suspended_ || ended_) return;
  if (mouse_on_) WriteOut(kMouseOff);
  if (cursor_shapes_ && shape_changed_) WriteOut("\x1b[0 q");
  curs_set(1);
  def_prog_mode();
  endwin();
  g_full_screen = 0;
  suspended_ = true;
  cursor_shape_ = -1;
  cursor_visibility_ = -1;
}

void CursesTerminal::Resume() {
  if (!suspended_) return;
  reset_prog_mode();
  suspended_ = false;
  g_full_screen = 1;
  CheckSize();  // the child may have seen the terminal resized
  clearok(curscr, TRUE);
  refresh();
  if (mouse_on_) WriteOut(kMouseOn);
}

void CursesTerminal::LeaveFullScreen() {
  if (ended_) return;
  ended_ = true;
  if (mouse_on_ && !suspended_) WriteOut(kMouseOff);
  mouse_on_ = false;
  if (!suspended_) {
    curs_set(1);
    endwin();
  }
  if (cursor_shapes_ && shape_changed_) WriteOut("\x1b[0 q");
  g_full_screen = 0;
  suspended_ = false;
}

std::string CursesTerminal::RowForShell(const Screen& screen, int row, bool colours) const {
  int last = screen.Cols();
  while (last >= 1 && Cp437ToUnicode(screen.At(row, last).ch) == U' ') --last;
  std::string out;
  int current = -1;
  for (int c = 1; c <= last; ++c) {
    const Cell& cell = screen.At(row, c);
    if (colours && cell.attr != current) {
      current = cell.attr;
      const int fg = cell.attr & 15;
      const int bg = (cell.attr >> 4) & 7;
      out += "\x1b[0";
      if (colour_mode_ == ColourMode::kMono) {
        if (fg >= 8) out += ";1";
        if (bg != 0) out += ";7";
      } else {
        out += ";" + std::to_string((fg >= 8 ? 90 : 30) + kAnsiColour[fg & 7]);
        out += ";" + std::to_string(40 + kAnsiColour[bg]);
      }
      if (Blinks(cell.attr)) out += ";5";
      out += "m";
    }
    AppendUtf8(out, Cp437ToUnicode(cell.ch));
  }
  if (colours && current >= 0) out += "\x1b[0m";
  return out;
}

void CursesTerminal::EndShowing(const Screen& screen, int last_row, int blank_lines) {
  const bool had_alternate_screen = !Capability("rmcup").empty();
  const std::string clear = WithoutPadding(Capability("clear"));
  LeaveFullScreen();
  const bool colours = isatty(STDOUT_FILENO);
  std::string out;
  // Without an alternate screen the program's screen is still there: start
  // from a clean one so the closing text is not mixed with it.
  if (!had_alternate_screen && colours) out += clear;
  for (int r = 1; r <= std::min(last_row, screen.Rows()); ++r)
    out += RowForShell(screen, r, colours) + "\n";
  out.append(static_cast<size_t>(std::max(blank_lines, 0)), '\n');
  std::fflush(stdout);
  WriteOut(out);
}

}  // namespace tnvx
