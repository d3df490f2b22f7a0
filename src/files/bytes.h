// Scans of bytes in memory at memory speed, for the readers that go through
// whole files: the record index, the viewers' line table and their search.
// They take 32 bytes at a time where the processor can (AVX2, chosen when
// the program runs), else 16.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tnvx::bytes {

// How many bytes of [p, end) are `c`.
int64_t Count(const char* p, const char* end, char c);

// The first place in [p, end) where `text` stands, compared byte for byte;
// `end` when it stands nowhere (or `text` is empty).
const char* Find(const char* p, const char* end, std::string_view text);

// The same with the letters a to z of the bytes taken as A to Z: `upper`
// is the text in capitals (its own a to z never match).
const char* FindFolded(const char* p, const char* end, std::string_view upper);

// Goes through [p, end) to the first place where `text` stands or, when a
// `stop` byte is given, where that byte is, whichever comes first, and
// counts the bytes `counted` that lie before that place: one pass for what
// would otherwise be a search and a count. With `fold` the letters a to z of
// the bytes are taken as A to Z (`text` in capitals). `text` holds neither
// `stop` nor `counted`.
inline constexpr int kNoStop = -1;
struct FoundCounting {
  const char* at;  // `end` when neither is there
  bool stopped;    // a byte `stop` is at `at`, not the text
  int64_t counted;
};
FoundCounting FindCounting(const char* p, const char* end, std::string_view text, char counted,
                           int stop = kNoStop, bool fold = false);

// How many bytes `counted` lie in [p, end) before the first byte `stop`, and
// where that is (`end` when there is none).
struct CountedUntil {
  const char* at;
  int64_t counted;
};
CountedUntil CountUntil(const char* p, const char* end, char stop, char counted);

// The offsets from `p` of the bytes `c` in [p, end), in order, into `out`,
// which has room for `end - p` of them (at most 2^32 bytes). Returns how
// many there are.
size_t Positions(const char* p, const char* end, char c, uint32_t* out);

}  // namespace tnvx::bytes
