// What the three record-file rewriters (renumbering, page breaks,
// reformatting) share: their counters, their progress callback, how a run
// ends, and the output they write through.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/file_errors.h"
#include "console/file_streams.h"
#include "filters/capture_engine.h"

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

// Collects output lines and hands them to the sink in pieces of about 64 KB,
// so a line costs no call of the sink of its own. A line is built in place
// (Extend), so it can be cleaned straight into the output. After the first
// failed write nothing more is taken.
class RewriteOutput {
 public:
  static constexpr size_t kPiece = 64 * 1024;

  explicit RewriteOutput(ByteSink& sink) : sink_(sink) {}
  RewriteOutput(const RewriteOutput&) = delete;
  RewriteOutput& operator=(const RewriteOutput&) = delete;

  // Room for `n` more bytes at the end; valid until the next call.
  char* Extend(size_t n) {
    if (size_ + n > capacity_) Grow(size_ + n);
    char* at = bytes_.get() + size_;
    size_ += n;
    return at;
  }
  // Takes back the last `n` bytes.
  void Shrink(size_t n) { size_ -= n; }
  void Append(std::string_view bytes) {
    std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
  }
  // Ends a line with CR LF; false once the output failed.
  bool EndLine() {
    Append("\r\n");
    return size_ < kPiece || Flush();
  }
  bool Line(std::string_view text) {
    Append(text);
    return EndLine();
  }
  // Hands every byte held to the sink.
  bool Flush() {
    if (error_ != 0) return false;
    if (size_ == 0) return true;
    const bool written = sink_.Write(std::string_view(bytes_.get(), size_));
    size_ = 0;
    if (!written) error_ = sink_.Error() != 0 ? sink_.Error() : kErrorOther;
    return written;
  }
  int error() const { return error_; }

 private:
  void Grow(size_t needed) {
    size_t capacity = capacity_ == 0 ? 2 * kPiece : capacity_;
    while (capacity < needed) capacity *= 2;
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  ByteSink& sink_;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  int error_ = 0;
};

// Renumbering and page breaks: the line cleaned as the capture filters clean
// it, straight into the output (its line end not yet written); the view
// stays valid until the output is used again.
inline std::string_view CleanInto(RewriteOutput& out, std::string_view raw) {
  char* line = out.Extend(raw.size());
  CleanCaptureLine(raw, line);
  return {line, raw.size()};
}

// Ends a run: what is held goes out, then the counters, the read error of
// the source (when no write failed first) and the first write error.
inline RewriteResult FinishRewrite(const RewriteCounters& counters, const LineSource& in,
                                   RewriteOutput& out) {
  out.Flush();
  RewriteResult result;
  result.counters = counters;
  result.write_error = out.error();
  if (result.write_error == 0) result.read_error = in.Error();
  return result;
}

}  // namespace tnvx
