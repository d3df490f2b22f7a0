/*
 * Cleans overlong lines in pieces and closes a rewriting run with its counters and errors.
 */
#include "records/rewrite_engine.h"

#include <algorithm>

namespace tnvx {
void CleanLongInto(BufferedSink& out, std::string_view raw) {
  while (!raw.empty()) {
    const size_t n = std::min(raw.size(), BufferedSink::kPiece);
    // Cleaning keeps the length, so a piece of n bytes takes exactly n and nothing is given back.
    CleanCaptureLine(raw.substr(0, n), out.Extend(n));
    raw.remove_prefix(n);
    if (!out.Due()) return;  // the failure is the output's to tell
  }
}

RewriteResult FinishRewrite(const RewriteCounters& counters, const RewriteProgress& progress,
                            const LineScanner& in, BufferedSink& out) {
  // Must come before the error is read: this last write can fail too.
  out.Flush();
  if (progress) progress(counters);
  RewriteResult result;
  result.counters = counters;
  result.write_error = out.Error();
  if (result.write_error == 0) result.read_error = in.Error();
  return result;
}

}  // namespace tnvx
