#include "records/bibtex_engine.h"

namespace tnvx {
namespace {

constexpr std::string_view kEnd = "\r\n";

// A page range with the en dash TeX writes as "--".
std::string PageRange(std::string_view pages) {
  std::string out;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages.substr(i, 3) == "\xe2\x80\x93") {  // an en dash already
      out += "--";
      i += 2;
    } else if (pages[i] == '-') {
      while (i + 1 < pages.size() && pages[i + 1] == '-') ++i;
      out += "--";
    } else {
      out += pages[i];
    }
  }
  return out;
}

// A person as BibTeX reads names: "Family, Given"; a body in braces so that
// it is not split into first and last names; a family name holding " and "
// or a comma in braces too.
std::string BibtexName(const PersonName& name) {
  if (!name.literal.empty()) return "{" + BibtexEscaped(name.literal) + "}";
  std::string family = BibtexEscaped(name.family);
  if (family.find(" and ") != std::string::npos || family.find(',') != std::string::npos)
    family = "{" + family + "}";
  if (name.given.empty()) return family;
  return family + ", " + BibtexEscaped(name.given);
}

std::string Joined(const std::vector<std::string>& values, std::string_view by) {
  std::string out;
  for (const std::string& v : values) {
    if (!out.empty()) out.append(by);
    out.append(v);
  }
  return out;
}

}  // namespace

std::string BibtexEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\textbackslash{}";
        break;
      case '{':
      case '}':
      case '%':
      case '&':
      case '#':
      case '_':
      case '$':
        out += '\\';
        out += c;
        break;
      case '^':
        out += "\\textasciicircum{}";
        break;
      case '~':
        out += "\\textasciitilde{}";
        break;
      case '"':
        out += "{\"}";
        break;
      default:
        // Control characters never reach here (ExportText); a stray one is
        // a blank.
        out += static_cast<unsigned char>(c) < 32 ? ' ' : c;
        break;
    }
  }
  return out;
}

bool BibtexWriter::Begin() {
  out_.Append(kBibtexHead);
  return out_.EndLine() && out_.EndLine();
}

bool BibtexWriter::Record(const TaggedRecord& record) {
  const ExportItem item = BuildItem(record, table_, ExportFormat::kBibtex);
  entry_.clear();
  entry_ += "@";
  entry_ += item.kind.bibtex;
  entry_ += "{";
  entry_ += keys_.Next(item.first_family, item.year, item.title);
  entry_ += ",";
  entry_ += kEnd;
  const auto field = [&](std::string_view name, const std::string& value) {
    entry_ += "  ";
    entry_ += name;
    entry_ += " = {";
    entry_ += value;
    entry_ += "},";
    entry_ += kEnd;
  };
  std::vector<std::string> notes;
  for (const ItemField& f : item.fields) {
    std::vector<std::string> escaped;
    for (const std::string& v : f.values) escaped.push_back(BibtexEscaped(v));
    switch (f.holds) {
      case Holds::kNames: {
        std::vector<std::string> names;
        for (const PersonName& n : f.names) names.push_back(BibtexName(n));
        field(f.name, Joined(names, " and "));
        break;
      }
      case Holds::kTitle:
        // Double braces keep the title's case: readers would make it
        // sentence case.
        field(f.name, "{" + escaped[0] + "}");
        break;
      case Holds::kPages:
        field(f.name, PageRange(escaped[0]));
        break;
      case Holds::kList:
        field(f.name, Joined(escaped, ", "));
        break;
      default:
        if (f.name == "note") {
          notes.insert(notes.end(), f.values.begin(), f.values.end());
        } else {
          field(f.name, Joined(escaped, "; "));
        }
        break;
    }
  }
  notes.insert(notes.end(), item.notes.begin(), item.notes.end());
  if (!notes.empty()) {
    std::vector<std::string> escaped;
    for (const std::string& n : notes) escaped.push_back(BibtexEscaped(n));
    field("note", Joined(escaped, "; "));
  }
  entry_ += "}";
  entry_ += kEnd;
  entry_ += kEnd;
  out_.Append(entry_);
  return out_.Due();
}

}  // namespace tnvx
