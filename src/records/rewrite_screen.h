// What the screens of renumbering, page breaks and reformatting share: the
// progress numbers of a run, the run itself from file to file through a safe
// write, and names and numbers fitted to the room a window leaves them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/file_streams.h"
#include "records/rewrite_run.h"
#include "shell/app.h"

namespace tnvx {

// The two progress lines: "Processing:  line number    " at (row, 45) and
// "             record number  " below it; the numbers at (row, col) and
// (row + 1, col). Numbers are drawn every few thousand lines at most every
// few dozen milliseconds, and always at the end.
class RewriteProgressDisplay {
 public:
  // `records_when_met`: the record count is written only once a record was
  // met (renumbering), not from the first line on.
  RewriteProgressDisplay(App& app, int row, int col, bool records_when_met = false);
  RewriteProgress Callback();
  // The final numbers, whatever was drawn before.
  void Finish(const RewriteCounters& counters);

 private:
  void Draw(const RewriteCounters& counters);

  App& app_;
  int row_;
  int col_;
  bool records_when_met_;
  int64_t shown_records_ = -1;
  int64_t next_check_ = 0;
};

using RewriteEngine =
    std::function<RewriteResult(LineSource& in, ByteSink& out, const RewriteProgress& progress)>;

struct RewriteRun {
  RewriteCounters counters;
  int error = 0;  // the error number to show; 0 when the output was committed
};

// Reads `input` whole through the engine into a temporary file beside
// `output` and renames it over `output` only after every byte was written,
// so a failure leaves an older output as it was and no partial file, and an
// output that names the input itself replaces it only once it was read.
RewriteRun RunRewrite(std::string_view input, std::string_view output, const RewriteEngine& engine,
                      const RewriteProgress& progress);

// A name in capitals with "/" between directories, cut to `room` cells ending in "~" when longer.
std::string FitName(std::string_view name, int room);
// A number's screen form (" 12 ") fitted to `room` cells: the trailing blank
// goes first, then the leading one, then the first digits (shown as "~").
std::string FitNumber(int64_t n, int room);

}  // namespace tnvx
