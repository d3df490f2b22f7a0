// BibTeX and CSL-JSON export on any record file and any field table (the
// table is a text file the user may write).
//
// The first two bytes give the length of the table; the record file follows.
// A table that does not parse is replaced by the shipped one, so the export
// is always run.
//
// Properties, BibTeX: the file opens with its encoding line; CR LF lines of
// UTF-8; one entry for each record written, "@type{key," with a key of small
// letters and digits, unique in the file; every field "  name = {value},"
// whose value has its braces balanced once escapes are read and no TeX
// special character unescaped; the same records give the same bytes again.
// CSL-JSON: valid JSON (RFC 8259): one array of one object per record, each
// opening with "id" and "type"; every string's escapes valid and no control
// character in it; the ids unique, and with the shipped table the BibTeX
// keys of the same records, in order. Any text through BibtexEscaped keeps the BibTeX property, and
// through AppendJsonString decodes back to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "records/bibtex_engine.h"
#include "records/csl_json_engine.h"
#include "records/export_engine.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}
bool IsKeyChar(char c) {
  return IsLower(c) || (c >= '0' && c <= '9');
}
// An entry type or field name as the field table takes them.
void CheckName(std::string_view name) {
  FUZZ_CHECK(!name.empty() && IsLower(name[0]));
  for (char c : name) FUZZ_CHECK(IsKeyChar(c) || c == '-' || c == '_');
}

// A value as written between the braces of a field.
void CheckBibtexValue(std::string_view v) {
  int depth = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 32);
    if (c == '\\') {
      FUZZ_CHECK(i + 1 < v.size());
      const char next = v[i + 1];
      if (std::string_view("{}%&#_$").find(next) != std::string_view::npos) {
        ++i;  // an escaped character
        continue;
      }
      FUZZ_CHECK(IsLower(next));  // a control word: \textbackslash{} ...
      while (i + 1 < v.size() && IsLower(v[i + 1])) ++i;
      continue;
    }
    FUZZ_CHECK(std::string_view("%&#_$^~").find(c) == std::string_view::npos);
    // A double quote only as the group {"}.
    if (c == '"') FUZZ_CHECK(i > 0 && v[i - 1] == '{' && i + 1 < v.size() && v[i + 1] == '}');
    if (c == '{') ++depth;
    if (c == '}') FUZZ_CHECK(--depth >= 0);
  }
  FUZZ_CHECK(depth == 0);
}

// The entries' keys, in order; checks the file's shape.
std::vector<std::string> CheckBibtex(std::string_view bib) {
  FUZZ_CHECK(fuzz::ValidUtf8(bib));
  const std::vector<std::string_view> lines = fuzz::CrLfLines(bib);
  FUZZ_CHECK(!lines.empty() && lines[0] == kBibtexHead);
  std::vector<std::string> keys;
  bool in_entry = false;
  for (size_t n = 1; n < lines.size(); ++n) {
    const std::string_view line = lines[n];
    if (!in_entry) {
      if (line.empty()) continue;
      FUZZ_CHECK(line.starts_with("@") && line.ends_with(","));
      const size_t brace = line.find('{');
      FUZZ_CHECK(brace != std::string_view::npos && brace > 1);
      CheckName(line.substr(1, brace - 1));
      const std::string_view key = line.substr(brace + 1, line.size() - brace - 2);
      FUZZ_CHECK(!key.empty());
      for (char c : key) FUZZ_CHECK(IsKeyChar(c));
      keys.emplace_back(key);
      in_entry = true;
      continue;
    }
    if (line == "}") {
      in_entry = false;
      continue;
    }
    FUZZ_CHECK(line.starts_with("  ") && line.ends_with("},"));
    const size_t eq = line.find(" = {");
    FUZZ_CHECK(eq != std::string_view::npos && eq > 2);
    CheckName(line.substr(2, eq - 2));
    CheckBibtexValue(line.substr(eq + 4, line.size() - eq - 6));
  }
  FUZZ_CHECK(!in_entry);
  FUZZ_CHECK(std::set<std::string>(keys.begin(), keys.end()).size() == keys.size());
  return keys;
}

// A small JSON reader: true when the text is one JSON value, and the ids
// of the top-level array's objects, which must each open with "id" and "type".
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : s_(text) {}

  std::vector<std::string> Ids() {
    std::vector<std::string> ids;
    Blanks();
    FUZZ_CHECK(Take('['));
    Blanks();
    if (!Take(']')) {
      for (;;) {
        Blanks();
        FUZZ_CHECK(Take('{'));
        Blanks();
        FUZZ_CHECK(String() == "id");
        Blanks();
        FUZZ_CHECK(Take(':'));
        Blanks();
        ids.push_back(String());
        Blanks();
        FUZZ_CHECK(Take(','));
        Blanks();
        FUZZ_CHECK(String() == "type");
        Blanks();
        FUZZ_CHECK(Take(':'));
        Blanks();
        String();
        Members();
        Blanks();
        if (Take(']')) break;
        FUZZ_CHECK(Take(','));
      }
    }
    Blanks();
    FUZZ_CHECK(at_ == s_.size());
    return ids;
  }

  // A JSON string's value.
  std::string String() {
    FUZZ_CHECK(Take('"'));
    std::string out;
    for (;;) {
      FUZZ_CHECK(at_ < s_.size());
      const char c = s_[at_++];
      FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      FUZZ_CHECK(at_ < s_.size());
      const char e = s_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          FUZZ_CHECK(at_ + 4 <= s_.size());
          unsigned code = 0;
          for (int k = 0; k < 4; ++k) {
            const char h = s_[at_++];
            FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(h)));
            code = code * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h))
                                                         ? h - '0'
                                                         : (h | 0x20) - 'a' + 10);
          }
          // What AppendJsonString writes so: control characters.
          FUZZ_CHECK(code < 0x20);
          out += static_cast<char>(code);
          break;
        }
        default:
          FUZZ_CHECK(false);
      }
    }
  }

 private:
  void Blanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\r' || s_[at_] == '\n')) ++at_;
  }
  bool Take(char c) {
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // The rest of an object after its type: members, then "}".
  void Members() {
    Blanks();
    while (Take(',')) {
      Blanks();
      String();
      Blanks();
      FUZZ_CHECK(Take(':'));
      Value();
      Blanks();
    }
    FUZZ_CHECK(Take('}'));
  }
  void Value() {
    Blanks();
    FUZZ_CHECK(at_ < s_.size());
    const char c = s_[at_];
    if (c == '"') {
      String();
    } else if (c == '{') {
      ++at_;
      Blanks();
      if (Take('}')) return;
      for (;;) {
        Blanks();
        String();
        Blanks();
        FUZZ_CHECK(Take(':'));
        Value();
        Blanks();
        if (Take('}')) return;
        FUZZ_CHECK(Take(','));
      }
    } else if (c == '[') {
      ++at_;
      Blanks();
      if (Take(']')) return;
      for (;;) {
        Value();
        Blanks();
        if (Take(']')) return;
        FUZZ_CHECK(Take(','));
      }
    } else {
      // Numbers only (date-parts); no true, false or null is written.
      FUZZ_CHECK(c == '-' || (c >= '0' && c <= '9'));
      if (c == '-') ++at_;
      FUZZ_CHECK(at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_])));
      FUZZ_CHECK(s_[at_] != '0' || at_ + 1 >= s_.size() ||
                 !std::isdigit(static_cast<unsigned char>(s_[at_ + 1])));
      while (at_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_]))) ++at_;
    }
  }

  std::string_view s_;
  size_t at_ = 0;
};

std::string Export(Format format, const FieldTable& table, std::string_view records,
                   int64_t& written) {
  MemoryLineSource in(records);
  StringSink out;
  const std::unique_ptr<RecordWriter> writer = MakeRecordWriter(format, table, out);
  FUZZ_CHECK(writer->Begin());
  const ExportResult result = ExportRecords(in, *writer);
  FUZZ_CHECK(result.rewrite.ok());
  FUZZ_CHECK(writer->End());
  written = result.records;
  return out.bytes();
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  fuzz::TableAndRecords input;
  if (!fuzz::SplitTableAndRecords(data, size, input)) return 0;
  const std::string_view records = input.records;

  // Any text at all, escaped for each format.
  const std::string_view some = records.substr(0, 300);
  CheckBibtexValue(BibtexEscaped(some));
  std::string quoted;
  AppendJsonString(quoted, some);
  FUZZ_CHECK(JsonReader(quoted).String() == some);

  int64_t bib_records = 0, json_records = 0, again = 0;
  const std::string bib = Export(Format::kBibtex, input.table, records, bib_records);
  const std::vector<std::string> keys = CheckBibtex(bib);
  FUZZ_CHECK(static_cast<int64_t>(keys.size()) == bib_records);
  FUZZ_CHECK(Export(Format::kBibtex, input.table, records, again) == bib);

  const std::string json = Export(Format::kCslJson, input.table, records, json_records);
  FUZZ_CHECK(json_records == bib_records);
  FUZZ_CHECK(fuzz::ValidUtf8(json));
  fuzz::CrLfLines(json);
  const std::vector<std::string> ids = JsonReader(json).Ids();
  FUZZ_CHECK(std::set<std::string>(ids.begin(), ids.end()).size() == ids.size());
  // A table of the user's may name a title for one format and not the other;
  // with the shipped one both read the same fields.
  if (!input.parsed) FUZZ_CHECK(ids == keys);
  return 0;
}
