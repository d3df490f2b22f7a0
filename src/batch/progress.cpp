/*
 * Draws one line of progress on standard error and takes it off again. Update counts its calls and
 * looks at the clock only now and then; when a draw is due, Draw has Line build the text and
 * remembers the time and that a bar is shown. Finish erases the bar only if one is shown, so it
 * may be called early and again by the destructor. When standard error is no terminal the writer
 * is empty, and Update returns at once. Messages to the same terminal should come after Finish.
 */
#include "batch/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "batch/report.h"

namespace tnvx::batch {
namespace {

constexpr int kDefaultWidth = 80;
constexpr int kBarCells = 20;
constexpr unsigned kClockEvery = 64;  // updates between looks at the clock

int TerminalWidth() {
  winsize size{};
  // A terminal may report 0 columns when its size is not set; the default width is used then.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultWidth;
}

}  // namespace

ProgressBar::ProgressBar(std::string_view label, int64_t total)
    : ProgressBar(label, total, ::isatty(STDERR_FILENO) ? Writer(WriteStandardError) : Writer(),
                  ::isatty(STDERR_FILENO) ? TerminalWidth() : kDefaultWidth, Clock::now) {}

ProgressBar::ProgressBar(std::string_view label, int64_t total, Writer write, int width, Now now)
    : label_(label),
      total_(total),
      write_(std::move(write)),
      width_(width),
      now_(std::move(now)),
      start_(now_()) {}

ProgressBar::~ProgressBar() {
  Finish();
}

void ProgressBar::Update(int64_t done) {
  if (!write_ || ++calls_ % kClockEvery != 0) return;
  const Clock::time_point now = now_();
  // The redraw interval counts only while a bar is shown; before the first draw last_draw_ holds
  // no real time.
  if (now - start_ < kShowAfter || (shown_ && now - last_draw_ < kRedrawEvery)) return;
  Draw(done, now);
}

void ProgressBar::Finish() {
  if (!shown_) return;
  shown_ = false;
  write_("\r\x1b[K");
}

void ProgressBar::Draw(int64_t done, Clock::time_point now) {
  // The return goes to the start of the line and the escape sequence erases what a longer line
  // left behind.
  write_("\r" + Line(label_, done, total_, now - start_, width_) + "\x1b[K");
  shown_ = true;
  last_draw_ = now;
}

std::string ProgressBar::Bytes(double bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Stops at the last unit, so 2048 TiB stays "2048.0 TiB"; 1536 bytes become "1.5 KiB".
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f B", bytes);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
  }
  return text;
}

std::string ProgressBar::Line(std::string_view label, int64_t done, int64_t total,
                              Clock::duration elapsed, int width) {
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const std::string rate = seconds > 0 ? Bytes(static_cast<double>(done) / seconds) + "/s" : "";
  std::string numbers;
  std::string bar;
  if (total > 0) {
    const double part =
        std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
    // Cut down, not rounded: 999 of 1000 bytes give 19 cells and 99%, so a full bar means the end.
    const int cells = static_cast<int>(part * kBarCells);
    bar = "[" + std::string(static_cast<size_t>(cells), '#') +
          std::string(static_cast<size_t>(kBarCells - cells), '.') + "] ";
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(part * 100));
    numbers = std::string(percent) + "  " + Bytes(static_cast<double>(done)) + " of " +
              Bytes(static_cast<double>(total));
  } else {
    numbers = Bytes(static_cast<double>(done));
  }
  const std::string tail = bar + numbers + (rate.empty() ? "" : "  " + rate);
  // The label gives way first: the numbers are what the bar is for.
  const int room = std::max(width - 1, 1);
  // Width 80 leaves room for 79 columns; a tail of 58 leaves the label 20. A label of 26 bytes
  // then keeps its last 17 behind "...".
  const int label_room = room - static_cast<int>(tail.size()) - 1;
  std::string line;
  if (label_room >= 4) {
    std::string shown = PrintableName(label);
    if (static_cast<int>(shown.size()) > label_room) {
      size_t from = shown.size() - static_cast<size_t>(label_room - 3);
      // Not inside a UTF-8 letter.
      while (from < shown.size() && (static_cast<unsigned char>(shown[from]) & 0xC0) == 0x80)
        ++from;
      shown = "..." + shown.substr(from);
    }
    line = shown + " " + tail;
  } else {
    line = tail;
  }
  if (static_cast<int>(line.size()) > room) line.resize(static_cast<size_t>(room));
  return line;
}

}  // namespace tnvx::batch
