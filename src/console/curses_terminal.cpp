#include "console/curses_terminal.h"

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
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "console/key_table.h"
#include "console/keys.h"
#include "files/cp437.h"
#include "files/fd.h"
#include "files/files.h"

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
volatile sig_atomic_t g_mouse_on = 0;
termios g_shell_modes{};
termios g_raw_modes{};
bool g_have_modes = false;
std::array<char, 512> g_restore{};  // everything that gives the terminal back
size_t g_restore_length = 0;
std::array<char, 128> g_enter{};  // and takes it again after a stop
size_t g_enter_length = 0;
int g_wake_read = -1;
int g_wake_write = -1;

constexpr std::array kFatalSignals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
std::array<struct sigaction, kFatalSignals.size()> g_old_fatal{};
struct sigaction g_old_winch {};
struct sigaction g_old_stop {};

void Wake() {
  const char byte = 'w';
  [[maybe_unused]] ssize_t n = write(g_wake_write, &byte, 1);
}

void OnFatalSignal(int sig) {
  RemoveTemporaryFiles();
  if (g_full_screen) WriteFully(STDOUT_FILENO, {g_restore.data(), g_restore_length});
  if (g_have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_shell_modes);
  // The handler was installed with SA_RESETHAND | SA_NODEFER: this ends the
  // process with the default action.
  raise(sig);
}

void OnWinch(int) {
  const int saved = errno;
  Wake();
  errno = saved;
}

void OnStop(int);

void InstallStopHandler(struct sigaction* old) {
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &stop, old);
}

// Gives the terminal back, stops, and takes it again when continued; the
// wake-up has the screen repainted.
void OnStop(int) {
  const int saved = errno;
  const bool full_screen = g_full_screen != 0;
  if (full_screen) WriteFully(STDOUT_FILENO, {g_restore.data(), g_restore_length});
  if (g_have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_shell_modes);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  InstallStopHandler(nullptr);
  if (g_have_modes && full_screen) tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_modes);
  if (full_screen) {
    WriteFully(STDOUT_FILENO, {g_enter.data(), g_enter_length});
    if (g_mouse_on) WriteFully(STDOUT_FILENO, kMouseOn);
  }
  Wake();
  errno = saved;
}

void DrainWake() {
  char buffer[64];
  while (read(g_wake_read, buffer, sizeof buffer) > 0) {
  }
}

template <size_t N>
void Keep(std::array<char, N>& store, size_t& length, std::string_view bytes) {
  length = std::min(bytes.size(), store.size());
  std::memcpy(store.data(), bytes.data(), length);
}

// The cursor to the start of a row (counted from 1), or "".
std::string ToRow(const std::string& cup, int row) {
  return Tparm(cup, row - 1, 0);
}

bool IsUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr) return false;
  std::string name;
  for (const char* p = codeset; *p != 0; ++p)
    if (*p != '-' && *p != '_')
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return name == "utf8";
}

// Terminals of the xterm family: cursor shapes (DECSCUSR) and mouse
// reports, whether their terminfo entry says so or not.
bool XtermLike() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  const std::string_view t(term);
  for (std::string_view prefix : {"xterm", "tmux", "screen", "rxvt", "vte", "gnome", "konsole",
                                  "alacritty", "foot", "kitty", "st-"})
    if (t.starts_with(prefix)) return true;
  return false;
}

// The shell's modes with everything the program reads itself switched off:
// no echo, no line editing, no signals from keys, no flow control, and CR
// kept as CR so that Enter and Ctrl-J stay apart.
termios RawModes(termios t) {
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

CursesTerminal::CursesTerminal() {
  if (g_exists) throw std::logic_error("only one CursesTerminal may exist");
  // Keys come from standard input: without a terminal there nothing could be
  // typed, and the screen must not be taken over for nothing.
  if (!isatty(STDIN_FILENO)) throw TerminalUnusable("standard input is not a terminal", 1);
  // Nor is there anything to show on, and the screen's bytes must not end
  // up in a file.
  if (!isatty(STDOUT_FILENO)) throw TerminalUnusable("standard output is not a terminal", 2);

  std::setlocale(LC_ALL, "");
  // What the terminal can show: the locale's character set. The rest of the
  // program keeps working in UTF-8 whatever it is.
  const bool utf8 = IsUtf8Locale();
  if (!utf8 && std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");

  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
    const char* term = std::getenv("TERM");
    throw TerminalUnusable(
        std::string("cannot use the terminal type ") + (term != nullptr ? term : "(unset)"), 1);
  }
  TerminalCaps caps = TerminalCaps::FromTerminfo();
  caps.utf8 = utf8;
  if (caps.cup.empty() || caps.clear.empty()) {
    del_curterm(cur_term);
    throw TerminalUnusable("the terminal cannot place its cursor", 1);
  }
  caps.cursor_shapes = !Capability("Ss").empty() || XtermLike();
  if (caps.colours != TerminalCaps::Colours::kMono) colours_ = std::max(tigetnum("colors"), 8);
  mouse_capable_ = !Capability("kmous").empty() || XtermLike();
  enter_ = Capability("smcup");
  leave_ = Capability("rmcup");
  bell_ = Capability("bel");
  if (bell_.empty()) bell_ = "\a";
  const bool shapes = caps.cursor_shapes;
  renderer_.emplace(std::move(caps));
  AddTerminfoKeys();
  ReadSize();
  g_exists = true;

  // Everything a signal handler writes to give the terminal back.
  const TerminalCaps& used = renderer_->caps();
  std::string restore = used.sgr0 + Capability("rmkx") + used.cnorm;
  if (!used.utf8) restore += used.rmacs;
  if (shapes) restore += "\x1b[0 q";
  if (mouse_capable_) restore += kMouseOff;
  if (leave_.empty()) restore += ToRow(renderer_->caps().cup, rows_);
  restore += leave_;
  Keep(g_restore, g_restore_length, restore);
  Keep(g_enter, g_enter_length, enter_);

  g_have_modes = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_shell_modes) == 0;
  if (g_have_modes) g_raw_modes = RawModes(g_shell_modes);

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
    InstallStopHandler(&g_old_stop);
  }
  EnterFullScreen();
  last_byte_ = std::chrono::steady_clock::now();
}

CursesTerminal::~CursesTerminal() {
  if (!ended_) LeaveFullScreen();
  for (size_t i = 0; i < kFatalSignals.size(); ++i)
    sigaction(kFatalSignals[i], &g_old_fatal[i], nullptr);
  if (g_wake_write >= 0) {
    sigaction(SIGWINCH, &g_old_winch, nullptr);
    sigaction(SIGTSTP, &g_old_stop, nullptr);
    close(g_wake_read);
    close(g_wake_write);
    g_wake_read = g_wake_write = -1;
  }
  del_curterm(cur_term);
  g_exists = false;
}

void CursesTerminal::AddTerminfoKeys() {
  struct Named {
    const char* terminfo;
    std::string_view key;  // the key table's name
  };
  // Standard names, then the extended ones of xterm-like descriptions
  // (suffix 5 Ctrl, 3 Alt, none Shift, which gives the plain key).
  static constexpr Named kNames[] = {
      {"kf1", "F1"},         {"kf2", "F2"},         {"kf3", "F3"},          {"kf4", "F4"},
      {"kf5", "F5"},         {"kf6", "F6"},         {"kf7", "F7"},          {"kf8", "F8"},
      {"kf9", "F9"},         {"kf10", "F10"},       {"khome", "Home"},      {"kcuu1", "Up"},
      {"kpp", "PgUp"},       {"kcub1", "Left"},     {"kcuf1", "Right"},     {"kend", "End"},
      {"kcud1", "Down"},     {"knp", "PgDn"},       {"kich1", "Ins"},       {"kdch1", "Del"},
      {"kcbt", "ShiftTab"},  {"kLFT5", "CtrlLeft"}, {"kRIT5", "CtrlRight"}, {"kEND5", "CtrlEnd"},
      {"kNXT5", "CtrlPgDn"}, {"kHOM5", "CtrlHome"}, {"kPRV5", "CtrlPgUp"},  {"kUP5", "CtrlUp"},
      {"kDN5", "CtrlDown"},  {"kIC5", "CtrlIns"},   {"kDC5", "CtrlDel"},    {"kHOM3", "AltHome"},
      {"kUP3", "AltUp"},     {"kPRV3", "AltPgUp"},  {"kLFT3", "AltLeft"},   {"kRIT3", "AltRight"},
      {"kEND3", "AltEnd"},   {"kDN3", "AltDown"},   {"kNXT3", "AltPgDn"},   {"kIC3", "AltIns"},
      {"kDC3", "AltDel"},    {"kLFT", "Left"},      {"kRIT", "Right"},      {"kHOM", "Home"},
      {"kEND", "End"},       {"kNXT", "PgDn"},      {"kPRV", "PgUp"},       {"kIC", "Ins"},
      {"kDC", "Del"},
  };
  for (const Named& n : kNames) {
    const KeyInfo* key = FindKeyNamed(n.key);
    std::string bytes = Capability(n.terminfo);
    if (key != nullptr && !bytes.empty()) decoder_.AddSequence(std::move(bytes), key->Text());
  }
}

void CursesTerminal::ReadSize() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows_ = ws.ws_row;
    cols_ = ws.ws_col;
    return;
  }
  if (const int n = tigetnum("lines"); n > 0) rows_ = n;
  if (const int n = tigetnum("cols"); n > 0) cols_ = n;
}

void CursesTerminal::EnterFullScreen() {
  if (g_have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_modes);
  std::string out = enter_;
  if (mouse_on_) out += kMouseOn;
  WriteOut(out);
  renderer_->Invalidate();
  full_screen_ = true;
  g_full_screen = 1;
}

void CursesTerminal::LeaveFullScreen() {
  if (!full_screen_) return;
  std::string out = renderer_->Reset();
  if (mouse_on_) out += kMouseOff;
  // Without an alternate screen whatever comes next starts on the last row.
  if (leave_.empty()) out += ToRow(renderer_->caps().cup, rows_);
  out += leave_;
  WriteOut(out);
  if (g_have_modes) tcsetattr(STDIN_FILENO, TCSANOW, &g_shell_modes);
  full_screen_ = false;
  g_full_screen = 0;
}

void CursesTerminal::Present(const Screen& screen) {
  if (!full_screen_) return;
  needed_rows_ = screen.RowsNeeded();
  model_cols_ = screen.Cols();
  const std::string out = renderer_->Render(screen, rows_, cols_);
  if (!out.empty()) WriteOut(out);
}

void CursesTerminal::WriteOut(std::string_view bytes) const {
  WriteFully(STDOUT_FILENO, bytes);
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
      if (event.IsResize() || (needed_rows_ <= rows_ && model_cols_ <= cols_)) return event;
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
      // A resize, or the terminal taken back after a stop: repaint all.
      DrainWake();
      ReadSize();
      renderer_->Invalidate();
      events_.push_back(Event::Resize(rows_, cols_));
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

bool CursesTerminal::EventWaiting() {
  if (!events_.empty()) return true;
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

void CursesTerminal::EnableMouse(bool on) {
  on = on && mouse_capable_;
  if (on == mouse_on_) return;
  mouse_on_ = on;
  g_mouse_on = on ? 1 : 0;
  if (full_screen_) WriteOut(on ? kMouseOn : kMouseOff);
}

void CursesTerminal::Bell() {
  if (full_screen_ && isatty(STDOUT_FILENO)) WriteOut(bell_);
}

void CursesTerminal::Suspend() {
  if (ended_) return;
  LeaveFullScreen();
}

void CursesTerminal::Resume() {
  if (ended_ || full_screen_) return;
  ReadSize();  // the child may have seen the terminal resized
  EnterFullScreen();
}

std::string CursesTerminal::RowForShell(const Screen& screen, int row, bool colours) const {
  int last = screen.Cols();
  while (last >= 1 && Cp437ToUnicode(screen.At(row, last).ch) == U' ') --last;
  const TerminalCaps& caps = renderer_->caps();
  const bool mono = caps.colours == TerminalCaps::Colours::kMono;
  std::string out;
  int current = -1;
  bool line_set = false;
  for (int c = 1; c <= last; ++c) {
    const Cell& cell = screen.At(row, c);
    if (colours && cell.attr != current) {
      current = cell.attr;
      const uint8_t attr = ShownAttr(cell.attr);
      const int fg = attr & 15;
      const int bg = (attr >> 4) & 7;
      out += "\x1b[0";
      if (mono) {
        if (fg >= 8) out += ";1";
        if (bg != 0) out += ";7";
      } else {
        out += ";" + std::to_string((fg >= 8 ? 90 : 30) + kAnsiColour[fg & 7]);
        out += ";" + std::to_string(40 + kAnsiColour[bg]);
      }
      if (AttrBlinks(attr)) out += ";5";
      out += "m";
    }
    // As the screen showed it: without UTF-8 the frames go through the
    // line-drawing set and nothing above 127 is written.
    const ScreenRenderer::Glyph glyph = renderer_->GlyphOf(cell.ch);
    if (glyph.line_set != line_set) {
      out += glyph.line_set ? caps.smacs : caps.rmacs;
      line_set = glyph.line_set;
    }
    AppendUtf8(out, glyph.ch);
  }
  if (line_set) out += caps.rmacs;
  if (colours && current >= 0) out += "\x1b[0m";
  return out;
}

void CursesTerminal::EndShowing(const Screen& screen, int last_row, int blank_lines) {
  if (ended_) return;
  const bool had_alternate_screen = !leave_.empty();
  LeaveFullScreen();
  ended_ = true;
  const bool colours = isatty(STDOUT_FILENO);
  std::string out;
  // Without an alternate screen the program's screen is still there: start
  // from a clean one so the closing text is not mixed with it.
  if (!had_alternate_screen && colours) out += renderer_->caps().clear;
  for (int r = 1; r <= std::min(last_row, screen.Rows()); ++r)
    out += RowForShell(screen, r, colours) + "\n";
  out.append(static_cast<size_t>(std::max(blank_lines, 0)), '\n');
  std::fflush(stdout);
  WriteOut(out);
}

}  // namespace tnvx
