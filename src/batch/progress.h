// The progress bar of a long batch run: one line on standard error, redrawn
// in place, with the bytes done of the total and the rate; nothing at all
// when standard error is not a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tnvx::batch {

class ProgressBar {
 public:
  using Clock = std::chrono::steady_clock;
  using Writer = std::function<void(std::string_view)>;
  using Now = std::function<Clock::time_point()>;

  // A run shorter than this shows no bar; after it, a redraw at most every
  // kRedrawEvery.
  static constexpr std::chrono::milliseconds kShowAfter{200};
  static constexpr std::chrono::milliseconds kRedrawEvery{100};

  // On standard error when it is a terminal (its width), silent otherwise.
  // `total` is the number of bytes to read, -1 when unknown.
  ProgressBar(std::string_view label, int64_t total);
  // Drawn through `write` in a line of `width` columns (tests).
  ProgressBar(std::string_view label, int64_t total, Writer write, int width, Now now);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Bytes done so far; cheap enough to call for every line.
  void Update(int64_t done);
  // Takes the bar off the line, when it was drawn.
  void Finish();

  // The line for `done` bytes after `elapsed`, at most `width` - 1 columns.
  static std::string Line(std::string_view label, int64_t done, int64_t total,
                          Clock::duration elapsed, int width);
  // "812 B", "12.3 KiB", "4.5 MiB", "1.2 GiB" (1024 to the next unit).
  static std::string Bytes(double bytes);

 private:
  void Draw(int64_t done, Clock::time_point now);

  std::string label_;
  int64_t total_;
  Writer write_;
  int width_;
  Now now_;
  Clock::time_point start_;
  Clock::time_point last_draw_{};
  bool shown_ = false;
  unsigned calls_ = 0;
};

}  // namespace tnvx::batch
