// Scans of bytes in memory at memory speed, for the readers that go through
// whole files: the record index, the viewers' line table and their search.
// They take 32 bytes at a time where the processor can (AVX2, chosen when
// the program runs), else 16.
#pragma once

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

// How many bytes `counted` lie in [p, end) before the first byte `stop`, and
// where that is (`end` when there is none).
struct CountedUntil {
  const char* at;
  int64_t counted;
};
CountedUntil CountUntil(const char* p, const char* end, char stop, char counted);

// Goes through [p, end) to the first place where `text` stands or where a
// byte `stop` is, whichever comes first, and counts the bytes `counted` that
// lie before that place: one pass for what would otherwise be a search and a
// count. `at` is that place (`end` when there is none); `stopped` tells
// that a byte `stop` is there, not the text. `text` holds neither byte.
struct FoundCounting {
  const char* at;
  bool stopped;
  int64_t counted;
};
FoundCounting FindCounting(const char* p, const char* end, std::string_view text, char stop,
                           char counted);

}  // namespace tnvx::bytes
