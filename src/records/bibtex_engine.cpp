#include "records/bibtex_engine.h"

#include <array>

namespace tnvx {
namespace {

constexpr std::string_view kEnd = "\r\n";

// What each byte becomes in a brace-delimited field; "" for a byte that
// stays as it is.
constexpr std::array<std::string_view, 256> kEscapes = [] {
  std::array<std::string_view, 256> t{};
  // Control characters never reach here (ExportText); a stray one is a blank.
  for (int c = 0; c < 32; ++c) t[static_cast<size_t>(c)] = " ";
  t['\\'] = "\\textbackslash{}";
  t['{'] = "\\{";
  t['}'] = "\\}";
  t['%'] = "\\%";
  t['&'] = "\\&";
  t['#'] = "\\#";
  t['_'] = "\\_";
  t['$'] = "\\$";
  t['^'] = "\\textasciicircum{}";
  t['~'] = "\\textasciitilde{}";
  t['"'] = "{\"}";
  return t;
}();

// The pieces of the escaped text in turn to `put`: the bytes between
// escapes a run at a time, and the escapes.
template <typename Put>
void Escaped(std::string_view text, Put&& put) {
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const std::string_view escape = kEscapes[static_cast<unsigned char>(text[i])];
    if (escape.empty()) continue;
    put(text.substr(from, i - from));
    put(escape);
    from = i + 1;
  }
  put(text.substr(from));
}

void PutEscaped(BufferedSink& out, std::string_view text) {
  Escaped(text, [&](std::string_view piece) { out.Append(piece); });
}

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
// or a comma in braces too (escaping makes neither).
void PutName(BufferedSink& out, const PersonName& name) {
  if (!name.literal.empty()) {
    out.Append("{");
    PutEscaped(out, name.literal);
    out.Append("}");
    return;
  }
  const bool braced =
      name.family.find(" and ") != std::string::npos || name.family.find(',') != std::string::npos;
  if (braced) out.Append("{");
  PutEscaped(out, name.family);
  if (braced) out.Append("}");
  if (name.given.empty()) return;
  out.Append(", ");
  PutEscaped(out, name.given);
}

// "  name = {" ... "}," and the line end around what `put` writes.
template <typename Put>
void PutField(BufferedSink& out, std::string_view name, Put&& put) {
  out.Append("  ");
  out.Append(name);
  out.Append(" = {");
  put();
  out.Append("},");
  out.Append(kEnd);
}

// The values escaped, joined by `by`.
void PutJoined(BufferedSink& out, const std::vector<std::string>& values, std::string_view by) {
  for (size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out.Append(by);
    PutEscaped(out, values[k]);
  }
}

}  // namespace

std::string BibtexEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  Escaped(text, [&](std::string_view piece) { out.append(piece); });
  return out;
}

bool BibtexWriter::Begin() {
  out_.Append(kBibtexHead);
  return out_.EndLine() && out_.EndLine();
}

bool BibtexWriter::Record(const TaggedRecord& record) {
  const ExportItem item = BuildItem(record, table_, ExportFormat::kBibtex);
  out_.Append("@");
  out_.Append(item.kind.bibtex);
  out_.Append("{");
  out_.Append(keys_.Next(item.first_family, item.year, item.title));
  out_.Append(",");
  out_.Append(kEnd);
  bool notes = !item.notes.empty();
  for (const ItemField& f : item.fields) {
    switch (f.holds) {
      case Holds::kNames:
        PutField(out_, f.name, [&] {
          for (size_t k = 0; k < f.names.size(); ++k) {
            if (k > 0) out_.Append(" and ");
            PutName(out_, f.names[k]);
          }
        });
        break;
      case Holds::kTitle:
        // Double braces keep the title's case: readers would make it
        // sentence case.
        PutField(out_, f.name, [&] {
          out_.Append("{");
          PutEscaped(out_, f.values[0]);
          out_.Append("}");
        });
        break;
      case Holds::kPages:
        PutField(out_, f.name, [&] { out_.Append(PageRange(BibtexEscaped(f.values[0]))); });
        break;
      case Holds::kList:
        PutField(out_, f.name, [&] { PutJoined(out_, f.values, ", "); });
        break;
      default:
        if (f.name == "note") {
          notes = true;
        } else {
          PutField(out_, f.name, [&] { PutJoined(out_, f.values, "; "); });
        }
        break;
    }
  }
  // The note fields first, then the notes of the item.
  if (notes) {
    PutField(out_, "note", [&] {
      bool first = true;
      const auto put = [&](const std::vector<std::string>& values) {
        for (const std::string& v : values) {
          if (!first) out_.Append("; ");
          first = false;
          PutEscaped(out_, v);
        }
      };
      for (const ItemField& f : item.fields)
        if (f.holds != Holds::kNames && f.holds != Holds::kTitle && f.holds != Holds::kPages &&
            f.holds != Holds::kList && f.name == "note")
          put(f.values);
      put(item.notes);
    });
  }
  out_.Append("}");
  out_.Append(kEnd);
  out_.Append(kEnd);
  return out_.Due();
}

}  // namespace tnvx
