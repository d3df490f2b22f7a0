// Progress numbers of a long run (lines read, records written), cheap enough
// to be set after every line.
//
// The engine's progress callback sets the numbers (a store each) and ticks;
// the terminal's clock (Terminal::NowMs: the test terminal's moves with its
// script) is read only every kTicksPerClockRead ticks, and the numbers are
// written and shown at most every kShowIntervalMs. Finish writes the final
// values exactly, whatever was shown before:
//
//   ProgressNumbers progress(con);
//   const int lines = progress.Add(11, 71, 79);  // row, column, last column of its room
//   const int records = progress.Add(12, 71, 79);
//   RunSomeEngine(input, output, [&](const Counters& c) {
//     progress.Set(lines, c.line_number);
//     progress.Set(records, c.records);
//     progress.Tick();
//   });
//   progress.Finish();
//
// A number is written when it differs from what is shown (a number added with
// show_zero false is not written while it is 0), in its screen form (" 12 "),
// cut to its room (see fitted_text.h).
#pragma once

#include <cstdint>
#include <vector>

#include "console/console.h"
#include "ui/colours.h"

namespace tnvx {

class ProgressNumbers {
 public:
  static constexpr int kShowIntervalMs = 40;
  static constexpr int kTicksPerClockRead = 64;

  explicit ProgressNumbers(Console& con, int attr = kText);

  // A number at (row, col) that may use the cells up to last_col. Returns
  // its index for Set.
  int Add(int row, int col, int last_col, bool show_zero = true);
  void Set(int index, int64_t value) { numbers_[static_cast<size_t>(index)].value = value; }
  void Tick() {
    if (--countdown_ <= 0) ReadClock();
  }
  // Writes every changed number and shows the screen now.
  void Show();
  // The final values: Show, whenever the last one was.
  void Finish() { Show(); }

 private:
  struct Number {
    int row, col, last_col;
    int64_t value = 0;
    int64_t shown = 0;  // -1: nothing shown yet
  };
  void ReadClock();

  Console& con_;
  int attr_;
  std::vector<Number> numbers_;
  int countdown_ = kTicksPerClockRead;
  int64_t last_show_ms_;
};

}  // namespace tnvx
