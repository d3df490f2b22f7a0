/*
 * Searches, trims, counts, folds case and converts numbers on byte strings, with no state kept
 * between calls. The searches that take "?" end in MatchAt, which checks no bounds, so its callers
 * compare the sizes first and a new caller must do the same. Offsets are 0-based inside, and the
 * functions returning an int position add 1 on the way out. Case folding changes only A to Z and a
 * to z, so bytes above 127 compare as they are.
 */
#include "files/text.h"

#include <cstdint>
#include <limits>

namespace tnvx {

namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Does pattern ("?" = any character) match text at 0-based position pos?
bool MatchAt(std::string_view text, size_t pos, std::string_view pattern, bool no_case) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    char p = pattern[i];
    // Skipped before the text is looked at, so a pattern cannot ask for a literal question mark.
    if (p == '?') continue;
    char t = text[pos + i];
    if (no_case ? LowerAscii(p) != LowerAscii(t) : p != t) return false;
  }
  return true;
}

size_t FindWild(std::string_view text, std::string_view pattern, size_t from, bool no_case) {
  // Without this test the unsigned subtraction below would wrap to a huge last position and
  // MatchAt would read past the text.
  if (pattern.size() > text.size()) return std::string_view::npos;
  const size_t last = text.size() - pattern.size();
  for (size_t pos = from; pos <= last; ++pos) {
    if (MatchAt(text, pos, pattern, no_case)) return pos;
  }
  return std::string_view::npos;
}

int InstrWildImpl(int start, std::string_view text, std::string_view pattern, bool no_case) {
  // The order of these two tests matters: an empty text gives 0 even for an empty pattern, while
  // an empty pattern in other text gives start back, even when start lies past the end.
  if (start < 1 || text.empty()) return 0;
  if (pattern.empty()) return start;
  const size_t pos = FindWild(text, pattern, static_cast<size_t>(start) - 1, no_case);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos + 1);
}

bool IsBlankOrNul(char c) {
  return c == ' ' || c == '\0';
}

}  // namespace

int InstrLast(int start, std::string_view text, std::string_view pattern) {
  if (pattern.empty() || pattern.size() > text.size()) return 0;
  if (start != -1 && start < 1) return 0;
  size_t last = text.size() - pattern.size();  // 0-based last possible beginning
  // start limits where a match may begin, not where it ends: for "abc" in "abcabc", start 3 gives
  // 1 and start 4 gives 4, though that match runs to position 6.
  if (start != -1 && static_cast<size_t>(start) - 1 < last) last = static_cast<size_t>(start) - 1;
  // The test lowers pos before the body runs, so the body sees last down to 0 and the unsigned
  // counter never has to go below zero to stop.
  for (size_t pos = last + 1; pos-- > 0;) {
    if (MatchAt(text, pos, pattern, false)) return static_cast<int>(pos + 1);
  }
  return 0;
}

int InstrWild(int start, std::string_view text, std::string_view pattern) {
  return InstrWildImpl(start, text, pattern, false);
}

int InstrWildNoCase(int start, std::string_view text, std::string_view pattern) {
  return InstrWildImpl(start, text, pattern, true);
}

size_t FindWildNoCase(std::string_view text, std::string_view pattern, size_t from) {
  return FindWild(text, pattern, from, true);
}

int FindAnyNoCase(int start, std::string_view text, std::string_view set) {
  // A start below 1 searches from the beginning here, where InstrWild answers 0.
  if (start < 1) start = 1;
  if (static_cast<size_t>(start) > text.size()) return 0;
  for (size_t pos = static_cast<size_t>(start) - 1; pos < text.size(); ++pos) {
    char t = LowerAscii(text[pos]);
    for (char s : set) {
      if (LowerAscii(s) == t) return static_cast<int>(pos + 1);
    }
  }
  return 0;
}

int CountMatches(std::string_view text, std::string_view pattern) {
  if (pattern.empty() || pattern.size() > text.size()) return 0;
  int count = 0;
  size_t pos = 0;
  while (pos + pattern.size() <= text.size()) {
    if (MatchAt(text, pos, pattern, false)) {
      ++count;
      // Matches do not overlap: "aa" is counted twice in "aaaa", not three times.
      pos += pattern.size();
    } else {
      ++pos;
    }
  }
  return count;
}

int CountCharsIn(std::string_view a, std::string_view b) {
  int count = 0;
  for (char c : a) {
    if (b.find(c) != std::string_view::npos) ++count;
  }
  return count;
}

int LeadingBlanks(std::string_view text) {
  int count = 0;
  while (static_cast<size_t>(count) < text.size() && IsBlankOrNul(text[count])) ++count;
  return count;
}

std::string TrimBlanksNuls(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlankOrNul(text[begin])) ++begin;
  while (end > begin && IsBlankOrNul(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string TrimRight(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

void StripHighBit(std::string& text) {
  for (char& c : text) c = static_cast<char>(static_cast<unsigned char>(c) & 0x7F);
}

void ReplaceControls(std::string& text, std::string_view fill) {
  char replacement = fill.empty() ? ' ' : fill[0];
  for (char& c : text) {
    // The cast keeps bytes from 128 up out of the test; as a signed char they would be negative
    // and be replaced too.
    if (static_cast<unsigned char>(c) < 32) c = replacement;
  }
}

int LastNonEmpty(const std::vector<std::string>& items, int n) {
  if (items.empty()) return 0;
  int k = n;
  // n may exceed the vector; it is lowered to the last index, so a vector with only items[0] gives
  // 0.
  if (k > static_cast<int>(items.size()) - 1) k = static_cast<int>(items.size()) - 1;
  for (; k >= 1; --k) {
    if (!items[k].empty()) return k;
  }
  return 0;
}

std::string ToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool ContainsNoCase(std::string_view text, std::string_view pattern) {
  // An empty pattern is found even in an empty text, unlike in InstrWild; "?" is an ordinary
  // character here.
  if (pattern.empty()) return true;
  if (pattern.size() > text.size()) return false;
  for (size_t pos = 0; pos + pattern.size() <= text.size(); ++pos) {
    if (EqualsNoCase(text.substr(pos, pattern.size()), pattern)) return true;
  }
  return false;
}

std::string NumberValue(int64_t n) {
  // std::to_string already writes the minus sign; a value that is not
  // negative gets the blank in its place.
  return n < 0 ? std::to_string(n) : " " + std::to_string(n);
}

std::string NumberText(int64_t n) {
  return NumberValue(n) + " ";
}

int64_t NumericValue(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Accumulate as a negative number so the most negative value fits; clamp
  // instead of overflowing.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    int digit = text[pos] - '0';
    // The division rounds toward zero, so this is exact at the limit: from -922337203685477580 a
    // digit 8 still fits and gives kMin, a digit 9 clamps. Once at kMin, further digits keep it
    // there.
    if (value < (kMin + digit) / 10) {
      value = kMin;
    } else {
      value = value * 10 - digit;
    }
  }
  if (negative) return value;
  // kMin has no positive counterpart, so negating it would overflow; the largest value stands in.
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

std::string Spaces(int n) {
  // A negative n must not reach the cast, which would turn it into an enormous length.
  return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string();
}

std::string PadRight(std::string_view text, int width) {
  if (width <= 0) return std::string();
  std::string out(text.substr(0, static_cast<size_t>(width)));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}

std::string CutWithMark(std::string_view text, int cells) {
  // A text that fits exactly stays unmarked: "abcd" in 4 cells is kept, "abcde" becomes "abc~".
  // Bytes are counted, one to a cell.
  if (cells <= 0 || text.size() <= static_cast<size_t>(cells)) return std::string(text);
  return std::string(text.substr(0, static_cast<size_t>(cells - 1))) + "~";
}

}  // namespace tnvx
