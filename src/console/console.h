// The screen together with its terminal: key reading, sound, display kind,
// and the program-wide key name.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"
#include "console/terminal.h"

namespace tnvx {

class Console : public Screen {
 public:
  explicit Console(Terminal& terminal, int rows = 25);

  Terminal& terminal() { return terminal_; }

  // Presents the screen and blocks (in short polls) until a key arrives.
  std::string GetKey();
  // Presents the screen and returns a key if one is waiting, else "".
  std::string PollKey();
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

  // Mouse: only acts where a mouse is present.
  bool MouseReset();
  void MouseShow() {}
  void MouseHide() {}
  void MouseLimit(int, int, int, int) {}

  // Leave the full-screen mode around a child process; the whole screen is
  // repainted afterwards.
  void Suspend();
  void Resume();

  // Set by InputField when a function key ends an input; whoever acts on it
  // empties it.
  std::string key_name;

 private:
  Terminal& terminal_;
  int monitor_type_ = 0;
  int64_t last_present_ms_ = 0;
  bool mouse_present_ = false;
};

}  // namespace tnvx
