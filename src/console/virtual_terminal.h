// A terminal for tests: events come from a script, the screen is read back
// from the Console, bells and suspends are recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/terminal.h"

namespace tnvx {

// Thrown when the program waits for an event and the script has none left,
// so a test can never hang.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("key script ran dry") {}
};

// The script (ParseScript notation, keys.h) is played in order:
// - a key, mouse event or resize is what the next poll returns; a resize
//   also changes Rows() and Cols();
// - mouse events are dropped while mouse reporting is off, as a terminal
//   sends none then;
// - {Pause MS} moves the clock (NowMs) on: a poll that waits returns
//   nothing once its timeout has passed within the pause, a poll that does
//   not wait ends the pause and returns nothing, a poll without timeout
//   waits the pause out and goes on with the next step;
// - when nothing is left, a poll that does not wait returns nothing and
//   every other poll throws ScriptExhausted.
class VirtualTerminal : public Terminal {
 public:
  explicit VirtualTerminal(int rows = 25, int cols = 80, int colours = 256)
      : rows_(rows), cols_(cols), colours_(colours) {}

  void Keys(std::string_view script);
  size_t KeysLeft() const { return script_.size(); }
  // The size from the start (a {Resize} in the script changes it later).
  void SetSize(int rows, int cols = 80) {
    rows_ = rows;
    cols_ = cols;
  }

  int Rows() const override { return rows_; }
  int Cols() const override { return cols_; }
  int Colours() const override { return colours_; }
  void Present(const Screen& screen) override;
  std::optional<Event> PollEvent(int timeout_ms) override;
  void Bell() override { ++bells; }
  void Suspend() override { events.push_back("suspend"); }
  void Resume() override { events.push_back("resume"); }
  void EnableMouse(bool on) override { mouse_on_ = on && has_mouse; }
  bool MouseOn() const override { return mouse_on_; }
  int64_t NowMs() const override { return now_ms_; }

  bool has_mouse = true;  // a terminal that can report the mouse
  int bells = 0;
  int presents = 0;
  std::vector<std::string> events;  // "suspend", "resume"
  std::string last_dump;

 private:
  int rows_;
  int cols_;
  int colours_;
  bool mouse_on_ = false;
  int64_t now_ms_ = 0;
  std::deque<ScriptStep> script_;
};

}  // namespace tnvx
