#include "records/select_engine.h"

#include "console/text.h"

namespace tnvx {

namespace {

constexpr std::array<bool, 256> DelimiterTable() {
  std::array<bool, 256> table{};
  for (char c : kTermDelimiters) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> kIsDelimiter = DelimiterTable();

constexpr std::string_view kCrLf = "\r\n";

void UpperInto(std::string_view line, std::string& out) {
  out.resize(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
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
    : terms_(terms), nest2_required_(!terms.at(1, 0).text.empty()) {}

void RecordMatcher::Begin() {
  term_hit_.fill(false);
  nest_hit_.fill(false);
  record_hit_ = false;
}

void RecordMatcher::AddLine(std::string_view line) {
  bool upper_done = false;
  bool split_done = false;
  for (int t = 0; t < kTermCount; ++t) {
    const SearchTerm& term = terms_.terms[static_cast<size_t>(t)];
    // A term found once stays found for the record.
    if (term.text.empty() || term_hit_[static_cast<size_t>(t)]) continue;
    if (!upper_done) {
      UpperInto(line, upper_);
      upper_done = true;
    }
    if (upper_.find(term.text) == std::string::npos) continue;
    // Only a line that holds the term at all is split into words.
    if (!split_done) {
      SplitInto(upper_, words_);
      split_done = true;
    }
    for (std::string_view word : words_) {
      if (term.truncated ? word.starts_with(term.text) : word == term.text) {
        term_hit_[static_cast<size_t>(t)] = true;
        break;
      }
    }
  }
  for (int n = 0; n < kNests; ++n) {
    const size_t k = static_cast<size_t>(n * kTermsPerNest);
    nest_hit_[static_cast<size_t>(n)] = term_hit_[k] || term_hit_[k + 1] || term_hit_[k + 2];
  }
  if (nest_hit_[0] && (!nest2_required_ || nest_hit_[1])) record_hit_ = true;
}

bool RecordMatcher::Hit() const {
  return record_hit_ && !nest_hit_[2];
}

SelectResult RunSelect(LineSource& record_file, const RecordIndex& index, const SearchTerms& terms,
                       ByteSink& out, const SelectProgressFn& progress) {
  SelectResult result;
  RecordLineReader reader(record_file);
  RecordMatcher matcher(terms);
  SelectProgress p;
  std::string_view line;
  for (int64_t r = 1; r <= index.count; ++r) {
    const RecordSpan span = ReadRecordLines(index.slots[static_cast<size_t>(r)]);
    p.record = r;
    p.line = 0;
    p.writing_line = 0;
    matcher.Begin();
    if (!reader.Start(span)) {
      result.read_error = reader.Error();
      return result;
    }
    while (reader.Next(line)) {
      ++p.line;
      if (progress) progress(p);
      matcher.AddLine(line);
      if (matcher.Excluded()) break;
    }
    if (reader.Error() != 0) {
      result.read_error = reader.Error();
      return result;
    }
    if (!matcher.Hit()) continue;
    ++p.hits;
    result.hits = p.hits;
    p.line = 0;
    // Back to the record's first line to copy the lines that were searched.
    if (!reader.Start(span)) {
      result.read_error = reader.Error();
      return result;
    }
    while (reader.Next(line)) {
      ++p.writing_line;
      if (progress) progress(p);
      if (!out.Write(line) || !out.Write(kCrLf)) {
        result.write_error = out.Error();
        return result;
      }
    }
    if (reader.Error() != 0) {
      result.read_error = reader.Error();
      return result;
    }
  }
  return result;
}

}  // namespace tnvx
