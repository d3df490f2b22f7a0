#include "records/renumber_engine.h"

#include <charconv>

namespace tnvx {
namespace {

constexpr std::string_view kHead = "Record - ";

// "Record -", a blank and the number, without trailing blank, into `dst`;
// returns the bytes written (at most 28).
size_t PutHeader(char* dst, int64_t number) {
  std::memcpy(dst, kHead.data(), kHead.size());
  char* end = std::to_chars(dst + kHead.size(), dst + kHead.size() + 20, number).ptr;
  return static_cast<size_t>(end - dst);
}

}  // namespace

std::string RenumberedHeader(int64_t number) {
  char bytes[32];
  return std::string(bytes, PutHeader(bytes, number));
}

RewriteResult RenumberRecords(LineSource& source, ByteSink& sink, const RewriteProgress& progress) {
  BufferedSink out(sink);
  LineScanner in(source);
  RewriteCounters counters;
  std::string_view raw;
  while (in.Next(raw)) {
    ++counters.line_number;
    // A header line is replaced whole: it needs no cleaning.
    if (HasRecordMark(raw)) {
      ++counters.record_count;
      out.Shrink(32 - PutHeader(out.Extend(32), counters.record_count));
    } else {
      CleanInto(out, raw);
    }
    if (!out.EndLine()) break;
    ReportProgress(progress, counters);
  }
  return FinishRewrite(counters, progress, in, out);
}

}  // namespace tnvx
