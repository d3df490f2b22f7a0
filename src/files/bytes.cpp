/*
 * Counts and finds bytes in [p, end) by comparing many at once and turning the result into a bit
 * mask, whose lowest set bit is the earliest hit. The public functions at the end choose the route
 * when they run: the 32-byte versions if HasAvx2 allows, else narrower ones. Each vector loop runs
 * only while a whole step fits before end, then leaves the tail to a narrower version, adding or
 * passing on the count so far. Nothing is kept between calls but the answer of the processor
 * check.
 */
#include "files/bytes.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TNVX_X86 1
#endif

namespace tnvx::bytes {
namespace {

char Fold(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Candidates are many more than matches: a short text is compared here, not
// through a call.
template <bool kFold>
bool MatchesAt(const char* p, std::string_view text) {
  // Only the bytes at p are folded, never the text, so a folded search needs its text in capitals
  // already. The caller must have made sure that text.size() bytes can be read at p.
  if (!kFold && text.size() > 16) return std::memcmp(p, text.data(), text.size()) == 0;
  for (size_t k = 0; k < text.size(); ++k)
    if ((kFold ? Fold(p[k]) : p[k]) != text[k]) return false;
  return true;
}

// ---- one byte at a time: the tails, and processors without vectors ----------

int64_t CountScalar(const char* p, const char* end, char c) {
  int64_t n = 0;
  for (; p < end; ++p) n += *p == c;
  return n;
}

// n comes in as the count of an earlier vector loop and goes on from there. A byte is counted only
// after both tests have failed on it, so the byte at the returned place is never in the count.
template <bool kFold, bool kStop>
FoundCounting FindCountingScalar(const char* p, const char* end, std::string_view text,
                                 char counted, char stop, int64_t n) {
  const auto m = static_cast<ptrdiff_t>(text.size());
  for (; p < end; ++p) {
    if (kStop && *p == stop) return {p, true, n};
    // The length test keeps the compare inside the range. The loop still walks the last m - 1
    // bytes, where the text cannot fit, because a stop or a counted byte may be among them.
    if (end - p >= m && MatchesAt<kFold>(p, text)) return {p, false, n};
    n += *p == counted;
  }
  return {end, false, n};
}

CountedUntil CountUntilScalar(const char* p, const char* end, char stop, char counted,
                              int64_t n) {
  for (; p < end; ++p) {
    if (*p == stop) return {p, n};
    n += *p == counted;
  }
  return {end, n};
}

// Scanning begins at from but offsets are measured from p, and out already holds n entries, so a
// vector loop can hand over its tail and the list runs on unbroken.
size_t PositionsScalar(const char* p, const char* from, const char* end, char c, uint32_t* out,
                       size_t n) {
  for (const char* q = from; q < end; ++q)
    if (*q == c) out[n++] = static_cast<uint32_t>(q - p);
  return n;
}

#if TNVX_X86

// ---- 16 bytes at a time (every x86-64 processor) ----------------------------

int64_t CountSse2(const char* p, const char* end, char c) {
  const __m128i needle = _mm_set1_epi8(c);
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;
  while (end - p >= 16) {
    // Up to 255 rounds fit in the byte counters before they are summed.
    int64_t rounds = std::min<int64_t>((end - p) / 16, 255);
    __m128i counts = zero;
    for (; rounds > 0; --rounds, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // An equal byte compares as 0xFF, which is -1, so subtracting the result adds one to that
      // byte's counter. A 256th round could wrap a counter back to 0.
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, needle));
    }
    // Each half of 8 byte counters is summed into a 64-bit lane, at most 8 * 255 = 2040 a time, so
    // the totals have ample room.
    total = _mm_add_epi64(total, _mm_sad_epu8(counts, zero));
  }
  return _mm_cvtsi128_si64(total) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)) +
         CountScalar(p, end, c);
}

// The compare is signed, hence the shift by 31: 'a' (97) becomes -128 and 'z' (122) becomes -103,
// both below -102, while '{' lands on -102 and 'A' on 96 and stay as they are. Taking 0x20 from
// the chosen bytes makes them capitals.
__m128i FoldSse2(__m128i v) {
  // a-z when, shifted so that 'a' is -128, the byte is below -102.
  const __m128i lower = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - 'a'))),
                                       _mm_set1_epi8(static_cast<char>(-128 + 26)));
  return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}

// The places where the text's first and last bytes stand m - 1 apart are
// found 16 at a time, and only those are compared whole.
template <bool kFold, bool kStop>
FoundCounting FindCountingSse2(const char* p, const char* end, std::string_view text,
                               char counted, char stop, int64_t n) {
  // The text must not be empty, since its first and last bytes are read here; FindCounting deals
  // with empty text before it gets this far.
  const size_t m = text.size();
  const __m128i first = _mm_set1_epi8(text[0]);
  const __m128i last = _mm_set1_epi8(text[m - 1]);
  const __m128i stops = _mm_set1_epi8(stop);
  const __m128i counts = _mm_set1_epi8(counted);
  // The second load begins m - 1 bytes further on, so a step needs m + 15 bytes: for a text of 5,
  // 20 bytes must remain.
  for (; end - p >= static_cast<ptrdiff_t>(m - 1 + 16); p += 16) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1));
    // The counted and stop masks are taken before folding, as those bytes are compared as they
    // stand and only the text is matched without regard to case.
    const auto counted_here = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, counts)));
    const auto stopped =
        kStop ? static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, stops))) : 0u;
    if (kFold) {
      a = FoldSse2(a);
      b = FoldSse2(b);
    }
    auto candidates = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    if ((candidates | stopped) != 0) {
      const int stop_at = stopped ? __builtin_ctz(stopped) : 16;
      // Clearing the lowest set bit each round visits the candidates from left to right, so the
      // first one that matches whole is the earliest.
      for (; candidates != 0; candidates &= candidates - 1) {
        const int k = __builtin_ctz(candidates);
        // A candidate beyond the stop byte loses to it, and so do all later ones. Without a stop
        // the limit is 16, which no candidate reaches.
        if (k > stop_at) break;
        // Only counted bytes before the match are added: at k = 5 the mask is 31, which keeps bits
        // 0 to 4.
        if (MatchesAt<kFold>(p + k, text))
          return {p + k, false, n + __builtin_popcount(counted_here & ((1u << k) - 1))};
      }
      if (stopped)
        return {p + stop_at, true, n + __builtin_popcount(counted_here & ((1u << stop_at) - 1))};
    }
    n += __builtin_popcount(counted_here);
  }
  return FindCountingScalar<kFold, kStop>(p, end, text, counted, stop, n);
}

// ---- 32 bytes at a time ---------------------------------------------------------

__attribute__((target("avx2"))) int64_t CountAvx2(const char* p, const char* end, char c) {
  const __m256i needle = _mm256_set1_epi8(c);
  const __m256i zero = _mm256_setzero_si256();
  __m256i total = zero;
  while (end - p >= 64) {
    // A round takes 64 bytes into two sets of counters, so the same limit of 255 rounds now covers
    // 16320 bytes between sums.
    int64_t rounds = std::min<int64_t>((end - p) / 64, 255);
    __m256i counts_a = zero;
    __m256i counts_b = zero;
    for (; rounds > 0; --rounds, p += 64) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
      counts_a = _mm256_sub_epi8(counts_a, _mm256_cmpeq_epi8(a, needle));
      counts_b = _mm256_sub_epi8(counts_b, _mm256_cmpeq_epi8(b, needle));
    }
    total = _mm256_add_epi64(total, _mm256_sad_epu8(counts_a, zero));
    total = _mm256_add_epi64(total, _mm256_sad_epu8(counts_b, zero));
  }
  // The four 64-bit lanes are added up in memory, and the fewer than 64 bytes left go to the
  // 16-byte version, which passes its own tail to the scalar one.
  alignas(32) int64_t lanes[4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), total);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3] + CountSse2(p, end, c);
}

__attribute__((target("avx2"))) __m256i FoldAvx2(__m256i v) {
  const __m256i shifted = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(128 - 'a')));
  // AVX2 compares signed bytes for greater but not for less, so the operands stand the other way
  // round than in FoldSse2.
  const __m256i lower = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + 26)), shifted);
  return _mm256_sub_epi8(v, _mm256_and_si256(lower, _mm256_set1_epi8(0x20)));
}

// The same search as FindCountingSse2 with steps of 32, so a change to one belongs in the other
// too. It starts the chain and so takes no count; its own goes to the 16-byte version with the
// tail.
template <bool kFold, bool kStop>
__attribute__((target("avx2,popcnt"))) FoundCounting FindCountingAvx2(const char* p,
                                                                      const char* end,
                                                                      std::string_view text,
                                                                      char counted, char stop) {
  const size_t m = text.size();
  const __m256i first = _mm256_set1_epi8(text[0]);
  const __m256i last = _mm256_set1_epi8(text[m - 1]);
  const __m256i stops = _mm256_set1_epi8(stop);
  const __m256i counts = _mm256_set1_epi8(counted);
  int64_t n = 0;
  for (; end - p >= static_cast<ptrdiff_t>(m - 1 + 32); p += 32) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + m - 1));
    const auto counted_here =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, counts)));
    const auto stopped =
        kStop ? static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, stops))) : 0u;
    if (kFold) {
      a = FoldAvx2(a);
      b = FoldAvx2(b);
    }
    auto candidates = static_cast<unsigned>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
    if ((candidates | stopped) != 0) {
      const int stop_at = stopped ? __builtin_ctz(stopped) : 32;
      for (; candidates != 0; candidates &= candidates - 1) {
        const int k = __builtin_ctz(candidates);
        if (k > stop_at) break;
        if (MatchesAt<kFold>(p + k, text))
          return {p + k, false, n + __builtin_popcount(counted_here & ((1u << k) - 1))};
      }
      if (stopped)
        return {p + stop_at, true, n + __builtin_popcount(counted_here & ((1u << stop_at) - 1))};
    }
    n += __builtin_popcount(counted_here);
  }
  return FindCountingSse2<kFold, kStop>(p, end, text, counted, stop, n);
}

// Both 32-byte halves of 64 bytes at `p`: the places of `c`, as bits.
__attribute__((target("avx2"))) uint64_t MaskAvx2(const char* p, __m256i c) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  // The mask comes back as an int that is negative when byte 31 matches. Without the cast to 32
  // unsigned bits its sign would spread over the upper half and report 32 false places.
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, c))) |
         uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, c)))} << 32;
}

__attribute__((target("avx2,popcnt"))) CountedUntil CountUntilAvx2(const char* p, const char* end,
                                                                   char stop, char counted) {
  const __m256i stops = _mm256_set1_epi8(stop);
  const __m256i counts = _mm256_set1_epi8(counted);
  int64_t n = 0;
  for (; end - p >= 64; p += 64) {
    const uint64_t stopped = MaskAvx2(p, stops);
    const uint64_t counted_here = MaskAvx2(p, counts);
    if (stopped != 0) {
      // The lowest bit is the first stop. With k = 10 the mask is 1023, so only the ten bytes
      // before it are counted.
      const int k = __builtin_ctzll(stopped);
      return {p + k, n + __builtin_popcountll(counted_here & ((uint64_t{1} << k) - 1))};
    }
    n += __builtin_popcountll(counted_here);
  }
  return CountUntilScalar(p, end, stop, counted, n);
}

__attribute__((target("avx2,bmi"))) size_t PositionsAvx2(const char* p, const char* end, char c,
                                                        uint32_t* out) {
  const __m256i needle = _mm256_set1_epi8(c);
  size_t n = 0;
  const char* q = p;
  for (; end - q >= 64; q += 64) {
    // The bits count from q, so the block's own offset is added: bit 3 of the block at 128 is
    // written as 131.
    const auto base = static_cast<uint32_t>(q - p);
    for (uint64_t mask = MaskAvx2(q, needle); mask != 0; mask &= mask - 1)
      out[n++] = base + static_cast<uint32_t>(__builtin_ctzll(mask));
  }
  return PositionsScalar(p, q, end, c, out, n);
}

// The vector functions are compiled for all three features, and running one without them would end
// in an illegal instruction. The answer is worked out on the first call and then kept.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                          __builtin_cpu_supports("bmi");
  return has;
}

#endif  // TNVX_X86

template <bool kFold, bool kStop>
FoundCounting FindCountingAny(const char* p, const char* end, std::string_view text, char counted,
                              char stop) {
#if TNVX_X86
  if (HasAvx2()) return FindCountingAvx2<kFold, kStop>(p, end, text, counted, stop);
  return FindCountingSse2<kFold, kStop>(p, end, text, counted, stop, 0);
#else
  return FindCountingScalar<kFold, kStop>(p, end, text, counted, stop, 0);
#endif
}

}  // namespace

int64_t Count(const char* p, const char* end, char c) {
#if TNVX_X86
  if (HasAvx2()) return CountAvx2(p, end, c);
  return CountSse2(p, end, c);
#else
  return CountScalar(p, end, c);
#endif
}

CountedUntil CountUntil(const char* p, const char* end, char stop, char counted) {
#if TNVX_X86
  // There is no 16-byte version of this one: without AVX2 the scalar loop does all the work.
  if (HasAvx2()) return CountUntilAvx2(p, end, stop, counted);
#endif
  return CountUntilScalar(p, end, stop, counted, 0);
}

FoundCounting FindCounting(const char* p, const char* end, std::string_view text, char counted,
                           int stop, bool fold) {
  const bool has_stop = stop != kNoStop;
  const auto stop_byte = static_cast<char>(stop);
  // Empty text is found nowhere, so only the counting and the stop byte are left. CountUntil does
  // not say whether it met the stop, but a place other than end proves it.
  if (text.empty()) {
    if (!has_stop) return {end, false, Count(p, end, counted)};
    const CountedUntil until = CountUntil(p, end, stop_byte, counted);
    return {until.at, until.at != end, until.counted};
  }
  // Fold and stop become template arguments here, so the inner loops carry no test for a feature
  // that is not asked for.
  if (fold)
    return has_stop ? FindCountingAny<true, true>(p, end, text, counted, stop_byte)
                    : FindCountingAny<true, false>(p, end, text, counted, stop_byte);
  return has_stop ? FindCountingAny<false, true>(p, end, text, counted, stop_byte)
                  : FindCountingAny<false, false>(p, end, text, counted, stop_byte);
}

const char* Find(const char* p, const char* end, std::string_view text) {
  // One byte needs no check of first and last, so memchr does it. Its null for not found is turned
  // into end, as the callers expect.
  if (text.size() == 1) {
    const void* at = std::memchr(p, text[0], static_cast<size_t>(end - p));
    return at ? static_cast<const char*>(at) : end;
  }
  if (text.empty()) return end;
  // Only the place is wanted; the newline is there to fill the argument and its count is dropped.
  return FindCounting(p, end, text, '\n').at;
}

const char* FindFolded(const char* p, const char* end, std::string_view upper) {
  if (upper.empty()) return end;
  return FindCounting(p, end, upper, '\n', kNoStop, true).at;
}

size_t Positions(const char* p, const char* end, char c, uint32_t* out) {
#if TNVX_X86
  if (HasAvx2()) return PositionsAvx2(p, end, c, out);
#endif
  return PositionsScalar(p, p, end, c, out, 0);
}

}  // namespace tnvx::bytes
