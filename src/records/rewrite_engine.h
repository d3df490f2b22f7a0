// What the three record-file rewriters (renumbering, page breaks,
// reformatting) share: their counters, their progress callback, how a run
// ends, and how renumbering and page breaks look at a cleaned line.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "console/file_streams.h"
#include "filters/capture_engine.h"

namespace tnvx {

// "Record -" anywhere on a line marks a record header line for renumbering
// and page breaks; reformatting wants it at the start. Case-sensitive.
inline constexpr std::string_view kRecordMark = "Record -";

namespace rewrite_internal {

inline uint64_t Load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// Places p .. p + 15 where an "R" stands with a "-" seven bytes after it, as
// bits; reads p .. p + 22.
inline unsigned MarkCandidates(const char* p) {
#if defined(__SSE2__)
  const __m128i r =
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('R'));
  const __m128i dash =
      _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 7)), _mm_set1_epi8('-'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(r, dash)));
#else
  unsigned bits = 0;
  for (int i = 0; i < 16; ++i) bits |= unsigned{p[i] == 'R' && p[i + 7] == '-'} << i;
  return bits;
#endif
}

}  // namespace rewrite_internal

// Sixteen places at a time: where an "R" stands with a "-" seven bytes after
// it, the eight bytes are compared at once.
inline bool HasRecordMark(std::string_view line) {
  using namespace rewrite_internal;
  constexpr size_t kSpan = 16 + kRecordMark.size() - 1;  // bytes MarkCandidates reads
  const char* p = line.data();
  const size_t n = line.size();
  if (n < kSpan) {
    for (size_t i = 0; i + kRecordMark.size() <= n; ++i) {
      if (p[i] == 'R' && Load8(p + i) == Load8(kRecordMark.data())) return true;
    }
    return false;
  }
  const uint64_t mark = Load8(kRecordMark.data());
  // The last step starts at n - kSpan and may look at places seen before.
  for (size_t at = 0;; at += 16) {
    if (at > n - kSpan) at = n - kSpan;
    for (unsigned hits = MarkCandidates(p + at); hits != 0; hits &= hits - 1) {
      if (Load8(p + at + static_cast<size_t>(__builtin_ctz(hits))) == mark) return true;
    }
    if (at == n - kSpan) return false;
  }
}

struct RewriteCounters {
  int64_t line_number = 0;   // lines read so far
  int64_t record_count = 0;  // record header lines met so far
};

// Called every kRewriteProgressLines lines and once at the end of the run with the
// final counters; the screen decides how often it actually draws.
using RewriteProgress = std::function<void(const RewriteCounters&)>;
inline constexpr int64_t kRewriteProgressLines = 1024;

inline void ReportProgress(const RewriteProgress& progress, const RewriteCounters& counters) {
  if ((counters.line_number & (kRewriteProgressLines - 1)) == 0 && progress) progress(counters);
}

struct RewriteResult {
  RewriteCounters counters;
  int read_error = 0;   // error number of a failed read; 0 when read to the end
  int write_error = 0;  // error number of the first failed write; the run stops there
  bool ok() const { return read_error == 0 && write_error == 0; }
};

// Renumbering and page breaks look at every line cleaned as the capture
// filters clean it. A line up to kLongLine bytes is cleaned straight into the
// output (its line end not yet written), where it is looked at and can be
// taken back or moved; a longer line is looked at in pieces and written in
// pieces, so it is never held a second time.
inline constexpr size_t kLongLine = BufferedSink::kPiece;

// The line cleaned into `out`; the view stays valid until out is used again.
inline std::string_view CleanInto(BufferedSink& out, std::string_view raw) {
  char* line = out.Extend(raw.size());
  CleanCaptureLine(raw, line);
  return {line, raw.size()};
}

// Whether a line (of any length) holds the mark once cleaned; nothing is written.
bool CleanedHasRecordMark(std::string_view raw);
// A line of any length cleaned into `out`, a piece at a time; false once the
// output failed.
bool CleanLongInto(BufferedSink& out, std::string_view raw);

// Ends a run: what is held goes out, the progress callback gets the final
// counters, then the result: the read error of the source (when no write
// failed first) and the first write error.
RewriteResult FinishRewrite(const RewriteCounters& counters, const RewriteProgress& progress,
                            const LineScanner& in, BufferedSink& out);

}  // namespace tnvx
