#include "records/csl_json_engine.h"

#include <span>

namespace tnvx {
namespace {

constexpr std::string_view kEnd = "\r\n";

// The pieces of a JSON string with its quotes in turn to `put`: the bytes
// that need no escape a run at a time, and the escapes.
template <typename Put>
void JsonPieces(std::string_view text, Put&& put) {
  static constexpr char kHex[] = "0123456789abcdef";
  put("\"");
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto b = static_cast<unsigned char>(c);
    if (c != '"' && c != '\\' && b >= 0x20) continue;
    put(text.substr(from, i - from));
    from = i + 1;
    if (b < 0x20) {
      const char escape[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 15]};
      put(std::string_view(escape, 6));
    } else {
      const char escape[2] = {'\\', c};
      put(std::string_view(escape, 2));
    }
  }
  put(text.substr(from));
  put("\"");
}

void PutJsonString(BufferedSink& out, std::string_view text) {
  JsonPieces(text, [&](std::string_view piece) { out.Append(piece); });
}

// The values as one JSON string, joined by `by`.
void PutJoined(BufferedSink& out, std::span<const std::string> values, std::string_view by) {
  if (values.size() == 1) {
    PutJsonString(out, values[0]);
    return;
  }
  std::string joined;
  for (const std::string& v : values) {
    if (!joined.empty()) joined.append(by);
    joined.append(v);
  }
  PutJsonString(out, joined);
}

void PutName(BufferedSink& out, const PersonName& name) {
  out.Append("{");
  if (!name.literal.empty()) {
    out.Append("\"literal\": ");
    PutJsonString(out, name.literal);
  } else {
    out.Append("\"family\": ");
    PutJsonString(out, name.family);
    if (!name.given.empty()) {
      out.Append(", \"given\": ");
      PutJsonString(out, name.given);
    }
  }
  out.Append("}");
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  JsonPieces(text, [&](std::string_view piece) { out.append(piece); });
}

bool CslJsonWriter::Begin() {
  out_.Append("[");
  return out_.EndLine();
}

bool CslJsonWriter::Record(const TaggedRecord& record) {
  const ExportItem item = BuildItem(record, table_, ExportFormat::kCslJson);
  if (!first_) {
    out_.Append(",");
    out_.Append(kEnd);
  }
  first_ = false;
  const auto member = [&](std::string_view name) {
    out_.Append(",");
    out_.Append(kEnd);
    out_.Append("    ");
    PutJsonString(out_, name);
    out_.Append(": ");
  };
  out_.Append("  {");
  out_.Append(kEnd);
  out_.Append("    \"id\": ");
  PutJsonString(out_, keys_.Next(item.first_family, item.year, item.title));
  member("type");
  PutJsonString(out_, item.kind.csl);
  std::vector<std::string> notes;
  for (const ItemField& f : item.fields) {
    switch (f.holds) {
      case Holds::kNames:
        member(f.name);
        out_.Append("[");
        for (size_t i = 0; i < f.names.size(); ++i) {
          if (i > 0) out_.Append(", ");
          PutName(out_, f.names[i]);
        }
        out_.Append("]");
        break;
      case Holds::kYear:
        member(f.name);
        out_.Append("{\"date-parts\": [[");
        out_.Append(f.values[0]);
        out_.Append("]]}");
        break;
      case Holds::kList:
        member(f.name);
        PutJoined(out_, f.values, ", ");
        break;
      default:
        if (f.name == "note") {
          notes.insert(notes.end(), f.values.begin(), f.values.end());
        } else {
          member(f.name);
          PutJoined(out_, f.values, "; ");
        }
        break;
    }
  }
  notes.insert(notes.end(), item.notes.begin(), item.notes.end());
  if (!notes.empty()) {
    member("note");
    PutJoined(out_, notes, "; ");
  }
  out_.Append(kEnd);
  out_.Append("  }");
  return out_.Due();
}

bool CslJsonWriter::End() {
  if (!first_) out_.Append(kEnd);
  out_.Append("]");
  return out_.EndLine() && out_.Flush();
}

}  // namespace tnvx
