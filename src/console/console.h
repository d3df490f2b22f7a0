// The screen together with its terminal: events and key reading, sound,
// display kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/events.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace tnvx {

class Console : public Screen {
 public:
  explicit Console(Terminal& terminal, int rows = 25);

  Terminal& terminal() { return terminal_; }

  // The row the terminal leaves out now (see Screen::SetFoldRow), 0 when it
  // shows every row; and the row below `row` that it shows. Boxes that reach
  // the left-out row lay their rows out around it.
  int LeftOutRow() const { return ViewOn(terminal_.Rows()).left_out; }
  int ShownRowBelow(int row) const { return row + 1 == LeftOutRow() ? row + 2 : row + 1; }

  // Each presents the screen once, then waits. GetEvent waits until an
  // event arrives (and presents only when none is waiting already);
  // PollEvent at most timeout_ms (0: not at all) and returns nothing when
  // none came. A resize event has the next present repaint everything.
  Event GetEvent();
  std::optional<Event> PollEvent(int timeout_ms);

  // Keys only, for the screens that take no mouse: mouse events are
  // skipped and a resize repaints. GetKey waits for a key; PollKey returns
  // one if one is waiting, else "".
  std::string GetKey();
  std::string PollKey();
  // A key if one is waiting, else "", without presenting the screen: for
  // the checks inside long work and idle-time work.
  std::string WaitingKey();
  // Waits for Esc; every other key is ignored.
  void WaitForEsc();
  // Shows the screen now (progress during long runs uses PresentSometimes,
  // which presents at most every few dozen milliseconds).
  void Present();
  void PresentSometimes();

  // 7 on a colour terminal, 1 on a monochrome one; determined once.
  int MonitorType();
  bool Monochrome() { return MonitorType() == 1; }

  void Beep();            // the short beep tune
  void CompletionTune();  // after every successful run
  void Tone(int frequency, int ticks);
  void WaitTicks(int ticks);
  // The terminal's clock, in milliseconds and in PC clock ticks (18.2 a
  // second); the test terminal's clock moves with its script.
  int64_t ClockMs() const { return terminal_.NowMs(); }
  int64_t ClockTicks() const { return ClockMs() * 182 / 10000; }

  // Mouse reporting is off until a program switches it on (the utilities
  // program does, the main program does not); it is switched off again on
  // every way out. MousePresent tells whether it is on.
  void EnableMouse(bool on) { terminal_.EnableMouse(on); }
  bool MousePresent() const { return terminal_.MouseOn(); }

  // Leave the full-screen mode around a child process; the whole screen is
  // repainted afterwards.
  void Suspend();
  void Resume();

 private:
  std::optional<Event> Next(int timeout_ms);

  Terminal& terminal_;
  int monitor_type_ = 0;
  int64_t last_present_ms_ = 0;
};

}  // namespace tnvx
