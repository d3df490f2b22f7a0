/*
 * Plays a queued script as terminal input on a simulated clock: Keys appends steps, PollEvent
 * takes them from the front, and pauses move the clock.
 */
#include "console/virtual_terminal.h"

namespace tnvx {

void VirtualTerminal::Keys(std::string_view script) {
  for (ScriptStep& step : ParseScript(script)) script_.push_back(std::move(step));
}

void VirtualTerminal::Present(const Screen& screen) {
  ++presents;
  last_dump = screen.Dump();
}

std::optional<Event> VirtualTerminal::PollEvent(int timeout_ms) {
  int64_t left = timeout_ms;  // < 0: no timeout
  for (;;) {
    if (script_.empty()) {
      // A timeout used up by pauses has passed; any other wait would last
      // for ever.
      if (timeout_ms == 0 || (timeout_ms > 0 && left == 0)) return std::nullopt;
      throw ScriptExhausted();
    }
    ScriptStep& step = script_.front();
    if (step.IsPause()) {
      if (timeout_ms == 0) {
        now_ms_ += step.pause_ms;
        script_.pop_front();
        return std::nullopt;
      }
      // With 30 ms left and a 100 ms pause, the clock gains 30 and 70 stay queued for the next
      // poll; when both are equal, the pause ends and the next event can still be returned.
      if (left >= 0 && left < step.pause_ms) {
        now_ms_ += left;
        step.pause_ms -= static_cast<int>(left);
        return std::nullopt;
      }
      now_ms_ += step.pause_ms;
      if (left >= 0) left -= step.pause_ms;
      script_.pop_front();
      continue;
    }
    // Moved out before pop_front, which destroys the step this reference points to.
    Event event = std::move(step.event);
    script_.pop_front();
    if (event.IsMouse() && !mouse_on_) continue;
    if (event.IsResize()) {
      rows_ = event.rows;
      cols_ = event.cols;
    }
    return event;
  }
}

}  // namespace tnvx
