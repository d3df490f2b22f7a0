#include "records/rewrite_engine.h"

#include <algorithm>
#include <cstring>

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

namespace tnvx {
namespace {

using line_rule::FindLfOrCtrlZ;
using line_rule::kCtrlZ;

// A stretch cleaned at once is at most this long: the room asked of the
// output stays small, and a long line goes the way of one line.
constexpr size_t kStretch = 16 * 1024;

// The end of the run of whole lines from `p` (before `limit`) that can be
// cleaned as one stretch: each ends in CR LF and none holds a Ctrl-Z. Stops
// after `want` lines; `lines` gets how many there are. `p` itself when the
// first line cannot.
const char* StretchEnd(const char* p, const char* limit, int64_t want, int64_t& lines) {
  const char* good = p;
  const char* line = p;  // where the line being looked at starts
  lines = 0;
  const auto take = [&](const char* hit) {
    // A Ctrl-Z, or a lone LF (an empty line's too).
    if (*hit != '\n' || hit == line || hit[-1] != '\r') return false;
    good = line = hit + 1;
    return ++lines < want;
  };
  const char* window = p;
  for (; limit - window >= 64; window += 64) {
    for (uint64_t ends = line_rule::LineEndMask(window); ends != 0; ends &= ends - 1) {
      if (!take(window + __builtin_ctzll(ends))) return good;
    }
  }
  for (const char* hit = FindLfOrCtrlZ(window, limit); hit != limit;
       hit = FindLfOrCtrlZ(hit + 1, limit)) {
    if (!take(hit)) return good;
  }
  return good;
}

// Whole CR LF lines [p, p + n) cleaned into `dst`, their line ends kept.
void CleanStretch(const char* p, size_t n, char* dst) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i low7 = _mm_set1_epi8(0x7F);
  const __m128i blank = _mm_set1_epi8(' ');
  for (; i + 17 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
    const __m128i keep = _mm_or_si128(
        _mm_cmpeq_epi8(v, lf), _mm_and_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(next, lf)));
    const __m128i cleaned = _mm_max_epu8(_mm_and_si128(v, low7), blank);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, cleaned)));
  }
#endif
  for (; i < n; ++i) {
    const char c = p[i];
    const bool keep = c == '\n' || (c == '\r' && i + 1 < n && p[i + 1] == '\n');
    const auto low = static_cast<unsigned char>(static_cast<unsigned char>(c) & 0x7F);
    dst[i] = keep ? c : low < ' ' ? ' ' : static_cast<char>(low);
  }
}

void PutStretch(BufferedSink& out, const char* from, const char* to) {
  const auto n = static_cast<size_t>(to - from);
  if (n > 0) CleanStretch(from, n, out.Extend(n));
}

// Whether the 8 bytes at `p` of a stretch clean to the mark. They stand on
// one line: a line end in a stretch is CR LF, and only the mark's blank
// could be a byte that cleans to a blank.
bool MarkAt(const char* p) {
  return CleanWord(Load8(p)) == Load8(kRecordMark.data());
}

// One stretch [p, end) of whole CR LF lines into `out`: the lines that hold
// the mark go to the rule, the rest are cleaned as one.
void RewriteStretch(BufferedSink& out, const char* p, const char* end, MarkedLineRule& rule,
                    RewriteCounters& counters) {
  using namespace rewrite_internal;
  const char* done = p;  // the bytes before it are written
  const auto marked = [&](const char* at) {
    const char* begin = at;
    while (begin > done && begin[-1] != '\n') --begin;
    const char* lf = static_cast<const char*>(std::memchr(at + 8, '\n', end - (at + 8)));
    PutStretch(out, done, begin);
    ++counters.record_count;
    rule.Write(out, std::string_view(begin, static_cast<size_t>(lf - 1 - begin)), counters);
    done = lf + 1;
  };
  constexpr ptrdiff_t kSpan = 16 + kRecordMark.size() - 1;  // bytes MarkCandidates reads
  const char* at = p;
  for (; end - at >= kSpan; at += 16) {
    if (at < done) at = done;
    if (end - at < kSpan) break;
    for (unsigned hits = MarkCandidates(at); hits != 0; hits &= hits - 1) {
      const char* c = at + __builtin_ctz(hits);
      if (c >= done && MarkAt(c)) marked(c);
    }
  }
  if (at < done) at = done;
  for (; end - at >= static_cast<ptrdiff_t>(kRecordMark.size()); ++at) {
    if (at >= done && (*at & 0x7F) == 'R' && MarkAt(at)) marked(at);
  }
  PutStretch(out, done, end);
}

// One line the plain way: the mark's rule, or the line cleaned.
void RewriteLine(BufferedSink& out, std::string_view raw, MarkedLineRule& rule,
                 RewriteCounters& counters) {
  ++counters.line_number;
  if (HasRecordMark(raw)) {
    ++counters.record_count;
    rule.Write(out, raw, counters);
  } else {
    CleanInto(out, raw);
    out.EndLine();
  }
}

}  // namespace

RewriteResult RewriteMarkedLines(LineSource& source, ByteSink& sink, MarkedLineRule& rule,
                                 const RewriteProgress& progress) {
  BufferedSink out(sink);
  RewriteCounters counters;
  if (!source.ReadsBlocks()) {
    LineScanner in(source);
    std::string_view raw;
    while (in.Next(raw)) {
      RewriteLine(out, raw, rule, counters);
      if (!out.Due()) break;
      ReportProgress(progress, counters);
    }
    return FinishRewrite(counters, progress, in, out);
  }
  LineBlock block;
  bool ended = false;
  while (!ended && out.Error() == 0 && source.NextBlock(block)) {
    const char* p = block.begin;
    while (p < block.end) {
      // Stretches end where the progress is due, so it comes at the same
      // lines as a line at a time.
      const int64_t due =
          kRewriteProgressLines - (counters.line_number & (kRewriteProgressLines - 1));
      int64_t lines = 0;
      const char* limit =
          block.end - p > static_cast<ptrdiff_t>(kStretch) ? p + kStretch : block.end;
      const char* stretch = StretchEnd(p, limit, due, lines);
      if (stretch > p) {
        RewriteStretch(out, p, stretch, rule, counters);
        counters.line_number += lines;
        p = stretch;
      } else {
        // A line of its own: a lone LF, a Ctrl-Z, a long line, the last line.
        const char* hit = FindLfOrCtrlZ(p, block.end);
        const char* next = hit == block.end ? hit : hit + 1;
        if (hit != block.end && *hit == kCtrlZ) {
          ended = true;
          next = block.end;
          if (hit == p) break;
        } else if (hit != block.end && hit > p && hit[-1] == '\r') {
          --hit;
        }
        RewriteLine(out, std::string_view(p, static_cast<size_t>(hit - p)), rule, counters);
        p = next;
      }
      if (!out.Due()) break;
      ReportProgress(progress, counters);
    }
  }
  out.Flush();
  if (progress) progress(counters);
  RewriteResult result;
  result.counters = counters;
  result.write_error = out.Error();
  if (result.write_error == 0) result.read_error = source.Error();
  return result;
}

}  // namespace tnvx
