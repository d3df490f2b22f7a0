// The screens timed as a user meets them: from the moment a key is handed
// over until the program asks for a key again, its screen drawn.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "console/events.h"
#include "console/screen.h"
#include "console/virtual_terminal.h"

namespace tnvx::bench {

// The test terminal without its text dump of every presented screen: a real
// terminal sends only the cells that changed, which costs next to nothing here.
class QuietTerminal : public tnvx::VirtualTerminal {
 public:
  void Present(const tnvx::Screen&) override { ++presents; }
  int presents = 0;
};

// Times the answer to the keys of the script numbered `from` to `to` (from
// 0): from the moment key `from` is handed over until the program asks for a
// key after key `to`.
class TimingTerminal : public QuietTerminal {
 public:
  TimingTerminal(size_t from, size_t to) : from_(from), to_(to) {}
  explicit TimingTerminal(size_t key) : TimingTerminal(key, key) {}
  std::optional<tnvx::Event> PollEvent(int timeout_ms) override {
    const auto now = Clock::now();
    if (handed_ == to_ + 1 && answered_ == Clock::time_point{}) answered_ = now;
    std::optional<tnvx::Event> event = QuietTerminal::PollEvent(timeout_ms);
    if (event && handed_++ == from_) handed_at_ = Clock::now();
    return event;
  }
  double Seconds() const { return std::chrono::duration<double>(answered_ - handed_at_).count(); }

 private:
  using Clock = std::chrono::steady_clock;
  size_t from_, to_;
  size_t handed_ = 0;
  Clock::time_point handed_at_{};
  Clock::time_point answered_{};
};

}  // namespace tnvx::bench
