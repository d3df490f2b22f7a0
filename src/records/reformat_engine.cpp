#include "records/reformat_engine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Bit 7 set in every byte of `word` that equals `byte`, and only there.
uint64_t BytesEqual(uint64_t word, char byte) {
  const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
  return ~(((x & ~kHighBits) + ~kHighBits) | x) & kHighBits;
}

uint64_t Load(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

bool HasDoubleBlank(std::string_view line) {
  // Eight bytes at a time; a pair may also span two words.
  const char* p = line.data();
  const size_t n = line.size();
  size_t i = 0;
  bool last_blank = false;
  for (; i + 8 <= n; i += 8) {
    const uint64_t blanks = BytesEqual(Load(p + i), ' ');
    if ((blanks & (blanks >> 8)) != 0 || (last_blank && (blanks & 0x80) != 0)) return true;
    last_blank = (blanks >> 63) != 0;
  }
  for (; i < n; ++i) {
    const bool blank = p[i] == ' ';
    if (blank && last_blank) return true;
    last_blank = blank;
  }
  return false;
}

bool HasSeparatorMarks(std::string_view field) {
  const char* p = field.data();
  const size_t n = field.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t word = Load(p + i);
    if ((BytesEqual(word, '|') | BytesEqual(word, '^') | BytesEqual(word, '_')) != 0) return true;
  }
  for (; i < n; ++i) {
    if (p[i] == '|' || p[i] == '^' || p[i] == '_') return true;
  }
  return false;
}

void RemoveTrailingBlanks(std::string& text) {
  const size_t keep = text.find_last_not_of(' ');
  text.resize(keep == std::string::npos ? 0 : keep + 1);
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
  if (!HasDoubleBlank(line)) return;
  // Four passes of "  " -> " " leave ceil(n / 16) blanks of a run of n; one
  // pass over the line gives the same bytes.
  size_t out = 0;
  for (size_t i = 0; i < line.size();) {
    if (line[i] != ' ') {
      line[out++] = line[i++];
      continue;
    }
    size_t run = 0;
    while (i < line.size() && line[i] == ' ') ++run, ++i;
    for (size_t k = (run + 15) / 16; k > 0; --k) line[out++] = ' ';
  }
  line.resize(out);
  if (line.find(".  ") != std::string::npos) ReplaceAllInPlace(line, ". ", ".  ", scratch);
  if (line.find(":  ") != std::string::npos) ReplaceAllInPlace(line, ": ", ":  ", scratch);
}

bool IsTagLine(std::string_view line) {
  return line.size() >= 4 && IsCapital(line[0]) && IsCapital(line[1]) && line[2] == '-' &&
         line[3] == ' ';
}

void FormatField(std::string& field, std::string& scratch) {
  using namespace std::string_view_literals;
  const bool descriptors = field.starts_with("DE- ");
  if (!HasSeparatorMarks(field)) {
    // Nothing to replace; a descriptor field still loses its trailing blanks
    // and one final "/".
    if (descriptors) {
      RemoveTrailingBlanks(field);
      if (field.ends_with('/')) field.pop_back();
    }
    return;
  }
  if (descriptors) {
    ReplaceAllInPlace(field, "||", "\0"sv, scratch);
    ReplaceAllInPlace(field, "|", " / ", scratch);
    ReplaceAllInPlace(field, "_", "; ", scratch);
    RemoveTrailingBlanks(field);
    if (field.ends_with('/')) field.pop_back();
  } else {
    ReplaceAllInPlace(field, "|", "\0"sv, scratch);
  }
  ReplaceAllInPlace(field, "^_", "; ", scratch);
  ReplaceAllInPlace(field, "^", ", ", scratch);
}

RewriteResult ReformatRecords(LineSource& in, ByteSink& sink, const RewriteProgress& progress) {
  RewriteOutput out(sink);
  RewriteCounters counters;
  std::string field;  // the field being joined; grows with it
  std::string line;
  std::string scratch;
  const auto write_field = [&] {
    if (field.empty()) return true;
    FormatField(field, scratch);
    const bool written = out.Line(field);
    field.clear();
    return written;
  };

  std::string_view view;
  bool failed = false;
  while (!failed && in.Next(view)) {
    ++counters.line_number;
    std::string_view text = view;
    if (HasDoubleBlank(view)) {
      line.assign(view);
      ShortenBlanks(line, scratch);
      text = line;
    }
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
    if (!failed && progress) progress(counters);
  }
  if (!failed) write_field();
  return FinishRewrite(counters, in, out);
}

}  // namespace tnvx
