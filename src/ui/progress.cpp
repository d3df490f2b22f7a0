/*
 * Keeps numbers at fixed screen places and prints those that changed, at intervals measured by the
 * clock.
 */
#include "ui/progress.h"

#include <chrono>

#include "ui/fitted_text.h"

namespace tnvx {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  // A steady clock, so setting the system time cannot upset the interval.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProgressNumbers::ProgressNumbers(Console& con, int attr)
    : con_(con), attr_(attr), last_show_ms_(NowMs()) {}

int ProgressNumbers::Add(int row, int col, int last_col, bool show_zero) {
  // A shown value of -1 differs from 0, so the first Show prints the zero; otherwise the place
  // stays untouched until the value changes.
  numbers_.push_back(Number{row, col, last_col, 0, show_zero ? -1 : 0});
  return static_cast<int>(numbers_.size()) - 1;
}

void ProgressNumbers::Show() {
  for (Number& n : numbers_) {
    if (n.value == n.shown) continue;
    n.shown = n.value;
    PrintNumber(con_, n.value, n.row, n.col, n.last_col, attr_);
  }
  con_.Present();
  last_show_ms_ = NowMs();
}

void ProgressNumbers::ReadClock() {
  countdown_ = kTicksPerClockRead;
  if (NowMs() - last_show_ms_ >= kShowIntervalMs) Show();
}

}  // namespace tnvx
