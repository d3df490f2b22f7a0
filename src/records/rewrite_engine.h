// What the three record-file rewriters (renumbering, page breaks,
// reformatting) share: their counters, their progress callback, how a run
// ends, and how renumbering and page breaks look at a cleaned line.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/errors.h"
#include "files/streams.h"
#include "filters/capture_engine.h"
#include "filters/cleaning_engine.h"

namespace tnvx {

// "Record -" anywhere on a line marks a record header line for renumbering
// and page breaks; reformatting wants it at the start. Case-sensitive.
inline constexpr std::string_view kRecordMark = "Record -";

namespace rewrite_internal {

// Places p .. p + 15 where a byte that cleans to "R" stands with one that
// cleans to "-" seven bytes after it, as bits; reads p .. p + 22.
inline unsigned MarkCandidates(const char* p) {
#if defined(__SSE2__)
  const __m128i low7 = _mm_set1_epi8(0x7F);
  const __m128i here = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), low7);
  const __m128i later =
      _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 7)), low7);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
      _mm_cmpeq_epi8(here, _mm_set1_epi8('R')), _mm_cmpeq_epi8(later, _mm_set1_epi8('-')))));
#else
  unsigned bits = 0;
  for (int i = 0; i < 16; ++i)
    bits |= unsigned{(p[i] & 0x7F) == 'R' && (p[i + 7] & 0x7F) == '-'} << i;
  return bits;
#endif
}

}  // namespace rewrite_internal

// Whether the line, cleaned, holds the mark; it is looked at as read, so it
// needs no cleaning first (a cleaned line gives the same answer). Sixteen
// places at a time: where the first and the last byte of the mark could
// stand, eight bytes are cleaned and compared at once.
inline bool HasRecordMark(std::string_view line) {
  using namespace rewrite_internal;
  constexpr size_t kSpan = 16 + kRecordMark.size() - 1;  // bytes MarkCandidates reads
  const uint64_t mark = Load8(kRecordMark.data());
  const char* p = line.data();
  const size_t n = line.size();
  if (n < kSpan) {
    for (size_t i = 0; i + kRecordMark.size() <= n; ++i) {
      if ((p[i] & 0x7F) == 'R' && CleanWord(Load8(p + i)) == mark) return true;
    }
    return false;
  }
  // The last step starts at n - kSpan and may look at places seen before.
  for (size_t at = 0;; at += 16) {
    if (at > n - kSpan) at = n - kSpan;
    for (unsigned hits = MarkCandidates(p + at); hits != 0; hits &= hits - 1) {
      if (CleanWord(Load8(p + at + static_cast<size_t>(__builtin_ctz(hits)))) == mark) return true;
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

// Renumbering and page breaks write every line cleaned as the capture
// filters clean it, a line longer than kLongLine a piece at a time.
inline constexpr size_t kLongLine = BufferedSink::kPiece;

void CleanLongInto(BufferedSink& out, std::string_view raw);

// The line cleaned into `out` (its line end not yet written).
inline void CleanInto(BufferedSink& out, std::string_view raw) {
  if (raw.size() > kLongLine) {
    CleanLongInto(out, raw);
    return;
  }
  CleanCaptureLine(raw, out.Extend(raw.size()));
}

// Ends a run: what is held goes out, the progress callback gets the final
// counters, then the result: the read error of the source (when no write
// failed first) and the first write error.
RewriteResult FinishRewrite(const RewriteCounters& counters, const RewriteProgress& progress,
                            const LineScanner& in, BufferedSink& out);

// What renumbering and page breaks do with a line that holds the mark.
class MarkedLineRule {
 public:
  virtual ~MarkedLineRule() = default;
  // Writes what stands for the line (`raw`, as read, without its line end),
  // line end included. The record count has been counted already.
  virtual void Write(BufferedSink& out, std::string_view raw, const RewriteCounters& counters) = 0;
};

// Renumbering's and page breaks' one pass: every line cleaned into `out`
// with CR LF, a line that holds the mark written by `rule` instead. From a
// source that reads in blocks, the lines between marked ones are cleaned a
// run at a time, as one stretch of bytes; any other source is read a line at
// a time. Stops at the first failed write.
RewriteResult RewriteMarkedLines(LineSource& source, ByteSink& sink, MarkedLineRule& rule,
                                 const RewriteProgress& progress);

}  // namespace tnvx
