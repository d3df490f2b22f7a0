#include "records/renumber_engine.h"

#include <charconv>

#include "filters/capture_engine.h"

namespace tnvx {
namespace {

// "Record -", a blank, up to 19 digits, CR LF: built in place, no allocation.
struct HeaderBytes {
  char bytes[40];
  size_t size = 0;

  explicit HeaderBytes(int64_t number) {
    std::string_view head = "Record - ";
    head.copy(bytes, head.size());
    char* end = std::to_chars(bytes + head.size(), bytes + sizeof bytes - 2, number).ptr;
    *end++ = '\r';
    *end++ = '\n';
    size = static_cast<size_t>(end - bytes);
  }
  std::string_view view() const { return {bytes, size}; }
};

}  // namespace

std::string RenumberedHeader(int64_t number) {
  const HeaderBytes header(number);
  return std::string(header.view().substr(0, header.size - 2));
}

RewriteResult RenumberRecords(LineSource& in, ByteSink& out, const RewriteProgress& progress) {
  RewriteLineWriter writer(out);
  RewriteCounters counters;
  std::string line;
  std::string_view view;
  while (in.Next(view)) {
    ++counters.line_number;
    line.assign(view);
    CleanCaptureLineInPlace(line);
    bool written;
    if (HasRecordMark(line)) {
      ++counters.record_count;
      written = writer.Put(HeaderBytes(counters.record_count).view());
    } else {
      written = writer.WriteLine(line);
    }
    if (!written) break;
    if (progress) progress(counters);
  }
  return FinishRewrite(counters, in, writer);
}

}  // namespace tnvx
