#include "records/ris_engine.h"

#include <cstring>
#include <span>

namespace tnvx {
namespace {

constexpr std::string_view kTypeTag = "TY";

bool IsCapital(char c) {
  return c >= 'A' && c <= 'Z';
}

// The place of a two-capital tag in RisWriter::rules_; -1 for any other.
int TagIndex(std::string_view tag) {
  if (tag.size() != 2 || !IsCapital(tag[0]) || !IsCapital(tag[1])) return -1;
  return (tag[0] - 'A') * 26 + (tag[1] - 'A');
}

bool SameTag(std::string_view a, std::string_view b) {
  return a.size() == 2 && b.size() == 2 && a[0] == b[0] && a[1] == b[1];
}

}  // namespace

RisWriter::RisWriter(const FieldTable& table, ByteSink& out) : table_(table), out_(out) {
  for (const auto& [tag, rule] : table_.fields)
    if (const int k = TagIndex(tag); k >= 0) rules_[static_cast<size_t>(k)] = &rule;
}

// "KW  - ", the tag of two characters put in place.
void RisWriter::Head(std::string_view ris_tag) {
  char* at = out_.Extend(6);
  std::memcpy(at, "    - ", 6);
  at[0] = ris_tag[0];
  at[1] = ris_tag[1];
}

// "KW  - value" when the value shows any text.
void RisWriter::Line(std::string_view ris_tag, std::string_view bytes) {
  if (!HasExportText(bytes)) return;
  Head(ris_tag);
  AppendExportText(out_, bytes);
  out_.EndLine();
}

// A field as a note, its tag kept ("N1  - CS- ..."); text outside any field
// as it is.
void RisWriter::Note(const TaggedField& field) {
  if (field.tag.empty()) {
    Line(kRisNoteTag, field.value);
    return;
  }
  Head(kRisNoteTag);
  char* at = out_.Extend(4);
  at[0] = field.tag[0];
  at[1] = field.tag[1];
  at[2] = '-';
  at[3] = ' ';
  AppendExportText(out_, field.value);
  out_.EndLine();
}

std::unique_ptr<RecordWriter> RisWriter::EntryWriter(ByteSink& out, KeyPlaces&) const {
  return std::make_unique<RisWriter>(table_, out);
}

// RIS has no keys: an entry is its bytes.
bool RisWriter::PutEntry(std::string_view before, std::string_view, std::string_view) {
  out_.Append(before);
  return out_.Due();
}

bool RisWriter::Record(const TaggedRecord& record) {
  // TY comes first: the first document type the table knows sets it.
  const std::span<const TaggedField> fields = record.fields;
  size_t type_field = fields.size();
  std::string_view type = kRisDefaultType;
  if (!table_.type_tag.empty()) {
    for (size_t k = 0; k < fields.size(); ++k) {
      if (!SameTag(fields[k].tag, table_.type_tag) || !HasExportText(fields[k].value)) continue;
      if (const std::string_view known = table_.TypeOf(fields[k].value); !known.empty()) {
        type = known;
        type_field = k;
        break;
      }
    }
  }
  Head(kTypeTag);
  out_.Append(type);
  out_.EndLine();
  for (size_t k = 0; k < fields.size(); ++k) {
    const TaggedField& field = fields[k];
    if (field.tag.empty()) {
      Note(field);
      continue;
    }
    if (!HasExportText(field.value)) continue;
    if (SameTag(field.tag, table_.type_tag)) {
      if (k != type_field) Note(field);
      continue;
    }
    const int index = TagIndex(field.tag);
    const FieldRule* rule = index >= 0 ? rules_[static_cast<size_t>(index)] : nullptr;
    if (rule == nullptr) {
      Note(field);
    } else if (rule->each) {
      ForEachValue(field.value, [&](std::string_view piece) { Line(rule->ris_tag, piece); });
    } else {
      Line(rule->ris_tag, field.value);
    }
    if (out_.Error() != 0) return false;
  }
  // "ER  - " with its blank, then an empty line between records.
  out_.Append("ER  - \r\n");
  return out_.EndLine();
}

ExportResult WriteRis(LineSource& in, const FieldTable& table, ByteSink& out,
                      const RewriteProgress& progress) {
  RisWriter writer(table, out);
  writer.Begin();
  ExportResult result = ExportRecords(in, writer, progress);
  if (!writer.End() && result.rewrite.write_error == 0)
    result.rewrite.write_error = FailureNumber(writer.Error());
  return result;
}

}  // namespace tnvx
