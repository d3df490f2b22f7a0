/*
 * Copies a record file in one pass, counting header lines and putting a form feed before the one
 * that would overfill the page.
 */
#include "records/page_break_engine.h"

namespace tnvx {

RewriteResult InsertPageBreaks(LineSource& source, ByteSink& sink, int records_per_page,
                               const RewriteProgress& progress) {
  BufferedSink out(sink);
  LineScanner in(source);
  RewriteCounters counters;
  int64_t page_count = 0;
  const int64_t break_at = static_cast<int64_t>(records_per_page) + 1;
  std::string_view raw;
  while (in.Next(raw)) {
    ++counters.line_number;
    if (HasRecordMark(raw)) {
      ++counters.record_count;
      ++page_count;
    }
    if (page_count == break_at) {
      out.Append(kFormFeedLine);
      // With 2 records per page, the third header triggers the break and is already the new page's
      // first record, hence 1.
      page_count = 1;
    }
    CleanInto(out, raw);
    if (!out.EndLine()) break;
    ReportProgress(progress, counters);
  }
  return FinishRewrite(counters, progress, in, out);
}

}  // namespace tnvx
