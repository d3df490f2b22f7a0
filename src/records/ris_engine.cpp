#include "records/ris_engine.h"

namespace tnvx {
namespace {

constexpr std::string_view kTypeTag = "TY";

void AppendLine(std::string& to, std::string_view ris_tag, std::string_view value) {
  to.append(ris_tag);
  to.append("  - ");
  to.append(value);
  to.append("\r\n");
}

void Add(std::string& to, std::string_view ris_tag, std::string_view bytes) {
  const std::string value = ExportText(bytes);
  if (!value.empty()) AppendLine(to, ris_tag, value);
}

// A field as a note, its tag kept ("N1  - CS- ..."); text outside any field
// as it is.
void Note(std::string& to, const TaggedField& field) {
  if (field.tag.empty()) {
    Add(to, kRisNoteTag, field.value);
    return;
  }
  std::string text(field.tag);
  text += "- ";
  text.append(field.value);
  Add(to, kRisNoteTag, text);
}

}  // namespace

bool RisWriter::Record(const TaggedRecord& record) {
  lines_.clear();
  std::string_view type;
  for (const TaggedField& field : record.fields) {
    if (field.tag.empty()) {
      Note(lines_, field);
      continue;
    }
    if (ExportText(field.value).empty()) continue;
    if (field.tag == table_.type_tag) {
      // The first document type the table knows sets TY.
      const std::string_view known = type.empty() ? table_.TypeOf(field.value) : "";
      if (known.empty()) {
        Note(lines_, field);
      } else {
        type = known;
      }
      continue;
    }
    const auto rule = table_.fields.find(field.tag);
    if (rule == table_.fields.end()) {
      Note(lines_, field);
    } else if (rule->second.each) {
      for (std::string_view piece : SplitValues(field.value))
        Add(lines_, rule->second.ris_tag, piece);
    } else {
      Add(lines_, rule->second.ris_tag, field.value);
    }
  }
  std::string head;
  AppendLine(head, kTypeTag, type.empty() ? kRisDefaultType : type);
  out_.Append(head);
  out_.Append(lines_);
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
