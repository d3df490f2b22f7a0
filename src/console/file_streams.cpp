/*
 * Cuts bytes in memory into lines, one stateless step at a time. A step searches from a start
 * position for the nearest LF or Ctrl-Z and returns a view into the caller's bytes, with the
 * position for the following step. The memory source feeds that position back in until a step
 * yields no line; seeking sets a new position and works out afresh whether the input has ended.
 */
#include "console/file_streams.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tnvx {

namespace {

constexpr char kCtrlZ = 26;

// The first LF or Ctrl-Z in [p, end), else end: one pass over the bytes,
// 16 at a time where the processor allows.
const char* FindLfOrCtrlZ(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, ctrl_z)));
    // Bit i of hits stands for p[i], so the lowest set bit is the earliest match: hits 0x28 gives
    // p + 3.
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
  for (; p < end; ++p)
    if (*p == '\n' || *p == kCtrlZ) return p;
  return end;
#else
  const size_t size = static_cast<size_t>(end - p);
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', size));
  // Looking for Ctrl-Z only before the LF makes a hit here the earlier of the two.
  const char* z =
      static_cast<const char*>(std::memchr(p, kCtrlZ, lf ? static_cast<size_t>(lf - p) : size));
  return z ? z : lf ? lf : end;
#endif
}

}  // namespace

LineSplit SplitNextLine(std::string_view bytes, size_t pos, bool complete, std::string_view& line,
                        size_t& line_end, size_t& next, bool& ctrl_z, size_t& scanned) {
  ctrl_z = false;
  if (pos >= bytes.size()) {
    scanned = 0;
    return LineSplit::kEnd;
  }
  const char* begin = bytes.data() + pos;
  const size_t avail = bytes.size() - pos;
  // Clamped so that the search cannot start past the end of the bytes.
  const size_t from = scanned < avail ? scanned : avail;
  const char* hit = FindLfOrCtrlZ(begin + from, begin + avail);
  const size_t span = static_cast<size_t>(hit - begin);
  if (span < avail && *hit == kCtrlZ) {
    ctrl_z = true;
    scanned = 0;
    if (span == 0) return LineSplit::kEnd;
    line = std::string_view(begin, span);
    line_end = pos + span;
    // Skips all that follows the Ctrl-Z: "ab", Ctrl-Z, "cd" from pos 0 gives line_end 2 and next
    // 5.
    next = bytes.size();
    return LineSplit::kLine;
  }
  if (span == avail) {
    if (!complete) {
      scanned = avail;
      return LineSplit::kNeedMore;
    }
    // A last line without a line end: a CR at its end is a byte of the line.
    scanned = 0;
    line = std::string_view(begin, avail);
    line_end = bytes.size();
    next = bytes.size();
    return LineSplit::kLine;
  }
  scanned = 0;
  size_t length = span;
  // Drops one CR at most: "ab\r\r\n" from pos 0 has span 4, so length and line_end are 3 and next
  // is 5.
  if (length > 0 && begin[length - 1] == '\r') --length;
  line = std::string_view(begin, length);
  line_end = pos + length;
  next = pos + span + 1;
  return LineSplit::kLine;
}

LineSplit SplitNextLine(std::string_view bytes, size_t pos, bool complete, std::string_view& line,
                        size_t& line_end, size_t& next, bool& ctrl_z) {
  size_t scanned = 0;
  return SplitNextLine(bytes, pos, complete, line, line_end, next, ctrl_z, scanned);
}

bool MemoryLineSource::Next(std::string_view& line) {
  if (ended_) return false;
  size_t line_end = 0, next = 0;
  bool ctrl_z = false;
  // With complete set to true kNeedMore cannot come back, so anything but kLine is the end.
  if (SplitNextLine(bytes_, pos_, true, line, line_end, next, ctrl_z) != LineSplit::kLine) {
    ended_ = true;
    return false;
  }
  start_ = static_cast<int64_t>(pos_);
  end_ = static_cast<int64_t>(line_end);
  pos_ = next;
  ended_ = ctrl_z;
  return true;
}

bool MemoryLineSource::Seek(int64_t offset) {
  if (offset < 0) return false;
  // An offset past the end becomes the end, where Next finds no line.
  pos_ = static_cast<size_t>(offset) < bytes_.size() ? static_cast<size_t>(offset) : bytes_.size();
  // A Ctrl-Z before the offset has ended the input already.
  ended_ = std::memchr(bytes_.data(), kCtrlZ, pos_) != nullptr;
  return true;
}

}  // namespace tnvx
