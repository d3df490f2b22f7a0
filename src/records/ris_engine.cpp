#include "records/ris_engine.h"

#include <span>

#include "files/cp437.h"
#include "files/text.h"
#include "records/reformat_engine.h"

namespace tnvx {
namespace {

constexpr std::string_view kEach = "each";
constexpr std::string_view kTypeWord = "type";
constexpr std::string_view kTypeTag = "TY";
constexpr std::string_view kEndTag = "ER";

bool IsCapital(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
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

// The text after the first `n` words of a line.
std::string_view AfterWords(std::string_view line, std::span<const std::string_view> words,
                            size_t n) {
  const std::string_view& last = words[n - 1];
  return line.substr(static_cast<size_t>(last.data() + last.size() - line.data()));
}

bool ParseTableLine(std::string_view line, RisTable& table, std::string& what) {
  std::vector<std::string_view> words = Words(line);
  if (words.empty() || words[0].starts_with('#')) return true;
  if (words[0] == kTypeWord) {
    if (words.size() < 3) {
      what = "a type line holds \"type\", a RIS type and the service's words for it";
      return false;
    }
    if (!IsRisType(words[1])) {
      what = "\"" + std::string(words[1]) + "\" is not a RIS type (2 to 6 capitals, as JOUR)";
      return false;
    }
    const std::string value = RisValue(AfterWords(line, words, 2));
    for (const RisTable::Type& t : table.types) {
      if (EqualsNoCase(t.value, value)) {
        what = "\"" + value + "\" has a type already";
        return false;
      }
    }
    table.types.push_back({value, std::string(words[1])});
    return true;
  }
  // A tag line may end in a comment.
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i].starts_with('#')) {
      words.resize(i);
      break;
    }
  }
  if (!IsServiceTag(words[0])) {
    what = "\"" + std::string(words[0]) + "\" is not a tag of two capital letters, nor \"type\"";
    return false;
  }
  if (words.size() < 2 || !IsRisTag(words[1])) {
    what = "the tag " + std::string(words[0]) + " needs the RIS tag it becomes (as TI or A2)";
    return false;
  }
  const bool each = words.size() >= 3 && words[2] == kEach;
  if (words.size() > (each ? 3u : 2u)) {
    what = "\"" + std::string(words[each ? 3 : 2]) + "\" is not \"each\"";
    return false;
  }
  if (words[1] == kEndTag) {
    what = "ER ends a record; no field becomes it";
    return false;
  }
  if (table.fields.contains(words[0]) || table.type_tag == words[0]) {
    what = "the tag " + std::string(words[0]) + " is mapped twice";
    return false;
  }
  if (words[1] == kTypeTag) {
    if (each) {
      what = "the document-type tag has one value: no \"each\"";
      return false;
    }
    if (!table.type_tag.empty()) {
      what = "the document type is named by " + table.type_tag + " already";
      return false;
    }
    table.type_tag = std::string(words[0]);
    return true;
  }
  table.fields.emplace(std::string(words[0]), RisRule{std::string(words[1]), each});
  return true;
}

// A byte that shows as a blank in a RIS value.
bool IsBlank(unsigned char c) {
  return c <= ' ' || c == 255;
}

bool HasText(std::string_view bytes) {
  for (const char c : bytes)
    if (!IsBlank(static_cast<unsigned char>(c))) return true;
  return false;
}

// The values of a field that holds several: separated by ";", " / " (a bar
// in descriptors) or a NUL (what the reformat makes of other bars).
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

// Takes the reformatted record file line by line and writes RIS.
class RisSink final : public ByteSink {
 public:
  RisSink(const RisTable& table, ByteSink& out) : table_(table), out_(out) {}

  bool Write(std::string_view bytes) override {
    if (out_.Error() != 0) return false;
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
      if (!Line(line)) return false;
      partial_.clear();
      bytes.remove_prefix(lf + 1);
    }
    return true;
  }
  int Error() const override { return out_.Error(); }

  // The last record, and what is held.
  bool Finish() {
    if (!partial_.empty()) {
      const std::string last = std::move(partial_);
      partial_.clear();
      if (!Line(last)) return false;
    }
    return EndRecord() && out_.Flush();
  }
  int64_t records() const { return records_; }

 private:
  bool Line(std::string_view line) {
    if (line.starts_with(kRecordMark)) {
      if (!EndRecord()) return false;
      open_ = true;
      return true;
    }
    if (!open_) return true;
    if (!IsTagLine(line)) {
      Note(line);
      return true;
    }
    const std::string_view tag = line.substr(0, 2);
    const std::string_view value = line.substr(4);
    if (!HasText(value)) return true;
    if (tag == table_.type_tag) {
      if (!PickType(value)) Note(line);
      return true;
    }
    const auto rule = table_.fields.find(tag);
    if (rule == table_.fields.end()) {
      Note(line);
    } else if (rule->second.each) {
      for (std::string_view piece : SplitValues(value)) Add(rule->second.ris_tag, piece);
    } else {
      Add(rule->second.ris_tag, value);
    }
    return true;
  }

  // The first document type the table knows sets TY.
  bool PickType(std::string_view value) {
    if (!type_.empty()) return false;
    for (std::string_view piece : SplitValues(value)) {
      const std::string shown = RisValue(piece);
      for (const RisTable::Type& t : table_.types) {
        if (EqualsNoCase(t.value, shown)) {
          type_ = t.ris_type;
          return true;
        }
      }
    }
    return false;
  }

  void Note(std::string_view text) { Add(kRisNoteTag, text); }

  void Add(std::string_view ris_tag, std::string_view bytes) {
    const std::string value = RisValue(bytes);
    if (value.empty()) return;
    AppendLine(lines_, ris_tag, value);
  }

  static void AppendLine(std::string& to, std::string_view ris_tag, std::string_view value) {
    to.append(ris_tag);
    to.append("  - ");
    to.append(value);
    to.append("\r\n");
  }

  bool EndRecord() {
    if (!open_) return true;
    std::string head;
    AppendLine(head, kTypeTag, type_.empty() ? kRisDefaultType : std::string_view(type_));
    out_.Append(head);
    out_.Append(lines_);
    // "ER  - " with its blank, then an empty line between records.
    out_.Append("ER  - \r\n");
    lines_.clear();
    type_.clear();
    open_ = false;
    ++records_;
    return out_.EndLine();
  }

  const RisTable& table_;
  BufferedSink out_;
  std::string partial_;  // a line not yet ended
  bool open_ = false;
  std::string type_;
  std::string lines_;  // the record's lines after TY
  int64_t records_ = 0;
};

}  // namespace

bool ParseRisTable(std::string_view text, RisTable& table, RisTableError& error) {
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

std::string RisValue(std::string_view bytes) {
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

RisResult WriteRis(LineSource& in, const RisTable& table, ByteSink& out,
                   const RewriteProgress& progress) {
  RisSink ris(table, out);
  RisResult result;
  result.rewrite = ReformatRecords(in, ris, progress);
  if (result.rewrite.write_error == 0 && !ris.Finish())
    result.rewrite.write_error = FailureNumber(ris.Error());
  result.records = ris.records();
  return result;
}

}  // namespace tnvx
