// The real terminal: its description from terminfo (ncurses), the tty in
// raw mode, output through ScreenRenderer, keys and mouse reports decoded
// by KeyDecoder.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/key_decoder.h"
#include "console/screen.h"
#include "console/screen_renderer.h"
#include "console/terminal.h"

namespace tnvx {

// Why the terminal cannot be used, and the exit status the program ends
// with: 2 for a standard output that is no terminal (the program was started
// the wrong way, as for a usage error), 1 otherwise.
class TerminalUnusable : public std::runtime_error {
 public:
  TerminalUnusable(const std::string& what, int status)
      : std::runtime_error(what), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Only one may exist at a time. The constructor enters the full-screen mode
// (throws TerminalUnusable when the terminal cannot be used); the
// destructor, EndShowing and the signals SIGTERM, SIGHUP, SIGINT and SIGQUIT
// give the terminal back with its modes off and the cursor visible. SIGTSTP
// gives it back for the time the program is stopped.
//
// Waiting for an event blocks in poll() until a byte, a resize (SIGWINCH,
// through a self-pipe) or a signal arrives; it wakes earlier only for a
// timeout the caller gave and, while an Esc is pending, for the short delay
// that tells a lone Esc from the start of a sequence.
class CursesTerminal : public Terminal {
 public:
  CursesTerminal();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // The terminal's own size; the Screen is drawn at its top-left.
  int Rows() const override { return rows_; }
  int Cols() const override { return cols_; }
  int Colours() const override { return colours_; }
  void Present(const Screen& screen) override;
  std::optional<Event> PollEvent(int timeout_ms) override;
  bool EventWaiting() override;
  void Bell() override;
  void Suspend() override;
  void Resume() override;
  // xterm mouse reporting (button events, SGR form), where the terminal
  // has it.
  void EnableMouse(bool on) override;
  bool MouseOn() const override { return mouse_on_; }

  // Leaves the full-screen mode for good and writes rows 1..last_row of the
  // screen to the normal screen as text, followed by blank_lines empty
  // lines, so the closing screen stays above the shell prompt.
  void EndShowing(const Screen& screen, int last_row, int blank_lines);

 private:
  void EnterFullScreen();
  void LeaveFullScreen();
  void ReadSize();
  void AddTerminfoKeys();
  void WriteOut(std::string_view bytes) const;
  std::string RowForShell(const Screen& screen, int row, bool colours) const;

  std::optional<ScreenRenderer> renderer_;
  std::string enter_;  // alternate screen on
  std::string leave_;  // and off
  std::string bell_;
  int rows_ = 24;
  int cols_ = 80;
  int colours_ = 2;
  int needed_rows_ = 0;  // by the screen last presented
  int model_cols_ = 0;
  bool mouse_capable_ = false;
  bool mouse_on_ = false;
  bool full_screen_ = false;
  bool ended_ = false;

  KeyDecoder decoder_;
  std::deque<Event> events_;
  std::chrono::steady_clock::time_point last_byte_;
};

}  // namespace tnvx
