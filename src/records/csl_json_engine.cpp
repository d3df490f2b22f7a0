#include "records/csl_json_engine.h"

namespace tnvx {
namespace {

constexpr std::string_view kEnd = "\r\n";

std::string Joined(const std::vector<std::string>& values, std::string_view by) {
  std::string out;
  for (const std::string& v : values) {
    if (!out.empty()) out.append(by);
    out.append(v);
  }
  return out;
}

void AppendName(std::string& out, const PersonName& name) {
  out += "{";
  if (!name.literal.empty()) {
    out += "\"literal\": ";
    AppendJsonString(out, name.literal);
  } else {
    out += "\"family\": ";
    AppendJsonString(out, name.family);
    if (!name.given.empty()) {
      out += ", \"given\": ";
      AppendJsonString(out, name.given);
    }
  }
  out += "}";
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

bool CslJsonWriter::Begin() {
  out_.Append("[");
  return out_.EndLine();
}

bool CslJsonWriter::Record(const TaggedRecord& record) {
  const ExportItem item = BuildItem(record, table_, ExportFormat::kCslJson);
  object_.clear();
  if (!first_) {
    object_ += ",";
    object_ += kEnd;
  }
  first_ = false;
  const auto member = [&](std::string_view name) {
    object_ += ",";
    object_ += kEnd;
    object_ += "    ";
    AppendJsonString(object_, name);
    object_ += ": ";
  };
  object_ += "  {";
  object_ += kEnd;
  object_ += "    \"id\": ";
  AppendJsonString(object_, keys_.Next(item.first_family, item.year, item.title));
  member("type");
  AppendJsonString(object_, item.kind.csl);
  std::vector<std::string> notes;
  for (const ItemField& f : item.fields) {
    switch (f.holds) {
      case Holds::kNames:
        member(f.name);
        object_ += "[";
        for (size_t i = 0; i < f.names.size(); ++i) {
          if (i > 0) object_ += ", ";
          AppendName(object_, f.names[i]);
        }
        object_ += "]";
        break;
      case Holds::kYear:
        member(f.name);
        object_ += "{\"date-parts\": [[" + f.values[0] + "]]}";
        break;
      case Holds::kList:
        member(f.name);
        AppendJsonString(object_, Joined(f.values, ", "));
        break;
      default:
        if (f.name == "note") {
          notes.insert(notes.end(), f.values.begin(), f.values.end());
        } else {
          member(f.name);
          AppendJsonString(object_, Joined(f.values, "; "));
        }
        break;
    }
  }
  notes.insert(notes.end(), item.notes.begin(), item.notes.end());
  if (!notes.empty()) {
    member("note");
    AppendJsonString(object_, Joined(notes, "; "));
  }
  object_ += kEnd;
  object_ += "  }";
  out_.Append(object_);
  return out_.Due();
}

bool CslJsonWriter::End() {
  if (!first_) out_.Append(kEnd);
  out_.Append("]");
  return out_.EndLine() && out_.Flush();
}

}  // namespace tnvx
