/*
 * Keeps each number beside the value last printed, so that Show rewrites only what changed, while
 * ReadClock limits how often a running job reaches Show.
 */
#include "ui/progress.h"

#include "ui/fitted_text.h"

namespace tnvx {

ProgressNumbers::ProgressNumbers(Console& con, int attr)
    : con_(con), attr_(attr), last_show_ms_(con.ClockMs()) {}

int ProgressNumbers::Add(int row, int col, int last_col, bool show_zero) {
  // A shown value of -1 differs from 0, so a starting zero is printed by the first Show.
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
  last_show_ms_ = con_.ClockMs();
}

void ProgressNumbers::ReadClock() {
  countdown_ = kTicksPerClockRead;
  if (con_.ClockMs() - last_show_ms_ >= kShowIntervalMs) Show();
}

}  // namespace tnvx
