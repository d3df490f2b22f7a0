/*
 * Joins an 80-column Screen to a Terminal: Present hands the screen over, and events, sounds and
 * pauses go through here too. Events are read by Next, and the key methods built on it drop
 * whatever is not a key. A resize and a Resume both raise repaint_generation.
 */
#include "console/console.h"

#include <chrono>
#include <thread>

#include "console/keys.h"

namespace tnvx {

Console::Console(Terminal& terminal, int rows) : Screen(rows, 80), terminal_(terminal) {}

std::optional<Event> Console::Next(int timeout_ms) {
  std::optional<Event> event = terminal_.PollEvent(timeout_ms);
  if (event && event->IsResize()) ++repaint_generation;
  return event;
}

Event Console::GetEvent() {
  // Keys typed ahead are read first; the screen is shown when the program
  // catches up with them.
  if (!terminal_.EventWaiting()) Present();
  for (;;)
    if (std::optional<Event> event = Next(-1)) return *std::move(event);
}

std::optional<Event> Console::PollEvent(int timeout_ms) {
  Present();
  return Next(timeout_ms);
}

std::string Console::GetKey() {
  for (;;) {
    Event event = GetEvent();
    if (event.IsKey()) return std::move(event.key);
  }
}

std::string Console::PollKey() {
  Present();
  return WaitingKey();
}

std::string Console::WaitingKey() {
  for (;;) {
    std::optional<Event> event = Next(0);
    // An empty string tells the caller that no key is waiting.
    if (!event) return {};
    if (event->IsKey()) return std::move(event->key);
  }
}

void Console::Present() {
  terminal_.Present(*this);
  last_present_ms_ = terminal_.NowMs();
}

void Console::PresentSometimes() {
  if (terminal_.NowMs() - last_present_ms_ >= 40) Present();
}

void Console::WaitForEsc() {
  while (GetKey() != kEscKey) {
  }
}

int Console::MonitorType() {
  // 0 means not asked yet; the answer is kept, so later calls do not ask the terminal again.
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
  // Below 37 there is neither a bell nor a wait.
  if (frequency < 37) return;
  terminal_.Bell();
  WaitTicks(ticks);
}

void Console::WaitTicks(int ticks) {
  if (ticks <= 0) return;
  Present();
  // A tick is 10000/182 ms, about 55, so 18 ticks sleep 989 ms. The product is taken in 64 bits,
  // so a large count cannot overflow.
  std::this_thread::sleep_for(std::chrono::milliseconds(int64_t{ticks} * 10000 / 182));
}

void Console::Suspend() {
  terminal_.Suspend();
}

void Console::Resume() {
  terminal_.Resume();
  ++repaint_generation;
}

}  // namespace tnvx
