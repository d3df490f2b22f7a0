// The terminal backend: renders a Screen and delivers events.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "console/events.h"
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
  // The next event: a key, a mouse event or a resize. Waits up to timeout_ms
  // (0: does not wait; negative: waits until something arrives) and returns
  // nothing when the time ran out.
  virtual std::optional<Event> PollEvent(int timeout_ms) = 0;
  // Whether an event is already waiting (typed ahead): a screen need not be
  // shown before it is read.
  virtual bool EventWaiting() { return false; }
  virtual void Bell() = 0;
  // Around child processes: leave the full-screen mode, and come back with
  // everything repainted.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // Mouse reporting: off until the program asks for it; whether it is on.
  virtual void EnableMouse(bool /*on*/) {}
  virtual bool MouseOn() const { return false; }
  // Milliseconds on a steady clock (the test terminal keeps its own time).
  virtual int64_t NowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

}  // namespace tnvx
