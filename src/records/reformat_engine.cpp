#include "records/reformat_engine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tnvx {
namespace {

char FoldLetter(char ch) {
  return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool IsCapital(char ch) {
  return ch >= 'A' && ch <= 'Z';
}

// Needs the slow, letter-folding and "?"-aware comparison.
bool NeedsPatternMatch(std::string_view search) {
  return std::any_of(search.begin(), search.end(), [](char ch) {
    return ch == '?' || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
  });
}

size_t FindPattern(std::string_view text, std::string_view search, size_t from, bool pattern) {
  if (!pattern) return text.find(search, from);
  if (search.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + search.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < search.size() &&
           (search[k] == '?' || FoldLetter(text[i + k]) == FoldLetter(search[k]))) {
      ++k;
    }
    if (k == search.size()) return i;
  }
  return std::string_view::npos;
}

constexpr size_t kNone = std::string_view::npos;

// The first place of `line` where two blanks stand in a row, else kNone.
// Sixteen places at a time; the last step may look at places seen before.
size_t FirstBlankPair(std::string_view line) {
  const char* p = line.data();
  const size_t n = line.size();
#if defined(__SSE2__)
  if (n >= 17) {
    const __m128i blank = _mm_set1_epi8(' ');
    for (size_t at = 0;; at += 16) {
      if (at > n - 17) at = n - 17;
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + 1));
      const auto pairs = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(here, blank), _mm_cmpeq_epi8(next, blank))));
      if (pairs != 0) return at + static_cast<size_t>(__builtin_ctz(pairs));
      if (at == n - 17) return kNone;
    }
  }
#endif
  for (size_t i = 0; i + 1 < n; ++i)
    if (p[i] == ' ' && p[i + 1] == ' ') return i;
  return kNone;
}

bool IsSeparatorMark(char ch) {
  return ch == '|' || ch == '^' || ch == '_';
}

// Where the first separator mark ("|", "^", "_") of `field` stands at or
// after `from`, else kNone. Sixteen bytes at a time.
size_t FirstSeparatorMark(std::string_view field, size_t from) {
  const char* p = field.data();
  const size_t n = field.size();
#if defined(__SSE2__)
  if (n >= 16 && from <= n - 16) {
    const __m128i bar = _mm_set1_epi8('|');
    const __m128i caret = _mm_set1_epi8('^');
    const __m128i underscore = _mm_set1_epi8('_');
    // The last step may look again at bytes before `from`: they hold no mark.
    for (size_t at = from;; at += 16) {
      if (at > n - 16) at = n - 16;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i marks =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, bar), _mm_cmpeq_epi8(v, caret)),
                       _mm_cmpeq_epi8(v, underscore));
      const auto hits = static_cast<unsigned>(_mm_movemask_epi8(marks));
      if (hits != 0) return at + static_cast<size_t>(__builtin_ctz(hits));
      if (at == n - 16) return kNone;
    }
  }
#endif
  for (size_t i = from; i < n; ++i)
    if (IsSeparatorMark(p[i])) return i;
  return kNone;
}

// The runs of blanks of `line` cut as four passes of "  " -> " " cut them (a
// run of n becomes ceil(n / 16) blanks), into `dst` (room for line.size());
// `first_pair` is where the first run of two or more starts. Returns the
// length; `long_run` tells whether a run of 17 or more was met, the only
// kind that leaves two blanks in a row.
size_t CutBlankRuns(std::string_view line, size_t first_pair, char* dst, bool& long_run) {
  std::memcpy(dst, line.data(), first_pair);
  size_t out = first_pair;
  size_t at = first_pair;
  while (at < line.size()) {
    size_t run = 0;
    while (at + run < line.size() && line[at + run] == ' ') ++run;
    const size_t kept = (run + 15) / 16;
    std::memset(dst + out, ' ', kept);
    out += kept;
    long_run = long_run || kept > 1;
    at += run;
    // Single blanks and other bytes up to the next pair are copied as they are.
    const size_t pair = FirstBlankPair(line.substr(at));
    const size_t span = pair == kNone ? line.size() - at : pair;
    std::memcpy(dst + out, line.data() + at, span);
    out += span;
    at += span;
  }
  return out;
}

// Step 1 of each line: `line` itself when it holds no two blanks in a row;
// else the shortened line, in `buffer` (or in `doubled` after the doubling).
std::string_view ShortenedLine(std::string_view line, std::string& buffer, std::string& doubled) {
  const size_t first_pair = FirstBlankPair(line);
  if (first_pair == kNone) return line;
  // The buffer only grows, so it is not filled again for every line.
  if (buffer.size() < line.size()) buffer.resize(line.size());
  bool long_run = false;
  const size_t n = CutBlankRuns(line, first_pair, buffer.data(), long_run);
  const std::string_view cut(buffer.data(), n);
  if (!long_run) return cut;
  // Two blanks in a row are left only after a run of 17 or more.
  const bool period = cut.find(".  ") != kNone;
  const bool colon = cut.find(":  ") != kNone;
  if (!period && !colon) return cut;
  doubled.assign(cut);
  if (period) ReplaceAllInPlace(doubled, ". ", ".  ", buffer);
  if (colon) ReplaceAllInPlace(doubled, ": ", ":  ", buffer);
  return doubled;
}

// The field with its separator marks turned into punctuation (FormatField),
// into `dst` with room for 3 * field.size() bytes (no replacement makes more
// than three bytes of one); returns the length. Each table of replacements
// is done in one pass from the left, which gives the bytes of the passes in
// turn: no replacement makes or breaks a pair a later one looks for.
size_t FormatFieldInto(std::string_view field, char* dst) {
  const size_t n = field.size();
  const bool descriptors = field.starts_with("DE- ");
  size_t out = 0;
  size_t carets = 0;  // of a descriptor field, left for the last step
  // The bytes up to each mark are copied as they are; the mark is replaced.
  for (size_t at = 0; at < n;) {
    const size_t mark = FirstSeparatorMark(field, at);
    const size_t span = (mark == kNone ? n : mark) - at;
    std::memcpy(dst + out, field.data() + at, span);
    out += span;
    at += span;
    if (mark == kNone) break;
    const char next = at + 1 < n ? field[at + 1] : '\0';
    const char ch = field[at++];
    if (!descriptors) {
      // "|" -> NUL, "^_" -> "; ", "^" -> ", ".
      if (ch == '|') {
        dst[out++] = '\0';
      } else if (ch == '^') {
        dst[out++] = next == '_' ? ';' : ',';
        dst[out++] = ' ';
        at += next == '_' ? 1 : 0;
      } else {
        dst[out++] = ch;
      }
    } else if (ch == '|' && next == '|') {
      // "||" -> NUL, "|" -> " / ", "_" -> "; "; no "_" is left for "^_".
      dst[out++] = '\0';
      ++at;
    } else if (ch == '|') {
      std::memcpy(dst + out, " / ", 3);
      out += 3;
    } else if (ch == '_') {
      std::memcpy(dst + out, "; ", 2);
      out += 2;
    } else {
      dst[out++] = ch;
      ++carets;
    }
  }
  if (!descriptors) return out;
  // Trailing blanks, one final "/", then "^" -> ", " on what is left.
  while (out > 0 && dst[out - 1] == ' ') --out;
  if (out > 0 && dst[out - 1] == '/') --out;
  if (carets == 0) return out;
  // Widened in place from the end: each caret (none was cut off) takes one
  // byte more.
  size_t to = out + carets;
  const size_t length = to;
  for (size_t from = out; from > 0;) {
    const char ch = dst[--from];
    if (ch == '^') {
      dst[--to] = ' ';
      dst[--to] = ',';
    } else {
      dst[--to] = ch;
    }
  }
  return length;
}

}  // namespace

bool ReplaceAllInPlace(std::string& text, std::string_view search, std::string_view replacement,
                       std::string& scratch) {
  if (search.empty()) return false;
  const bool pattern = NeedsPatternMatch(search);
  size_t at = FindPattern(text, search, 0, pattern);
  if (at == std::string::npos) return false;
  scratch.clear();
  size_t from = 0;
  while (at != std::string::npos) {
    scratch.append(text, from, at - from);
    scratch.append(replacement);
    from = at + search.size();
    at = FindPattern(text, search, from, pattern);
  }
  scratch.append(text, from, std::string::npos);
  text.swap(scratch);
  return true;
}

std::string ReplaceAll(std::string_view text, std::string_view search,
                       std::string_view replacement) {
  std::string result(text);
  std::string scratch;
  ReplaceAllInPlace(result, search, replacement, scratch);
  return result;
}

void ShortenBlanks(std::string& line, std::string& scratch) {
  std::string doubled;
  const std::string_view shortened = ShortenedLine(line, scratch, doubled);
  if (shortened.data() != line.data()) line = std::string(shortened);
}

bool IsTagLine(std::string_view line) {
  return line.size() >= 4 && IsCapital(line[0]) && IsCapital(line[1]) && line[2] == '-' &&
         line[3] == ' ';
}

void FormatField(std::string& field, std::string& scratch) {
  if (scratch.size() < 3 * field.size()) scratch.resize(3 * field.size());
  field.assign(scratch.data(), FormatFieldInto(field, scratch.data()));
}

RewriteResult ReformatRecords(LineSource& source, ByteSink& sink, const RewriteProgress& progress) {
  BufferedSink out(sink);
  LineScanner in(source);
  RewriteCounters counters;
  std::string field;  // the field being joined; grows with it
  std::string line;   // a shortened line
  std::string doubled;
  std::string scratch;
  const auto write_field = [&] {
    if (field.empty()) return true;
    if (field.size() <= kLongLine) {
      // Formatted straight into the output.
      const size_t room = 3 * field.size();
      out.Shrink(room - FormatFieldInto(field, out.Extend(room)));
    } else {
      FormatField(field, scratch);
      out.Append(field);
    }
    field.clear();
    return out.EndLine();
  };

  std::string_view view;
  bool failed = false;
  while (!failed && in.Next(view)) {
    ++counters.line_number;
    const std::string_view text = ShortenedLine(view, line, doubled);
    const bool dash_blank = text.size() >= 4 && text[2] == '-' && text[3] == ' ';
    if (IsTagLine(text)) {
      failed = !write_field();
      field.assign(text);
    } else if (dash_blank) {
      field.append(text);
    } else if (text.starts_with(kRecordMark)) {
      ++counters.record_count;
      failed = !write_field();
      field.assign(text);
    } else if (!text.empty()) {
      field.append(text);
    } else {
      failed = !write_field() || !out.EndLine();
    }
    if (!failed) ReportProgress(progress, counters);
  }
  if (!failed) write_field();
  return FinishRewrite(counters, progress, in, out);
}

}  // namespace tnvx
