// The terminal backend: renders a Screen and delivers keys.
#pragma once

#include <string>

#include "console/screen.h"

namespace tnvx {

class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual int Rows() const = 0;
  virtual int Cols() const = 0;
  // Colours the terminal can show; 8 or more counts as a colour display.
  virtual int Colours() const = 0;
  // Renders what changed since the last call (everything after a repaint).
  virtual void Present(const Screen& screen) = 0;
  // A key text: "" when none arrived within timeout_ms, one character, or
  // NUL followed by the scan code of an extended key. timeout_ms 0 does not wait.
  virtual std::string PollKey(int timeout_ms) = 0;
  virtual void Bell() = 0;
  // Around child processes: leave the full-screen mode, and come back with
  // everything repainted.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  virtual bool MousePresent() const { return false; }
};

}  // namespace tnvx
