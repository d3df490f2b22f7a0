#include "records/rewrite_engine.h"

#include <algorithm>

namespace tnvx {
namespace {

// Bytes of a long line cleaned at a time to look for the mark.
constexpr size_t kLookPiece = 4096;
constexpr size_t kCarry = kRecordMark.size() - 1;

}  // namespace

bool CleanedHasRecordMark(std::string_view raw) {
  // Each piece is looked at with the last bytes of the one before, so a mark
  // across two pieces is found.
  char piece[kCarry + kLookPiece];
  size_t carried = 0;
  while (!raw.empty()) {
    const size_t n = std::min(raw.size(), kLookPiece);
    CleanCaptureLine(raw.substr(0, n), piece + carried);
    raw.remove_prefix(n);
    const size_t held = carried + n;
    if (HasRecordMark(std::string_view(piece, held))) return true;
    carried = std::min(held, kCarry);
    std::memmove(piece, piece + held - carried, carried);
  }
  return false;
}

bool CleanLongInto(BufferedSink& out, std::string_view raw) {
  while (!raw.empty()) {
    const size_t n = std::min(raw.size(), BufferedSink::kPiece);
    CleanCaptureLine(raw.substr(0, n), out.Extend(n));
    raw.remove_prefix(n);
    if (!out.Due()) return false;
  }
  return true;
}

RewriteResult FinishRewrite(const RewriteCounters& counters, const RewriteProgress& progress,
                            const LineScanner& in, BufferedSink& out) {
  out.Flush();
  if (progress) progress(counters);
  RewriteResult result;
  result.counters = counters;
  result.write_error = out.Error();
  if (result.write_error == 0) result.read_error = in.Error();
  return result;
}

}  // namespace tnvx
