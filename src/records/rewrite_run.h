// What the three record-file rewriters (renumbering, page breaks,
// reformatting) share: their counters, their progress callback, how a run
// ends, and the line writer they write through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/file_errors.h"
#include "console/file_streams.h"

namespace tnvx {

// "Record -" anywhere on a line marks a record header line for renumbering
// and page breaks; reformatting wants it at the start. Case-sensitive.
inline constexpr std::string_view kRecordMark = "Record -";

inline bool HasRecordMark(std::string_view line) {
  return line.find(kRecordMark) != std::string_view::npos;
}

struct RewriteCounters {
  int64_t line_number = 0;   // lines read so far
  int64_t record_count = 0;  // record header lines met so far
};

// Called after every line (may be empty); the screen decides how often it
// actually draws.
using RewriteProgress = std::function<void(const RewriteCounters&)>;

struct RewriteResult {
  RewriteCounters counters;
  int read_error = 0;   // error number of a failed read; 0 when read to the end
  int write_error = 0;  // error number of the first failed write; the run stops there
  bool ok() const { return read_error == 0 && write_error == 0; }
};

// Writes whole lines with CR LF to a sink, one sink call per line, and
// remembers the first failure so the run can stop at once.
class RewriteLineWriter {
 public:
  explicit RewriteLineWriter(ByteSink& sink) : sink_(sink) {}

  // `line` ends up holding its bytes plus CR LF; a caller's scratch buffer.
  bool WriteLine(std::string& line) {
    line.append("\r\n");
    return Put(line);
  }
  bool WriteLine(std::string_view line) {
    scratch_.assign(line);
    return WriteLine(scratch_);
  }
  // Bytes that already end in CR LF.
  bool Put(std::string_view bytes) {
    if (error_ != 0) return false;
    if (sink_.Write(bytes)) return true;
    error_ = sink_.Error() != 0 ? sink_.Error() : kErrorOther;
    return false;
  }
  int error() const { return error_; }

 private:
  ByteSink& sink_;
  std::string scratch_;
  int error_ = 0;
};

// Ends a run: the counters, the read error of the source (when no write
// failed first) and the first write error.
inline RewriteResult FinishRewrite(const RewriteCounters& counters, const LineSource& in,
                                   const RewriteLineWriter& out) {
  RewriteResult result;
  result.counters = counters;
  result.write_error = out.error();
  if (result.write_error == 0) result.read_error = in.Error();
  return result;
}

}  // namespace tnvx
