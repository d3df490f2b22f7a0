#include "records/select_engine.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

#include "files/bytes.h"
#include "files/errors.h"
#include "files/text.h"

namespace tnvx {

namespace {

constexpr std::array<bool, 256> DelimiterTable() {
  std::array<bool, 256> table{};
  for (char c : kTermDelimiters) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> kIsDelimiter = DelimiterTable();

char Folded(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsDelimiter(char c) {
  return kIsDelimiter[static_cast<unsigned char>(c)];
}

// Whether `term` (in capitals) occurs in the line, letters a-z folded, as a word of the line
// (or, truncated, as the beginning of one): the occurrence starts the line or follows a
// delimiter, and ends the line or is followed by one. For a term without delimiters that is
// exactly "some word of SplitWords equals (begins with) the term", so the line need not be
// cut into words at all. The line is searched where it lies, never copied: it may be as large
// as memory allows. The term is not empty.
bool HasWord(std::string_view line, std::string_view term, bool truncated) {
  const char* text = line.data();
  const size_t n = line.size();
  const size_t m = term.size();
  if (m > n) return false;
  const size_t positions = n - m + 1;
  auto is_word = [&](size_t at) {
    for (size_t k = 0; k < m; ++k)
      if (Folded(text[at + k]) != term[k]) return false;
    return (at == 0 || IsDelimiter(text[at - 1])) &&
           (truncated || at + m == n || IsDelimiter(text[at + m]));
  };
  size_t i = 0;
#if defined(__SSE2__)
  // 16 positions at a time: those where both the term's first and its last byte may stand,
  // compared with the case bit set on both sides (which takes a few other bytes for letters
  // too; is_word looks again). Every load stays within the line.
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i first = _mm_set1_epi8(static_cast<char>(term[0] | 0x20));
  const __m128i last = _mm_set1_epi8(static_cast<char>(term[m - 1] | 0x20));
  for (; i + 15 + m <= n; i += 16) {
    const __m128i a =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i)), case_bit);
    const __m128i b =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + m - 1)), case_bit);
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    for (; mask != 0; mask &= mask - 1)
      if (is_word(i + static_cast<size_t>(__builtin_ctz(mask)))) return true;
  }
#endif
  for (; i < positions; ++i)
    if (is_word(i)) return true;
  return false;
}

void SplitInto(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  const size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    words.emplace_back();
    return;
  }
  line = line.substr(first, line.find_last_not_of(' ') - first + 1);
  size_t begin = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (kIsDelimiter[static_cast<unsigned char>(line[i])]) {
      words.push_back(line.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  words.push_back(line.substr(begin));
}

}  // namespace

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  SplitInto(line, words);
  return words;
}

SearchTerm ParseTerm(std::string_view typed) {
  SearchTerm term;
  if (!typed.empty() && typed.back() == '*') {
    term.truncated = true;
    typed.remove_suffix(1);
  }
  term.text = ToUpper(typed);
  return term;
}

RecordMatcher::RecordMatcher(const SearchTerms& terms)
    : terms_(terms), nest2_required_(!terms.at(1, 0).text.empty()) {
  for (size_t t = 0; t < terms.terms.size(); ++t) {
    const std::string& text = terms.terms[t].text;
    // A term that holds a delimiter is cut apart with the line: it is never a word.
    searchable_[t] = !text.empty() && std::none_of(text.begin(), text.end(), IsDelimiter) &&
                     text.find('\0') == std::string::npos;
  }
}

void RecordMatcher::Begin() {
  nest_hit_.fill(false);
  record_hit_ = false;
}

void RecordMatcher::AddLine(std::string_view line) {
  for (size_t t = 0; t < terms_.terms.size(); ++t) {
    const size_t nest = t / kTermsPerNest;
    // Once a nest is hit in the record, its other terms change nothing.
    if (!searchable_[t] || nest_hit_[nest]) continue;
    const SearchTerm& term = terms_.terms[t];
    if (HasWord(line, term.text, term.truncated)) nest_hit_[nest] = true;
  }
  if (nest_hit_[0] && (!nest2_required_ || nest_hit_[1])) record_hit_ = true;
}

bool RecordMatcher::Hit() const {
  return record_hit_ && !nest_hit_[2];
}

namespace {
// A hit record up to this size is copied from memory; a larger one is read again from the
// record file, so memory stays bounded whatever the records hold.
constexpr size_t kHeldRecordBytes = 1 << 20;

bool Searchable(const SearchTerm& term) {
  return !term.text.empty() && std::none_of(term.text.begin(), term.text.end(), IsDelimiter) &&
         term.text.find('\0') == std::string::npos;
}

// The records in which a term of nest 1 stands anywhere in the bytes (letters a-z folded):
// no other record can be a hit, so no other is read line by line. One pass over the file a
// block of whole lines at a time, each term found at memory speed; a record found once is
// left for the next. The last record is always one (the pass does not look for its end).
// Empty when the source does not hand out blocks: every record is then searched.
std::vector<bool> Candidates(LineSource& source, const RecordIndex& index, const SearchTerms& terms,
                             int& error) {
  std::vector<std::string_view> nest1;
  for (int k = 0; k < kTermsPerNest; ++k)
    if (Searchable(terms.at(0, k))) nest1.push_back(terms.at(0, k).text);
  std::vector<bool> candidate(static_cast<size_t>(index.count) + 1, false);
  if (index.count == 0) return candidate;
  if (!source.ReadsBlocks()) return {};
  candidate[static_cast<size_t>(index.count)] = true;
  if (nest1.empty()) return candidate;
  auto start_of = [&](int64_t r) {
    return r == 1 ? 0 : index.slots[static_cast<size_t>(r)].position;
  };
  const int64_t last_start = start_of(index.count);
  if (!source.Seek(0)) {
    error = FailureNumber(source.Error());
    return candidate;
  }
  int64_t base = 0;   // file offset of the block
  int64_t first = 1;  // the record the block begins in
  LineBlock block;
  while (base < last_start && source.NextBlock(block)) {
    const auto size = static_cast<int64_t>(block.end - block.begin);
    while (first < index.count && start_of(first + 1) <= base) ++first;
    for (std::string_view term : nest1) {
      int64_t r = first;
      const char* p = block.begin;
      for (;;) {
        const char* at = bytes::FindFolded(p, block.end, term);
        if (at == block.end) break;
        const int64_t offset = base + (at - block.begin);
        while (r < index.count && start_of(r + 1) <= offset) ++r;
        candidate[static_cast<size_t>(r)] = true;
        if (r == index.count) break;
        // The rest of this record needs no look.
        const int64_t next = start_of(r + 1);
        if (next >= base + size) break;
        p = block.begin + (next - base);
      }
    }
    base += size;
  }
  error = source.Error();
  return candidate;
}

}  // namespace

SelectResult RunSelect(LineSource& record_file, const RecordIndex& index, const SearchTerms& terms,
                       ByteSink& out, const SelectProgressFn& progress) {
  SelectResult result;
  const std::vector<bool> candidates = Candidates(record_file, index, terms, result.read_error);
  if (result.read_error != 0) return result;
  RecordLineReader reader(record_file);
  RecordMatcher matcher(terms);
  SelectProgress p;
  std::string held;  // the record's lines with their CR LF, while it fits
  std::string_view line;
  auto read_failed = [&] {
    result.read_error = reader.Error();
    return result;
  };
  for (int64_t r = 1; r <= index.count; ++r) {
    const RecordSpan span = ReadRecordLines(index, r);
    p.record = r;
    p.line = 0;
    p.writing = false;
    p.writing_line = 0;
    if (!candidates.empty() && !candidates[static_cast<size_t>(r)]) {
      p.line = span.lines;  // searched in the bytes: no term of nest 1 is in them
      if (progress) progress(p);
      continue;
    }
    matcher.Begin();
    held.clear();
    bool holding = true;
    if (!reader.Start(span)) return read_failed();
    // Every line is read, also after a nest-3 term ruled the record out, so the next record
    // follows without a seek.
    while (reader.Next(line)) {
      ++p.line;
      if (!matcher.Excluded()) matcher.AddLine(line);
      if (holding && held.size() + line.size() + 2 <= kHeldRecordBytes) {
        held.append(line);
        held.append(kCrLf);
      } else {
        holding = false;
      }
    }
    if (reader.Error() != 0) return read_failed();
    if (progress) progress(p);
    if (!matcher.Hit()) continue;
    ++p.hits;
    result.hits = p.hits;
    p.writing = true;
    if (progress) progress(p);
    if (holding) {
      p.writing_line = p.line;
      if (!out.Write(held)) {
        result.write_error = out.Error();
        return result;
      }
    } else {
      // Back to the record's first line to copy the lines that were searched.
      if (!reader.Start(span)) return read_failed();
      while (reader.Next(line)) {
        ++p.writing_line;
        if (!out.Write(line) || !out.Write(kCrLf)) {
          result.write_error = out.Error();
          return result;
        }
      }
      if (reader.Error() != 0) return read_failed();
    }
    if (progress) progress(p);
  }
  return result;
}

}  // namespace tnvx
