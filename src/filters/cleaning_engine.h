// Eight bytes of a line in one machine word: how the engines load and store
// them, and how the capture filters' cleaning is done to eight at once.
#pragma once

#include <cstdint>
#include <cstring>

namespace tnvx {

inline uint64_t Load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

inline void Store8(char* p, uint64_t word) {
  std::memcpy(p, &word, 8);
}

// Eight bytes cleaned at once: bit 7 cleared, then every byte below 32 made
// a blank (a cleaned byte is the larger of its low seven bits and 32).
inline uint64_t CleanWord(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t x = word & kLow7;
  // Bit 7 of x + 96 is set in every byte of 32 or more; no byte carries.
  const uint64_t below_32 = (((x + 0x6060606060606060ull) & kHigh) ^ kHigh) >> 7;
  const uint64_t fill = below_32 * 0xFF;
  return (x & ~fill) | (0x2020202020202020ull & fill);
}

}  // namespace tnvx
