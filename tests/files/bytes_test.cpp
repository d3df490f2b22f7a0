/*
 * Checks the scans of files/bytes.h against slow one-byte-at-a-time loops on generated text. Each
 * round builds a buffer, works out the expected line feed positions, first Ctrl-Z and first match
 * by simple means, and then compares every scan with them. Results are compared as offsets from
 * the buffer's start, and a scan that finds nothing is expected to give the end.
 */
#include "files/bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tnvx {
namespace {

// The plain readings of each scan, one byte at a time.
char Fold(char c) {
  // Only ASCII letters change: 'a' (97) becomes 'A' (65), while line ends and Ctrl-Z stay as they
  // are.
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Folds only the bytes, so with fold set the caller must pass text already in capitals. An empty
// text counts as not found. Adding the text's size to at, rather than subtracting it from the
// buffer's, keeps the unsigned arithmetic from wrapping when the text is longer.
size_t PlainFind(std::string_view bytes, std::string_view text, bool fold) {
  if (text.empty()) return bytes.size();
  for (size_t at = 0; at + text.size() <= bytes.size(); ++at) {
    size_t k = 0;
    while (k < text.size() && (fold ? Fold(bytes[at + k]) : bytes[at + k]) == text[k]) ++k;
    if (k == text.size()) return at;
  }
  return bytes.size();
}

// Random bytes from a small alphabet, so that texts and their first and last letters meet
// often, at every alignment.
std::string RandomBytes(uint32_t& seed, size_t n) {
  static const char kAlphabet[] = "abAB\n\r\x1a x";
  std::string out(n, ' ');
  for (char& c : out) {
    seed = seed * 1103515245u + 12345u;
    // The shift takes the generator's higher bits, since its lowest ones repeat quickly. The 1
    // taken off sizeof leaves out the closing null.
    c = kAlphabet[(seed >> 16) % (sizeof kAlphabet - 1)];
  }
  return out;
}

TEST(BytesTest, EveryScanGivesWhatTheByteByByteReadingGives) {
  // A fixed seed makes every run test the same bytes, so a failing length can be repeated.
  uint32_t seed = 7;
  const std::string texts[] = {"a", "ab", "aB", "BA", "abab", "Record - ", "xxxxxxxxxxxxxxxxxxxxx"};
  for (int round = 0; round < 400; ++round) {
    // Every length from empty to a few blocks of 32 and 64, and some longer ones.
    const size_t n = round < 300 ? static_cast<size_t>(round) : 1000 + static_cast<size_t>(round);
    std::string bytes = RandomBytes(seed, n);
    // The alphabet lacks most of these letters, so this is the text's only match. With n = 21 it
    // fills offsets 11 to 19, leaving one byte after it.
    if (round % 7 == 0 && n > 20) bytes.replace(n - 10, 9, "Record - ");  // near the end
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    SCOPED_TRACE("length " + std::to_string(n));

    int64_t lf = 0;
    std::vector<uint32_t> positions;
    for (size_t i = 0; i < n; ++i) {
      lf += bytes[i] == '\n';
      if (bytes[i] == '\n') positions.push_back(static_cast<uint32_t>(i));
    }
    EXPECT_EQ(bytes::Count(p, end, '\n'), lf);
    std::vector<uint32_t> out(n + 1);
    out.resize(bytes::Positions(p, end, '\n', out.data()));
    EXPECT_EQ(out, positions);

    const size_t z = bytes.find('\x1a');
    const size_t until = z == std::string::npos ? n : z;
    const bytes::CountedUntil counted = bytes::CountUntil(p, end, '\x1a', '\n');
    EXPECT_EQ(counted.at - p, static_cast<ptrdiff_t>(until));
    EXPECT_EQ(counted.counted, bytes::Count(p, p + until, '\n'));

    for (const std::string& raw : texts) {
      for (const bool fold : {false, true}) {
        std::string text = raw;
        if (fold)
          for (char& c : text) c = Fold(c);
        SCOPED_TRACE(text + (fold ? " folded" : ""));
        const size_t at = PlainFind(bytes, text, fold);
        EXPECT_EQ((fold ? bytes::FindFolded(p, end, text) : bytes::Find(p, end, text)) - p,
                  static_cast<ptrdiff_t>(at));
        const bytes::FoundCounting free =
            bytes::FindCounting(p, end, text, '\n', bytes::kNoStop, fold);
        EXPECT_EQ(free.at - p, static_cast<ptrdiff_t>(at));
        EXPECT_FALSE(free.stopped);
        EXPECT_EQ(free.counted, bytes::Count(p, p + at, '\n'));
        // With Ctrl-Z as the stop: whichever comes first.
        const bytes::FoundCounting stopped = bytes::FindCounting(p, end, text, '\n', '\x1a', fold);
        const size_t first = std::min(at, until);
        EXPECT_EQ(stopped.at - p, static_cast<ptrdiff_t>(first));
        // The texts hold no Ctrl-Z, so the two offsets are equal only when neither is found, and
        // that is no stop. A Ctrl-Z at 12 before a match at 40 stops the scan at 12.
        EXPECT_EQ(stopped.stopped, until < at);
        EXPECT_EQ(stopped.counted, bytes::Count(p, p + first, '\n'));
      }
    }
  }
}

}  // namespace
}  // namespace tnvx
