#include "records/bibtex_engine.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The first byte at or after `i` that is escaped, else text.size(); 16
// bytes at a time where the processor allows.
size_t NextEscaped(std::string_view text, size_t i) {
  const char* p = text.data();
  const size_t n = text.size();
#if defined(__SSE2__)
  // The bytes escaped: below 32, '"' to '&', '\\', '^', '_', '{', '}', '~'.
  const auto in = [](__m128i v, char low, char high) {
    const __m128i shifted = _mm_sub_epi8(v, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(high - low))),
                          shifted);
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_or_si128(in(v, 0, 31), in(v, '"', '&')),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\\')), in(v, '^', '_'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')), in(v, '}', '~')));
    if (const int bits = _mm_movemask_epi8(hit); bits != 0)
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
  }
#endif
  for (; i < n; ++i)
    if (!kEscapes[static_cast<unsigned char>(p[i])].empty()) return i;
  return n;
}

// The pieces of the escaped text in turn to `put`: the bytes between
// escapes a run at a time, and the escapes.
template <typename Put>
void Escaped(std::string_view text, Put&& put) {
  size_t from = 0;
  for (size_t i = NextEscaped(text, 0); i < text.size(); i = NextEscaped(text, i + 1)) {
    put(text.substr(from, i - from));
    put(kEscapes[static_cast<unsigned char>(text[i])]);
    from = i + 1;
  }
  put(text.substr(from));
}

void PutEscaped(BufferedSink& out, std::string_view text) {
  Escaped(text, [&](std::string_view piece) { out.Append(piece); });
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

void BibtexWriter::PutText(const RefText& text) {
  // A long value goes on as it is made: the output holds a piece of it.
  builder_.ForEachShownPiece(text, [&](std::string_view piece) {
    PutEscaped(out_, piece);
    out_.Due();
  });
}

// A person as BibTeX reads names: "Family, Given"; a body in braces so that
// it is not split into first and last names; a family name holding " and "
// or a comma in braces too (escaping makes neither).
void BibtexWriter::PutName(const RefName& name) {
  if (name.literal.size > 0) {
    out_.Append("{");
    PutText(name.literal);
    out_.Append("}");
    return;
  }
  const std::string_view family = builder_.Shown(name.family);
  const bool braced =
      family.find(" and ") != std::string_view::npos || family.find(',') != std::string_view::npos;
  if (braced) out_.Append("{");
  PutEscaped(out_, family);
  if (braced) out_.Append("}");
  if (name.given.size == 0) return;
  out_.Append(", ");
  PutText(name.given);
}

// A page range with the en dash TeX writes as "--".
void BibtexWriter::PutPages(const RefText& pages) {
  pages_.clear();
  builder_.ForEachShownPiece(pages, [&](std::string_view piece) {
    Escaped(piece, [&](std::string_view escaped) { pages_.append(escaped); });
  });
  const std::string_view p = pages_;
  size_t from = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p.substr(i, 3) == "\xe2\x80\x93") {  // an en dash already
      out_.Append(p.substr(from, i - from));
      out_.Append("--");
      i += 2;
      from = i + 1;
    } else if (p[i] == '-') {
      out_.Append(p.substr(from, i - from));
      while (i + 1 < p.size() && p[i + 1] == '-') ++i;
      out_.Append("--");
      from = i + 1;
    }
  }
  out_.Append(p.substr(from));
}

bool BibtexWriter::PutEntry(std::string_view before, std::string_view asked,
                            std::string_view after) {
  out_.Append(before);
  out_.Append(keys_.Given(asked));
  out_.Append(after);
  return out_.Due();
}

bool BibtexWriter::Record(const TaggedRecord& record) {
  const Reference& ref = builder_.Build(record);
  out_.Append("@");
  out_.Append(ref.kind);
  out_.Append("{");
  const std::string_view title =
      ref.title.raw ? std::string_view(ref.title.data, ref.title.size) : builder_.Shown(ref.title);
  if (places_ != nullptr) {
    places_->Key(keys_.Asked(ref.first_family, ref.year, title, ref.title.raw), out_.Held());
  } else {
    out_.Append(keys_.Next(ref.first_family, ref.year, title, ref.title.raw));
  }
  out_.Append(",");
  out_.Append(kEnd);
  const auto joined = [&](const RefField& f, std::string_view by) {
    for (size_t k = 0; k < f.values.size(); ++k) {
      if (k > 0) out_.Append(by);
      PutText(f.values[k]);
    }
  };
  bool notes = !ref.notes.empty();
  for (const RefField* f : ref.fields) {
    switch (f->holds) {
      case Holds::kNames:
        PutField(out_, f->name, [&] {
          for (size_t k = 0; k < f->names.size(); ++k) {
            if (k > 0) out_.Append(" and ");
            PutName(f->names[k]);
          }
        });
        break;
      case Holds::kTitle:
        // Double braces keep the title's case: readers would make it
        // sentence case.
        PutField(out_, f->name, [&] {
          out_.Append("{");
          PutText(f->values[0]);
          out_.Append("}");
        });
        break;
      case Holds::kPages:
        PutField(out_, f->name, [&] { PutPages(f->values[0]); });
        break;
      case Holds::kList:
        PutField(out_, f->name, [&] { joined(*f, ", "); });
        break;
      default:
        if (f->name == "note") {
          notes = true;
        } else {
          PutField(out_, f->name, [&] { joined(*f, "; "); });
        }
        break;
    }
  }
  // The note fields first, then the notes of the record.
  if (notes) {
    PutField(out_, "note", [&] {
      PutNote(
          out_, ref,
          [](Holds h) {
            return h == Holds::kNames || h == Holds::kTitle || h == Holds::kPages ||
                   h == Holds::kList;
          },
          [&](const RefText& v) { PutText(v); });
    });
  }
  out_.Append("}");
  out_.Append(kEnd);
  out_.Append(kEnd);
  return out_.Due();
}

}  // namespace tnvx
