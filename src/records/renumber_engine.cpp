/*
 * Copies records in one pass, swapping each header line for a freshly counted one and cleaning the
 * others into the same buffered output.
 */
#include "records/renumber_engine.h"

namespace tnvx {

std::string RenumberedHeader(int64_t number) {
  char bytes[kRecordHeadRoom];
  return std::string(bytes, PutRecordHead(bytes, number));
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
      // Takes the full room first, then gives back what the head left unused: the number is
      // written straight into the output.
      out.Shrink(kRecordHeadRoom -
                 PutRecordHead(out.Extend(kRecordHeadRoom), counters.record_count));
    } else {
      CleanInto(out, raw);
    }
    if (!out.EndLine()) break;
    ReportProgress(progress, counters);
  }
  return FinishRewrite(counters, progress, in, out);
}

}  // namespace tnvx
