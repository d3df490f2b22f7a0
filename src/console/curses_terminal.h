// The real terminal: ncursesw in the locale's UTF-8, keys read as bytes and
// decoded by KeyDecoder.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/screen.h"
#include "console/terminal.h"

struct screen;  // ncurses' SCREEN

namespace tnvx {

// Only one may exist at a time. The constructor enters the full-screen mode
// (throws std::runtime_error when the terminal cannot be used); the
// destructor, EndShowing and the signals SIGTERM, SIGHUP, SIGINT and SIGQUIT
// give the terminal back with its modes off and the cursor visible.
class CursesTerminal : public Terminal {
 public:
  CursesTerminal();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // The terminal's own size; the Screen is drawn at its top-left.
  int Rows() const override;
  int Cols() const override;
  int Colours() const override { return colours_; }
  void Present(const Screen& screen) override;
  std::optional<Event> PollEvent(int timeout_ms) override;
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
  enum class ColourMode { kMono, kEight, kSixteen };

  void SetUpColours();
  void AddTerminfoKeys();
  void DrawCell(int row, int col, const Cell& cell);
  void ShowTooSmall(const Screen& screen);
  void PlaceCursor(const CursorState& cursor, bool full);
  void CheckSize();
  void LeaveFullScreen();
  void WriteOut(std::string_view bytes) const;
  std::string RowForShell(const Screen& screen, int row, bool colours) const;

  struct screen* screen_ = nullptr;
  ColourMode colour_mode_ = ColourMode::kMono;
  int colours_ = 2;
  bool cursor_shapes_ = false;  // DECSCUSR understood

  // What the terminal shows now, to draw only what changed.
  std::vector<Cell> shown_;
  int shown_rows_ = 0;
  int shown_cols_ = 0;
  int shown_generation_ = 0;
  bool full_repaint_ = true;
  int cursor_visibility_ = -1;  // as last given to curs_set; -1 unknown
  int cursor_shape_ = -1;       // DECSCUSR value last written; -1 unknown
  bool shape_changed_ = false;  // a shape was written, reset it on leaving
  bool too_small_ = false;
  int notice_rows_ = 0;
  int notice_cols_ = 0;

  bool suspended_ = false;
  bool ended_ = false;

  bool mouse_capable_ = false;
  bool mouse_on_ = false;

  KeyDecoder decoder_;
  std::deque<Event> events_;
  std::chrono::steady_clock::time_point last_byte_;
};

}  // namespace tnvx
