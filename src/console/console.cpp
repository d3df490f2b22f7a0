#include "console/console.h"

#include <chrono>
#include <thread>

#include "console/keys.h"

namespace tnvx {

namespace {
// Short enough to feel instant, long enough not to spin a core.
constexpr int kPollMs = 50;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Console::Console(Terminal& terminal, int rows) : Screen(rows, 80), terminal_(terminal) {}

std::string Console::GetKey() {
  for (;;) {
    terminal_.Present(*this);
    std::string key = terminal_.PollKey(kPollMs);
    if (!key.empty()) return key;
  }
}

std::string Console::PollKey() {
  terminal_.Present(*this);
  return terminal_.PollKey(0);
}

void Console::Present() {
  terminal_.Present(*this);
  last_present_ms_ = NowMs();
}

void Console::PresentSometimes() {
  if (NowMs() - last_present_ms_ >= 40) Present();
}

void Console::WaitForEsc() {
  while (GetKey() != kEscKey) {
  }
}

int Console::MonitorType() {
  if (monitor_type_ == 0) monitor_type_ = terminal_.Colours() >= 8 ? 7 : 1;
  return monitor_type_;
}

void Console::Beep() {
  terminal_.Bell();
}

void Console::CompletionTune() {
  terminal_.Bell();
}

void Console::Tone(int frequency, int ticks) {
  if (frequency < 37) return;
  terminal_.Bell();
  WaitTicks(ticks);
}

void Console::WaitTicks(int ticks) {
  if (ticks <= 0) return;
  terminal_.Present(*this);
  std::this_thread::sleep_for(std::chrono::milliseconds(int64_t{ticks} * 10000 / 182));
}

bool Console::MouseReset() {
  mouse_present_ = terminal_.MousePresent();
  return mouse_present_;
}

void Console::Suspend() {
  terminal_.Suspend();
}

void Console::Resume() {
  terminal_.Resume();
  ++repaint_generation;
}

}  // namespace tnvx
