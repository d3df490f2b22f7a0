#include "records/reformat_engine.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/text.h"
#include "filters/cleaning_engine.h"
#include "records/field_table_engine.h"

namespace tnvx {
namespace {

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
  return pattern ? FindWildNoCase(text, search, from) : text.find(search, from);
}

constexpr size_t kNone = std::string_view::npos;

// Short lines are looked at eight bytes at a time, in two words that overlap,
// so that no byte is looked at one by one (each would be a branch the
// processor cannot foresee).

// Bit 7 set in every byte of `word` that equals `byte`, and only there.
uint64_t BytesEqual(uint64_t word, char byte) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(byte));
  return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
}

size_t ByteIndex(uint64_t bits) {
  return static_cast<size_t>(__builtin_ctzll(bits)) / 8;
}

// The first place of `line` where two blanks stand in a row, else kNone.
size_t FirstBlankPair(std::string_view line) {
  const char* p = line.data();
  const size_t n = line.size();
#if defined(__SSE2__)
  if (n >= 16) {
    // Sixteen bytes at a time, each step one byte into the last so that a
    // pair across two steps is seen; the last step may look again at bytes
    // seen before.
    const __m128i blank = _mm_set1_epi8(' ');
    for (size_t at = 0;; at += 15) {
      if (at > n - 16) at = n - 16;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
      const unsigned pairs = blanks & (blanks >> 1);
      if (pairs != 0) return at + static_cast<size_t>(__builtin_ctz(pairs));
      if (at == n - 16) return kNone;
    }
  }
#endif
  if (n >= 8 && n <= 15) {
    const uint64_t head = BytesEqual(Load8(p), ' ');
    const uint64_t tail = BytesEqual(Load8(p + n - 8), ' ');
    if (const uint64_t pairs = head & (head >> 8)) return ByteIndex(pairs);
    if (const uint64_t pairs = tail & (tail >> 8)) return n - 8 + ByteIndex(pairs);
    return kNone;
  }
  for (size_t i = 0; i + 1 < n; ++i)
    if (p[i] == ' ' && p[i + 1] == ' ') return i;
  return kNone;
}

bool IsSeparatorMark(char ch) {
  return ch == '|' || ch == '^' || ch == '_';
}

uint64_t SeparatorMarks(uint64_t word) {
  return BytesEqual(word, '|') | BytesEqual(word, '^') | BytesEqual(word, '_');
}

// The first place at or after `from` where the bytes of a line need more
// than a copy: a separator mark ("|", "^", "_") and, with `blank_runs`, the
// first blank of two in a row. kNone when there is none.
size_t NextEvent(std::string_view text, size_t from, bool blank_runs) {
  const char* p = text.data() + from;
  const size_t n = text.size() - from;
#if defined(__SSE2__)
  if (n >= 16) {
    // Sixteen bytes at a time, each step one byte into the last so that two
    // blanks across two steps are seen; the last step may look again at
    // bytes seen before.
    const __m128i bar = _mm_set1_epi8('|');
    const __m128i caret = _mm_set1_epi8('^');
    const __m128i underscore = _mm_set1_epi8('_');
    const __m128i blank = _mm_set1_epi8(' ');
    for (size_t at = 0;; at += 15) {
      const bool last = at >= n - 16;
      if (last) at = n - 16;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
      const __m128i marks =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, bar), _mm_cmpeq_epi8(v, caret)),
                       _mm_cmpeq_epi8(v, underscore));
      unsigned events = static_cast<unsigned>(_mm_movemask_epi8(marks));
      if (blank_runs) {
        const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
        events |= blanks & (blanks >> 1);
      }
      if (!last) events &= 0x7FFF;  // the sixteenth byte is looked at in the next step
      if (events != 0) return from + at + static_cast<size_t>(__builtin_ctz(events));
      if (last) return kNone;
    }
  }
#endif
  if (n >= 8 && n <= 15) {
    // Two words cover every byte and every pair of neighbours.
    for (const size_t at : {size_t{0}, n - 8}) {
      const uint64_t word = Load8(p + at);
      uint64_t events = SeparatorMarks(word);
      if (blank_runs) {
        const uint64_t blanks = BytesEqual(word, ' ');
        events |= blanks & (blanks >> 8);
      }
      if (events != 0) return from + at + ByteIndex(events);
    }
    return kNone;
  }
  for (size_t i = 0; i < n; ++i) {
    if (IsSeparatorMark(p[i]) || (blank_runs && p[i] == ' ' && i + 1 < n && p[i + 1] == ' '))
      return from + i;
  }
  return kNone;
}

// Whether the line, shortened (step 1), still begins with the bytes that
// tell its kind and a descriptor tag: it begins with a blank, which stays
// one, or no two blanks in a row stand among its first eight bytes.
bool KeepsItsBeginning(std::string_view line) {
  if (line.empty() || line[0] == ' ') return true;
  if (line.size() >= 8) {
    const uint64_t blanks = BytesEqual(Load8(line.data()), ' ');
    return (blanks & (blanks >> 8)) == 0;
  }
  return line.find("  ") == kNone;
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

// Step 1 on a line longer than a piece, a piece at a time, so that the line
// is held once (by the reader): the blank runs cut, and a blank more after
// each period and colon followed by a blank where the doubling step applies
// to the line (a period, or a colon, before a run of 17 blanks or more: the
// only way the cut line holds ".  " or ":  ").
class LongLineShortener {
 public:
  explicit LongLineShortener(std::string_view line) : line_(line) {
    for (size_t at = line.find("                 "); at != kNone;
         at = line.find("                 ", at + 1)) {
      // The start of the run.
      size_t run = at;
      while (run > 0 && line[run - 1] == ' ') --run;
      if (run > 0) {
        period_ = period_ || line[run - 1] == '.';
        colon_ = colon_ || line[run - 1] == ':';
      }
      at = line.find_first_not_of(' ', at);
      if (at == kNone || (period_ && colon_)) break;
    }
    piece_.reserve(2 * kPiece);
  }

  // The next piece of the shortened line (some kPiece bytes); false when all
  // of it was given.
  bool Next(std::string_view& piece) {
    piece_.clear();
    while (at_ < line_.size() && piece_.size() < kPiece) {
      if (line_[at_] != ' ') {
        // Up to the next blank, looked for within a piece only.
        const std::string_view ahead = line_.substr(at_, kPiece);
        const size_t end = at_ + std::min(ahead.find(' '), ahead.size());
        piece_.append(line_, at_, end - at_);
        at_ = end;
        continue;
      }
      const size_t end = std::min(line_.find_first_not_of(' ', at_), line_.size());
      const char before = at_ > 0 ? line_[at_ - 1] : '\0';
      size_t kept = (end - at_ + 15) / 16;
      if ((period_ && before == '.') || (colon_ && before == ':')) ++kept;
      piece_.append(kept, ' ');
      at_ = end;
    }
    piece = piece_;
    return !piece_.empty();
  }

 private:
  static constexpr size_t kPiece = BufferedSink::kPiece;
  std::string_view line_;
  size_t at_ = 0;
  bool period_ = false;
  bool colon_ = false;
  std::string piece_;
};

// The field being joined, built straight in the output in its final form:
// the separator marks of each piece are replaced as the piece is appended,
// and the field stays in the output's buffer until it ends, so the steps
// that look at its end can still change it; a field that grows long goes on
// as far as it is final (Settle), so no field of any length is held.
// One pass from the left over each table of replacements gives the bytes of
// the replacements done in turn: none of them makes or breaks a pair a later
// one looks for. A mark whose meaning depends on the byte after it waits when
// it ends a piece.
//
// `Out` is where the lines go: a BufferedSink, or the records of an export
// (RecordBuilder), which take the same calls.
template <typename Out>
class FieldWriter {
 public:
  explicit FieldWriter(Out& out) : out_(out) {}
  FieldWriter(const FieldWriter&) = delete;
  FieldWriter& operator=(const FieldWriter&) = delete;

  // Appends a line as read, its blank runs shortened on the way (step 1),
  // opening a field when none is open. False, with nothing appended, when
  // the line holds a run of 17 blanks or more: the doubling step may then
  // change it, and the caller appends it shortened instead. For a line of
  // at most a piece.
  bool AppendLine(std::string_view line) {
    const Mode mode = mode_;
    const size_t decided = decided_;
    Open(line);
    if (Put(line, true)) return true;
    mode_ = mode;
    decided_ = decided;
    return false;
  }

  bool IsOpen() const { return mode_ != Mode::kNone; }

  // Appends a line already shortened, opening a field when none is open.
  void AppendShortened(std::string_view text) {
    Open(text);
    while (!text.empty()) {
      // A long line is put in pieces: the room asked for stays small.
      const size_t n = std::min(text.size(), kPiece);
      Put(text.substr(0, n), false);
      text.remove_prefix(n);
    }
  }

  // Ends an open field: the steps that look at its end, then its line end.
  // False once the output failed.
  bool End() {
    if (mode_ == Mode::kNone) return out_.Error() == 0;
    if (pending_ != '\0') {
      char* dst = out_.Extend(3);
      const size_t n = pending_ == '|' ? 3 : 2;
      std::memcpy(dst, pending_ == '|' ? " / " : ", ", n);
      out_.Shrink(3 - n);
      size_ += n;
      pending_ = '\0';
    }
    if (mode_ == Mode::kDescriptors) FinishDescriptors();
    mode_ = Mode::kNone;
    size_ = 0;
    carets_ = 0;
    decided_ = 0;
    return out_.EndLine();
  }

 private:
  static constexpr size_t kPiece = BufferedSink::kPiece;
  static constexpr size_t kHold = 16 * kPiece;
  static constexpr std::string_view kDescriptorTag = "DE- ";
  // kUndecided: the field's bytes so far begin "DE- " but are fewer than
  // four; they hold no mark, so nothing was replaced yet.
  enum class Mode { kNone, kUndecided, kDescriptors, kOther };

  void Open(std::string_view text) {
    if (mode_ == Mode::kNone) mode_ = Mode::kUndecided;
    if (mode_ == Mode::kUndecided) Decide(text);
  }

  void Decide(std::string_view text) {
    for (size_t k = 0; k < text.size() && decided_ < kDescriptorTag.size(); ++k, ++decided_) {
      if (text[k] != kDescriptorTag[decided_]) {
        mode_ = Mode::kOther;
        return;
      }
    }
    if (decided_ == kDescriptorTag.size()) mode_ = Mode::kDescriptors;
  }

  // The text's marks replaced and, with `shorten`, its runs of blanks cut to
  // one. False, with nothing put, when shortening meets a run of 17 or more.
  bool Put(std::string_view text, bool shorten) {
    const size_t n = text.size();
    const size_t room = 3 * n + 3;  // no replacement makes more than three bytes of one
    char* dst = out_.Extend(room);
    const char pending = pending_;
    const size_t carets = carets_;
    size_t out = 0;
    size_t at = 0;
    const bool descriptors = mode_ == Mode::kDescriptors;
    if (pending_ != '\0') {
      const char next = text[0];
      if (pending_ == '|' && next == '|') {
        dst[out++] = '\0';
        at = 1;
      } else if (pending_ == '|') {
        std::memcpy(dst + out, " / ", 3);
        out += 3;
      } else {
        dst[out++] = next == '_' ? ';' : ',';
        dst[out++] = ' ';
        at = next == '_' ? 1 : 0;
      }
      pending_ = '\0';
    }
    while (at < n) {
      // The bytes up to the next mark or run of blanks as they are, then the
      // mark replaced or the run cut.
      const size_t event = NextEvent(text, at, shorten);
      const size_t span = (event == kNone ? n : event) - at;
      std::memcpy(dst + out, text.data() + at, span);
      out += span;
      at += span;
      if (event == kNone) break;
      if (text[at] == ' ') {
        size_t run = 2;
        while (at + run < n && text[at + run] == ' ') ++run;
        if (run > 16) {
          out_.Shrink(room);
          pending_ = pending;
          carets_ = carets;
          return false;
        }
        dst[out++] = ' ';
        at += run;
        continue;
      }
      const char ch = text[at++];
      if (at == n && ch == (descriptors ? '|' : '^')) {
        pending_ = ch;  // decided by the byte after it
        break;
      }
      const char next = at < n ? text[at] : '\0';
      if (descriptors) {
        // "||" -> NUL, "|" -> " / ", "_" -> "; "; "^" waits for the end.
        if (ch == '|' && next == '|') {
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
          ++carets_;
        }
      } else if (ch == '|') {
        // "|" -> NUL, "^_" -> "; ", "^" -> ", "; "_" alone stays.
        dst[out++] = '\0';
      } else if (ch == '^') {
        dst[out++] = next == '_' ? ';' : ',';
        dst[out++] = ' ';
        at += next == '_' ? 1 : 0;
      } else {
        dst[out++] = ch;
      }
    }
    out_.Shrink(room - out);
    size_ += out;
    Settle();
    return true;
  }

  // Into a file, a field longer than kHold goes on as far as it is final: all
  // of it but a descriptor field's end, its last byte that is not a blank and
  // the blanks after it, which the steps at its end may still cut or widen
  // (a caret there becomes ", " only after the cut). The carets before the
  // end become ", " now. An export's records are held whole.
  void Settle() {
    if constexpr (std::is_same_v<Out, BufferedSink>) {
      if (size_ < kHold) return;
      size_t keep = 0;
      if (mode_ == Mode::kDescriptors) {
        char* field = out_.HeldEnd() - size_;
        while (keep < size_ && field[size_ - 1 - keep] == ' ') ++keep;
        if (keep < size_) ++keep;
        const auto kept_carets =
            static_cast<size_t>(std::count(field + size_ - keep, field + size_, '^'));
        const size_t widen = carets_ - kept_carets;
        if (widen > 0) {
          field = out_.Extend(widen) - size_;
          std::memmove(field + size_ - keep + widen, field + size_ - keep, keep);
          WidenCarets(field, size_ - keep, widen);
          size_ += widen;
          carets_ = kept_carets;
        }
      }
      // Whole pieces go; the end kept must stand in what stays held.
      if (out_.Held() % kPiece < keep) return;
      out_.Due();
      size_ = std::min(size_, out_.Held());
    }
  }

  // Trailing blanks, one final "/", then "^" -> ", " (none was cut off).
  void FinishDescriptors() {
    const char* end = out_.HeldEnd();
    size_t cut = 0;
    while (cut < size_ && end[-1 - static_cast<std::ptrdiff_t>(cut)] == ' ') ++cut;
    if (cut < size_ && end[-1 - static_cast<std::ptrdiff_t>(cut)] == '/') ++cut;
    out_.Shrink(cut);
    size_ -= cut;
    if (carets_ == 0) return;
    char* field = out_.Extend(carets_) - size_;
    WidenCarets(field, size_, carets_);
    size_ += carets_;
    carets_ = 0;
  }

  // The `carets` carets of field[0, size) as ", ", widened in place from the
  // end into field[0, size + carets): each caret takes one byte more.
  static void WidenCarets(char* field, size_t size, size_t carets) {
    size_t to = size + carets;
    for (size_t from = size; from > 0;) {
      const char ch = field[--from];
      if (ch == '^') {
        field[--to] = ' ';
        field[--to] = ',';
      } else {
        field[--to] = ch;
      }
    }
  }

  Out& out_;
  Mode mode_ = Mode::kNone;
  size_t size_ = 0;      // bytes of the field held at the end of the output
  size_t decided_ = 0;   // bytes of the field compared with "DE- " so far
  char pending_ = '\0';  // a mark that ended the last piece, not yet written
  size_t carets_ = 0;    // of a descriptor field, replaced at its end
};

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

namespace {

// A field formatted into a string: the calls FieldWriter makes of its
// output, without a line end.
class StringOut {
 public:
  explicit StringOut(std::string& bytes) : bytes_(bytes) { bytes_.clear(); }
  ~StringOut() { bytes_.resize(size_); }
  StringOut(const StringOut&) = delete;
  StringOut& operator=(const StringOut&) = delete;

  char* Extend(size_t n) {
    if (bytes_.size() < size_ + n) bytes_.resize(std::max(size_ + n, 2 * bytes_.size()));
    char* at = bytes_.data() + size_;
    size_ += n;
    return at;
  }
  void Shrink(size_t n) { size_ -= n; }
  char* HeldEnd() { return bytes_.data() + size_; }
  bool EndLine() { return true; }
  int Error() const { return 0; }

 private:
  std::string& bytes_;
  size_t size_ = 0;
};

}  // namespace

void FormatField(std::string_view field, std::string& formatted) {
  StringOut out(formatted);
  if (field.empty()) return;
  FieldWriter<StringOut> writer(out);
  writer.AppendShortened(field);
  writer.End();
}

std::string FormatField(std::string_view field) {
  std::string formatted;
  FormatField(field, formatted);
  return formatted;
}

namespace {

// The records of a record file for the exports, their fields joined as the
// reformat engine joins them: each field is built in one buffer, and each
// record (from a line beginning with "Record -" to the next) goes to the
// handler with its fields as views into the buffer. Lines before the first
// record are not part of any. The buffer grows in place where the system
// can (realloc of a large block moves pages, not bytes), so a field of any
// length is held once.
class RecordBuilder {
 public:
  explicit RecordBuilder(const TaggedRecordHandler& handler) : handler_(handler) {}
  ~RecordBuilder() { std::free(bytes_); }
  RecordBuilder(const RecordBuilder&) = delete;
  RecordBuilder& operator=(const RecordBuilder&) = delete;

  char* Extend(size_t n) {
    if (n > capacity_ - size_) Grow(n);
    char* at = bytes_ + size_;
    size_ += n;
    return at;
  }
  void Shrink(size_t n) { size_ -= n; }
  char* HeldEnd() { return bytes_ + size_; }
  // Ends the field begun after the last one; false once the handler said stop.
  bool EndLine() {
    const std::string_view line(bytes_ + line_start_, size_ - line_start_);
    if (line.starts_with(kRecordMark)) {
      EndRecord();
      open_ = true;
      size_ = 0;  // the header line is no part of the record
    } else if (!open_) {
      size_ = line_start_;
    } else {
      spans_.push_back({line_start_, line.size(), IsTagLine(line)});
    }
    line_start_ = size_;
    return !stopped_;
  }
  // A stop is the handler's (a failed write of its own): it has no error
  // number here.
  int Error() const { return stopped_ ? kErrorWriteFault : 0; }

  // The last record.
  void Finish() { EndRecord(); }
  int64_t records() const { return records_; }
  bool stopped() const { return stopped_; }

 private:
  void Grow(size_t n) {
    size_t capacity = capacity_ == 0 ? 64 * 1024 : capacity_;
    while (capacity - size_ < n) capacity *= 2;
    char* grown = static_cast<char*>(std::realloc(bytes_, capacity));
    if (grown == nullptr) throw std::bad_alloc();
    bytes_ = grown;
    capacity_ = capacity;
  }

  void EndRecord() {
    if (!open_ || stopped_) return;
    record_.fields.clear();
    for (const Span& s : spans_) {
      const std::string_view line(bytes_ + s.at, s.size);
      if (s.tag) {
        record_.fields.push_back({line.substr(0, 2), line.substr(4)});
      } else {
        record_.fields.push_back({{}, line});
      }
    }
    ++records_;
    if (!handler_(record_)) stopped_ = true;
    spans_.clear();
    open_ = false;
  }

  struct Span {
    size_t at = 0, size = 0;
    bool tag = false;
  };
  const TaggedRecordHandler& handler_;
  char* bytes_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t line_start_ = 0;  // where the field being built starts
  bool open_ = false;
  bool stopped_ = false;
  std::vector<Span> spans_;
  TaggedRecord record_;
  int64_t records_ = 0;
};

// A line the reformat engine takes for a record header line: "Record", a
// run of blanks it shortens to one (16 at most), "-".
bool IsHeaderLine(std::string_view line) {
  constexpr std::string_view kWord = "Record";
  if (!line.starts_with(kWord)) return false;
  size_t end = kWord.size();
  while (end < line.size() && line[end] == ' ') ++end;
  return end > kWord.size() && end - kWord.size() <= 16 && end < line.size() && line[end] == '-';
}

// A line with each run of blanks cut as the reformat engine cuts it (a run
// of n becomes (n + 15) / 16 blanks), handed to `put` a piece at a time;
// the line may come in parts of any length (Add each, `ends` with the last),
// and a run across two pieces or parts is counted whole.
class BlankRunCutter {
 public:
  template <typename Put>
  void Add(std::string_view line, bool ends, std::string& buffer, Put&& put) {
    while (!line.empty()) {
      std::string_view piece = line.substr(0, kLongLine);
      line.remove_prefix(piece.size());
      size_t lead = 0;
      while (lead < piece.size() && piece[lead] == ' ') ++lead;
      carried_ += lead;
      piece.remove_prefix(lead);
      if (piece.empty()) continue;
      size_t trail = 0;
      const bool more = !line.empty() || !ends;
      while (more && trail < piece.size() && piece[piece.size() - 1 - trail] == ' ') ++trail;
      piece.remove_suffix(trail);
      buffer.assign((carried_ + 15) / 16, ' ');
      const size_t at = buffer.size();
      buffer.resize(at + piece.size());
      bool long_run = false;
      const size_t pair = FirstBlankPair(piece);
      buffer.resize(
          at + (pair == kNone
                    ? (std::memcpy(buffer.data() + at, piece.data(), piece.size()), piece.size())
                    : CutBlankRuns(piece, pair, buffer.data() + at, long_run)));
      put(std::string_view(buffer));
      carried_ = trail;
    }
    if (ends && carried_ > 0) {
      buffer.assign((carried_ + 15) / 16, ' ');
      put(std::string_view(buffer));
      carried_ = 0;
    }
  }

 private:
  size_t carried_ = 0;  // blanks at the end of the pieces before
};

// The one pass of the reformat engine into `out`; false when a write failed
// (the run stopped there).
template <typename Out>
bool ReformatLines(LineScanner& in, Out& out, RewriteCounters& counters,
                   const RewriteProgress& progress) {
  FieldWriter<Out> field(out);
  std::string line;  // a shortened line
  std::string doubled;
  std::string_view view;
  bool failed = false;
  while (!failed && in.Next(view)) {
    ++counters.line_number;
    if (view.size() > kLongLine) {
      // Shortened a piece at a time; the first piece tells the line's kind
      // (a line this long is never empty).
      LongLineShortener shortener(view);
      std::string_view piece;
      shortener.Next(piece);
      const bool tag = IsTagLine(piece);
      const bool header = !tag && piece.starts_with(kRecordMark);
      if (header) ++counters.record_count;
      if (tag || header) failed = !field.End();
      do {
        field.AppendShortened(piece);
      } while (shortener.Next(piece));
      if (!failed) ReportProgress(progress, counters);
      continue;
    }
    // Most lines tell their kind as read, and are shortened on their way
    // into the field; the others are shortened first.
    const bool as_read = view.size() <= kLongLine && KeepsItsBeginning(view);
    const std::string_view text = as_read ? view : ShortenedLine(view, line, doubled);
    const auto append = [&] {
      if (!as_read) {
        field.AppendShortened(text);
      } else if (!field.AppendLine(view)) {
        field.AppendShortened(ShortenedLine(view, line, doubled));
      }
    };
    // A tag line or a header line starts a field; other lines that are not
    // empty are joined to the field; an empty line ends it and stays.
    const bool tag = IsTagLine(text);
    const bool header = !tag && text.starts_with(kRecordMark);
    if (header) ++counters.record_count;
    if (tag || header) {
      failed = !field.End();
      append();
    } else if (!text.empty()) {
      append();
    } else {
      failed = !field.End() || !out.EndLine();
    }
    if (!failed) ReportProgress(progress, counters);
  }
  return failed || field.End();
}

}  // namespace

RewriteResult ReformatRecords(LineSource& source, ByteSink& sink, const RewriteProgress& progress) {
  BufferedSink out(sink);
  LineScanner in(source);
  RewriteCounters counters;
  ReformatLines(in, out, counters, progress);
  return FinishRewrite(counters, progress, in, out);
}

// The lines are joined into fields as the reformat engine joins them, but
// for the doubling of a blank after a period or a colon in a line with a
// run of 17 blanks or more: every export writes a field's text with runs
// of blanks as one (ExportText), and nothing it looks for (tags, values,
// the places the values are split, each next to a single blank) depends
// on that blank. So no line is looked at whole, and a long line goes into
// its field a piece at a time.
struct TaggedRecordReader::Parts {
  explicit Parts(const TaggedRecordHandler& h) : handler(h), records(handler), field(records) {}
  TaggedRecordHandler handler;
  RecordBuilder records;
  FieldWriter<RecordBuilder> field;
  std::string cut;
  BlankRunCutter cutter;
  bool in_line = false;  // a line handed in parts runs on
};

TaggedRecordReader::TaggedRecordReader(const TaggedRecordHandler& handler)
    : parts_(std::make_unique<Parts>(handler)) {}
TaggedRecordReader::~TaggedRecordReader() = default;

bool TaggedRecordReader::Line(std::string_view line) {
  Parts& p = *parts_;
  if (line.empty()) {
    p.field.End();
  } else {
    // A tag line or a header line starts a field; other lines are joined
    // to the field, or start one.
    if (IsTagLine(line) || IsRecordHeader(line)) p.field.End();
    if (line.size() > kLongLine || !p.field.AppendLine(line))
      p.cutter.Add(line, true, p.cut,
                   [&](std::string_view piece) { p.field.AppendShortened(piece); });
  }
  return !p.records.stopped();
}

bool TaggedRecordReader::Part(std::string_view part, bool ends) {
  Parts& p = *parts_;
  if (!p.in_line) {
    // A line in one part is a line; the first part tells the line's kind.
    if (ends || part.empty()) return ends ? Line(part) : !p.records.stopped();
    if (IsTagLine(part) || IsRecordHeader(part)) p.field.End();
    p.in_line = true;
  }
  p.cutter.Add(part, ends, p.cut, [&](std::string_view piece) { p.field.AppendShortened(piece); });
  if (ends) p.in_line = false;
  return !p.records.stopped();
}

bool TaggedRecordReader::Finish() {
  Parts& p = *parts_;
  if (!p.records.stopped()) p.field.End();
  if (!p.records.stopped()) p.records.Finish();
  return !p.records.stopped();
}

int64_t TaggedRecordReader::records() const {
  return parts_->records.records();
}

bool IsRecordHeader(std::string_view line) {
  return !line.empty() && line[0] == 'R' && IsHeaderLine(line);
}

TaggedRecordsResult ReadTaggedRecords(LineSource& source, const TaggedRecordHandler& handler,
                                      const RewriteProgress& progress) {
  TaggedRecordReader records(handler);
  LineScanner in(source);
  TaggedRecordsResult result;
  RewriteCounters& counters = result.rewrite.counters;
  bool stopped = false;
  std::string_view line;
  while (!stopped && in.Next(line)) {
    ++counters.line_number;
    if (IsRecordHeader(line)) ++counters.record_count;
    stopped = !records.Line(line);
    ReportProgress(progress, counters);
  }
  if (!stopped) stopped = !records.Finish();
  if (progress) progress(counters);
  // A stop is the handler's: no write failed here.
  if (!stopped) result.rewrite.read_error = in.Error();
  result.records = records.records();
  result.stopped = stopped;
  return result;
}

}  // namespace tnvx
