#include "records/page_break_engine.h"

namespace tnvx {

namespace {

// A form feed before the header line that opens a page.
class PageBreaking final : public MarkedLineRule {
 public:
  explicit PageBreaking(int records_per_page) : break_at_(int64_t{records_per_page} + 1) {}
  void Write(BufferedSink& out, std::string_view raw, const RewriteCounters&) override {
    if (++page_count_ == break_at_) {
      out.Append(kFormFeedLine);
      page_count_ = 1;
    }
    CleanInto(out, raw);
    out.EndLine();
  }

 private:
  const int64_t break_at_;
  int64_t page_count_ = 0;
};

// With 0 records to a page a form feed stands before lines that are no
// header lines as well: every line is looked at.
RewriteResult EveryLineMayBreak(LineSource& source, ByteSink& sink, int64_t break_at,
                                const RewriteProgress& progress) {
  BufferedSink out(sink);
  LineScanner in(source);
  RewriteCounters counters;
  int64_t page_count = 0;
  std::string_view raw;
  while (in.Next(raw)) {
    ++counters.line_number;
    if (HasRecordMark(raw)) {
      ++counters.record_count;
      ++page_count;
    }
    if (page_count == break_at) {
      out.Append(kFormFeedLine);
      page_count = 1;
    }
    CleanInto(out, raw);
    if (!out.EndLine()) break;
    ReportProgress(progress, counters);
  }
  return FinishRewrite(counters, progress, in, out);
}

}  // namespace

RewriteResult InsertPageBreaks(LineSource& source, ByteSink& sink, int records_per_page,
                               const RewriteProgress& progress) {
  if (records_per_page < 1)
    return EveryLineMayBreak(source, sink, int64_t{records_per_page} + 1, progress);
  PageBreaking rule(records_per_page);
  return RewriteMarkedLines(source, sink, rule, progress);
}

}  // namespace tnvx
