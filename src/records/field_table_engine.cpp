#include "records/field_table_engine.h"

#include <algorithm>
#include <array>
#include <span>

#include "files/cp437.h"
#include "files/text.h"
#include "records/reformat_engine.h"

namespace tnvx {
namespace {

constexpr std::string_view kEach = "each";
constexpr std::string_view kTypeWord = "type";
constexpr std::string_view kKindWord = "kind";
constexpr std::string_view kTypeTag = "TY";
constexpr std::string_view kEndTag = "ER";
constexpr std::string_view kBibtexKey = "bibtex=";
constexpr std::string_view kCslKey = "csl=";

// CSL 1.0.2: the variables, by what they hold, and the item types.
constexpr std::array<std::string_view, 26> kCslNames = {"author",
                                                        "chair",
                                                        "collection-editor",
                                                        "compiler",
                                                        "composer",
                                                        "container-author",
                                                        "contributor",
                                                        "curator",
                                                        "director",
                                                        "editor",
                                                        "editorial-director",
                                                        "executive-producer",
                                                        "guest",
                                                        "host",
                                                        "interviewer",
                                                        "illustrator",
                                                        "narrator",
                                                        "organizer",
                                                        "original-author",
                                                        "performer",
                                                        "producer",
                                                        "recipient",
                                                        "reviewed-author",
                                                        "script-writer",
                                                        "series-creator",
                                                        "translator"};
constexpr std::array<std::string_view, 6> kCslDates = {"accessed", "available-date", "event-date",
                                                       "issued",   "original-date",  "submitted"};
constexpr std::array<std::string_view, 63> kCslTexts = {"abstract",
                                                        "annote",
                                                        "archive",
                                                        "archive_collection",
                                                        "archive_location",
                                                        "archive-place",
                                                        "authority",
                                                        "call-number",
                                                        "chapter-number",
                                                        "citation-key",
                                                        "citation-label",
                                                        "collection-number",
                                                        "collection-title",
                                                        "container-title",
                                                        "container-title-short",
                                                        "dimensions",
                                                        "division",
                                                        "DOI",
                                                        "edition",
                                                        "event",
                                                        "event-title",
                                                        "event-place",
                                                        "genre",
                                                        "ISBN",
                                                        "ISSN",
                                                        "issue",
                                                        "jurisdiction",
                                                        "keyword",
                                                        "language",
                                                        "license",
                                                        "locator",
                                                        "medium",
                                                        "note",
                                                        "number",
                                                        "number-of-pages",
                                                        "number-of-volumes",
                                                        "original-publisher",
                                                        "original-publisher-place",
                                                        "original-title",
                                                        "page",
                                                        "page-first",
                                                        "part-number",
                                                        "part-title",
                                                        "PMCID",
                                                        "PMID",
                                                        "printing-number",
                                                        "publisher",
                                                        "publisher-place",
                                                        "references",
                                                        "reviewed-genre",
                                                        "reviewed-title",
                                                        "scale",
                                                        "section",
                                                        "source",
                                                        "status",
                                                        "supplement-number",
                                                        "title",
                                                        "title-short",
                                                        "URL",
                                                        "version",
                                                        "volume",
                                                        "volume-title",
                                                        "year-suffix"};
constexpr std::array<std::string_view, 45> kCslTypes = {"article",
                                                        "article-journal",
                                                        "article-magazine",
                                                        "article-newspaper",
                                                        "bill",
                                                        "book",
                                                        "broadcast",
                                                        "chapter",
                                                        "classic",
                                                        "collection",
                                                        "dataset",
                                                        "document",
                                                        "entry",
                                                        "entry-dictionary",
                                                        "entry-encyclopedia",
                                                        "event",
                                                        "figure",
                                                        "graphic",
                                                        "hearing",
                                                        "interview",
                                                        "legal_case",
                                                        "legislation",
                                                        "manuscript",
                                                        "map",
                                                        "motion_picture",
                                                        "musical_score",
                                                        "pamphlet",
                                                        "paper-conference",
                                                        "patent",
                                                        "performance",
                                                        "periodical",
                                                        "personal_communication",
                                                        "post",
                                                        "post-weblog",
                                                        "regulation",
                                                        "report",
                                                        "review",
                                                        "review-book",
                                                        "software",
                                                        "song",
                                                        "speech",
                                                        "standard",
                                                        "thesis",
                                                        "treaty",
                                                        "webpage"};

template <size_t N>
bool OneOf(const std::array<std::string_view, N>& words, std::string_view w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

bool IsCapital(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsSmall(char c) {
  return c >= 'a' && c <= 'z';
}

// The words of a table line, split at blanks and TABs.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool IsServiceTag(std::string_view w) {
  return w.size() == 2 && IsCapital(w[0]) && IsCapital(w[1]);
}
bool IsRisTag(std::string_view w) {
  return w.size() == 2 && IsCapital(w[0]) && (IsCapital(w[1]) || IsDigit(w[1]));
}
bool IsRisType(std::string_view w) {
  if (w.size() < 2 || w.size() > 6) return false;
  for (char c : w)
    if (!IsCapital(c) && !IsDigit(c)) return false;
  return true;
}
// A BibTeX field or entry type as the readers take it: a small letter, then
// small letters, digits, "-" or "_".
bool IsBibtexName(std::string_view w) {
  if (w.empty() || !IsSmall(w[0])) return false;
  for (char c : w)
    if (!IsSmall(c) && !IsDigit(c) && c != '-' && c != '_') return false;
  return true;
}
bool IsCslVariable(std::string_view w) {
  return OneOf(kCslNames, w) || OneOf(kCslDates, w) || OneOf(kCslTexts, w);
}

// The text after the first `n` words of a line.
std::string_view AfterWords(std::string_view line, std::span<const std::string_view> words,
                            size_t n) {
  const std::string_view& last = words[n - 1];
  return line.substr(static_cast<size_t>(last.data() + last.size() - line.data()));
}

std::string Quoted(std::string_view w) {
  return "\"" + std::string(w) + "\"";
}

// "bibtex=..." and "csl=..." words into `bibtex` and `csl`; false with `what`.
bool ReadFormatNames(std::span<const std::string_view> words, bool types, std::string& bibtex,
                     std::string& csl, std::string& what) {
  for (const std::string_view w : words) {
    if (w.starts_with(kBibtexKey) && bibtex.empty()) {
      bibtex = std::string(w.substr(kBibtexKey.size()));
      if (!IsBibtexName(bibtex)) {
        what = Quoted(bibtex) + " is not a BibTeX " + (types ? "entry type" : "field") +
               " (small letters, as " + (types ? "article" : "title") + ")";
        return false;
      }
    } else if (w.starts_with(kCslKey) && csl.empty()) {
      csl = std::string(w.substr(kCslKey.size()));
      if (types ? !OneOf(kCslTypes, csl) : !IsCslVariable(csl)) {
        what = Quoted(csl) + " is not a CSL " +
               (types ? "type (as article-journal)" : "variable (as container-title)");
        return false;
      }
    } else {
      what = Quoted(w) + " is not " + (types ? "" : "\"each\", ") +
             "bibtex=NAME or csl=NAME (each once)";
      return false;
    }
  }
  return true;
}

bool ParseTypeLine(std::string_view line, std::span<const std::string_view> words,
                   FieldTable& table, std::string& what) {
  if (words.size() < 3) {
    what = "a type line holds \"type\", a RIS type and the service's words for it";
    return false;
  }
  if (!IsRisType(words[1])) {
    what = Quoted(words[1]) + " is not a RIS type (2 to 6 capitals, as JOUR)";
    return false;
  }
  const std::string value = ExportText(AfterWords(line, words, 2));
  for (const FieldTable::Type& t : table.types) {
    if (EqualsNoCase(t.value, value)) {
      what = Quoted(value) + " has a type already";
      return false;
    }
  }
  table.types.push_back({value, std::string(words[1])});
  return true;
}

bool ParseKindLine(std::span<const std::string_view> words, FieldTable& table, std::string& what) {
  if (words.size() < 3) {
    what = "a kind line holds \"kind\", a RIS type, and bibtex=TYPE, csl=TYPE or both";
    return false;
  }
  if (!IsRisType(words[1])) {
    what = Quoted(words[1]) + " is not a RIS type (2 to 6 capitals, as JOUR)";
    return false;
  }
  if (table.kinds.contains(words[1])) {
    what = "the RIS type " + std::string(words[1]) + " has a kind line already";
    return false;
  }
  KindNames names;
  if (!ReadFormatNames(words.subspan(2), true, names.bibtex, names.csl, what)) return false;
  table.kinds.emplace(std::string(words[1]), names);
  return true;
}

bool ParseTableLine(std::string_view line, FieldTable& table, std::string& what) {
  std::vector<std::string_view> words = Words(line);
  if (words.empty() || words[0].starts_with('#')) return true;
  if (words[0] == kTypeWord) return ParseTypeLine(line, words, table, what);
  // Tag and kind lines may end in a comment.
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i].starts_with('#')) {
      words.resize(i);
      break;
    }
  }
  if (words[0] == kKindWord) return ParseKindLine(words, table, what);
  if (!IsServiceTag(words[0])) {
    what = Quoted(words[0]) + " is not a tag of two capital letters, nor \"type\" or \"kind\"";
    return false;
  }
  if (words.size() < 2 || !IsRisTag(words[1])) {
    what = "the tag " + std::string(words[0]) + " needs the RIS tag it becomes (as TI or A2)";
    return false;
  }
  FieldRule rule{std::string(words[1]), false, {}, {}};
  std::span<const std::string_view> rest(words.begin() + 2, words.end());
  if (!rest.empty() && rest[0] == kEach) {
    rule.each = true;
    rest = rest.subspan(1);
  }
  if (!ReadFormatNames(rest, false, rule.bibtex, rule.csl, what)) return false;
  if (words[1] == kEndTag) {
    what = "ER ends a record; no field becomes it";
    return false;
  }
  if (table.fields.contains(words[0]) || table.type_tag == words[0]) {
    what = "the tag " + std::string(words[0]) + " is mapped twice";
    return false;
  }
  if (words[1] == kTypeTag) {
    if (rule.each || !rule.bibtex.empty() || !rule.csl.empty()) {
      what = "the document-type tag has one value and its own kind lines: nothing after TY";
      return false;
    }
    if (!table.type_tag.empty()) {
      what = "the document type is named by " + table.type_tag + " already";
      return false;
    }
    table.type_tag = std::string(words[0]);
    return true;
  }
  table.fields.emplace(std::string(words[0]), std::move(rule));
  return true;
}

// A byte that shows as a blank in an exported value.
bool IsBlank(unsigned char c) {
  return c <= ' ' || c == 255;
}

// Takes the reformatted record file line by line and hands out its records.
class RecordCollector final : public ByteSink {
 public:
  explicit RecordCollector(const TaggedRecordHandler& handler) : handler_(handler) {}

  bool Write(std::string_view bytes) override {
    if (stopped_) return false;
    // The reformat engine ends every line it writes with CR LF.
    while (!bytes.empty()) {
      const size_t lf = bytes.find('\n');
      if (lf == std::string_view::npos) {
        partial_.append(bytes);
        return true;
      }
      std::string_view line = bytes.substr(0, lf);
      if (!partial_.empty()) {
        partial_.append(line);
        line = partial_;
      }
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      Line(line);
      partial_.clear();
      if (stopped_) return false;
      bytes.remove_prefix(lf + 1);
    }
    return true;
  }
  // Failing writes are the handler's; the run stops without an error number
  // of its own.
  int Error() const override { return 0; }

  // The last record.
  void Finish() {
    if (!partial_.empty()) {
      const std::string last = std::move(partial_);
      partial_.clear();
      Line(last);
    }
    EndRecord();
  }
  int64_t records() const { return records_; }
  bool stopped() const { return stopped_; }

 private:
  void Line(std::string_view line) {
    if (line.starts_with(kRecordMark)) {
      EndRecord();
      open_ = true;
      return;
    }
    if (!open_ || line.empty()) return;
    // Held as text; the views are made once the record is complete, as the
    // text may move while it grows.
    const bool tag = IsTagLine(line);
    spans_.push_back({text_.size(), line.size(), tag});
    text_.append(line);
  }

  void EndRecord() {
    if (!open_ || stopped_) return;
    record_.fields.clear();
    for (const Span& s : spans_) {
      const std::string_view line(text_.data() + s.at, s.size);
      if (s.tag) {
        record_.fields.push_back({line.substr(0, 2), line.substr(4)});
      } else {
        record_.fields.push_back({{}, line});
      }
    }
    ++records_;
    if (!handler_(record_)) stopped_ = true;
    spans_.clear();
    text_.clear();
    open_ = false;
  }

  struct Span {
    size_t at = 0, size = 0;
    bool tag = false;
  };
  const TaggedRecordHandler& handler_;
  std::string partial_;  // a line not yet ended
  bool open_ = false;
  bool stopped_ = false;
  std::string text_;
  std::vector<Span> spans_;
  TaggedRecord record_;
  int64_t records_ = 0;
};

}  // namespace

std::string_view FieldTable::TypeOf(std::string_view value) const {
  for (std::string_view piece : SplitValues(value)) {
    const std::string shown = ExportText(piece);
    for (const Type& t : types)
      if (EqualsNoCase(t.value, shown)) return t.ris_type;
  }
  return {};
}

KindNames FieldTable::KindOf(std::string_view ris_type) const {
  KindNames names{"misc", "document"};
  if (const auto it = kinds.find(ris_type); it != kinds.end()) {
    if (!it->second.bibtex.empty()) names.bibtex = it->second.bibtex;
    if (!it->second.csl.empty()) names.csl = it->second.csl;
  }
  return names;
}

bool ParseFieldTable(std::string_view text, FieldTable& table, FieldTableError& error) {
  table = {};
  MemoryLineSource lines(text);
  std::string_view line;
  int number = 0;
  while (lines.Next(line)) {
    ++number;
    std::string what;
    if (!ParseTableLine(line, table, what)) {
      error = {number, what};
      return false;
    }
  }
  return true;
}

bool IsCslNameVariable(std::string_view variable) {
  return OneOf(kCslNames, variable);
}
bool IsCslDateVariable(std::string_view variable) {
  return OneOf(kCslDates, variable);
}

std::string ExportText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    // A run of blanks becomes one, none at either end.
    const size_t word = i;
    while (i < n && IsBlank(static_cast<unsigned char>(bytes[i]))) ++i;
    if (i == n) break;
    if (i > word && !out.empty()) out += ' ';
    // Plain ASCII goes over as it is, a run at a time.
    const size_t run = i;
    while (i<n&& static_cast<unsigned char>(bytes[i])> ' ' &&
           static_cast<unsigned char>(bytes[i]) < 127)
      ++i;
    out.append(bytes.substr(run, i - run));
    if (i < n && static_cast<unsigned char>(bytes[i]) >= 127 &&
        static_cast<unsigned char>(bytes[i]) != 255) {
      AppendUtf8(out, Cp437ToUnicode(static_cast<unsigned char>(bytes[i])));
      ++i;
    }
  }
  return out;
}

std::vector<std::string_view> SplitValues(std::string_view value) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == ';' || value[i] == '\0') {
      pieces.push_back(value.substr(start, i - start));
      start = i + 1;
    } else if (value.substr(i, 3) == " / ") {
      pieces.push_back(value.substr(start, i - start));
      start = i + 3;
      i += 2;
    }
  }
  pieces.push_back(value.substr(start));
  return pieces;
}

TaggedRecordsResult ReadTaggedRecords(LineSource& in, const TaggedRecordHandler& handler,
                                      const RewriteProgress& progress) {
  RecordCollector records(handler);
  TaggedRecordsResult result;
  result.rewrite = ReformatRecords(in, records, progress);
  if (!records.stopped()) records.Finish();
  // The collector fails no write of its own: a stop is the handler's.
  result.rewrite.write_error = 0;
  result.records = records.records();
  result.stopped = records.stopped();
  return result;
}

}  // namespace tnvx
