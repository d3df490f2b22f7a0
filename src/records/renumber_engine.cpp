/*
 * Rewrites marked lines through the shared pass, which counts a record before calling the rule, so
 * the first header gets 1.
 */
#include "records/renumber_engine.h"

namespace tnvx {

std::string RenumberedHeader(int64_t number) {
  char bytes[kRecordHeadRoom];
  return std::string(bytes, PutRecordHead(bytes, number));
}

namespace {

// A header line is replaced whole: it needs no cleaning.
class Renumbering final : public MarkedLineRule {
 public:
  void Write(BufferedSink& out, std::string_view, const RewriteCounters& counters) override {
    // Takes the full room, then returns the unused tail: "Record - 7" gives back kRecordHeadRoom -
    // 10 bytes.
    out.Shrink(kRecordHeadRoom - PutRecordHead(out.Extend(kRecordHeadRoom), counters.record_count));
    out.EndLine();
  }
};

}  // namespace

RewriteResult RenumberRecords(LineSource& source, ByteSink& sink, const RewriteProgress& progress) {
  Renumbering rule;
  return RewriteMarkedLines(source, sink, rule, progress);
}

}  // namespace tnvx
