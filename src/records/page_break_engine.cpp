#include "records/page_break_engine.h"

#include <string>

#include "filters/capture_engine.h"

namespace tnvx {

RewriteResult InsertPageBreaks(LineSource& in, ByteSink& out, int records_per_page,
                               const RewriteProgress& progress) {
  RewriteLineWriter writer(out);
  RewriteCounters counters;
  int64_t page_count = 0;
  const int64_t break_at = static_cast<int64_t>(records_per_page) + 1;
  std::string line;
  std::string_view view;
  while (in.Next(view)) {
    ++counters.line_number;
    line.assign(view);
    CleanCaptureLineInPlace(line);
    if (HasRecordMark(line)) {
      ++counters.record_count;
      ++page_count;
    }
    if (page_count == break_at) {
      if (!writer.Put(kFormFeedLine)) break;
      page_count = 1;
    }
    if (!writer.WriteLine(line)) break;
    if (progress) progress(counters);
  }
  return FinishRewrite(counters, in, writer);
}

}  // namespace tnvx
