/*
 * Writes references as one JSON array of CSL items, a piece at a time into a buffered output. For
 * a whole file, Begin opens the array, Record or PutEntry adds each entry and End closes it, in
 * that order. A writer with places_ set makes entries for another writer: it leaves the citation
 * key out and notes its position, and the other writer's PutEntry joins the entry with a key from
 * its own keys_. Text values pass through JsonPieces, which escapes them.
 */
#include "records/csl_json_engine.h"

#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tnvx {
namespace {

constexpr std::string_view kEnd = "\r\n";

// Without the cast, bytes from 0x80 up would be negative where char is signed and count as control
// characters, so UTF-8 text would be escaped byte by byte.
bool IsEscaped(char c) {
  return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

// The first byte at or after `i` that is escaped, else text.size(); 16
// bytes at a time where the processor allows.
size_t NextEscaped(std::string_view text, size_t i) {
  const char* p = text.data();
  const size_t n = text.size();
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    // The unsigned minimum with 0x1F equals the byte only for 0x00 to 0x1F: 0x0A stays 0x0A and
    // matches, while 0x41 becomes 0x1F and does not.
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
    // Bit k stands for byte i + k, so the lowest set bit is the first hit: binary 1000 gives i +
    // 3.
    if (const int bits = _mm_movemask_epi8(hit); bits != 0)
      return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
  }
#endif
  for (; i < n; ++i)
    if (IsEscaped(p[i])) return i;
  return n;
}

// The pieces of the inside of a JSON string in turn to `put`: the bytes that
// need no escape a run at a time, and the escapes.
template <typename Put>
void JsonPieces(std::string_view text, Put&& put) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t from = 0;
  for (size_t i = NextEscaped(text, 0); i < text.size(); i = NextEscaped(text, i + 1)) {
    const char c = text[i];
    const auto b = static_cast<unsigned char>(c);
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
}

void PutInside(BufferedSink& out, std::string_view text) {
  JsonPieces(text, [&](std::string_view piece) { out.Append(piece); });
}

void PutJsonString(BufferedSink& out, std::string_view text) {
  out.Append("\"");
  PutInside(out, text);
  out.Append("\"");
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  JsonPieces(text, [&](std::string_view piece) { out.append(piece); });
  out += '"';
}

bool CslJsonWriter::Begin() {
  out_.Append("[");
  return out_.EndLine();
}

void CslJsonWriter::PutText(const RefText& text) {
  // A long value goes on as it is made: the output holds a piece of it.
  builder_.ForEachShownPiece(text, [&](std::string_view piece) {
    PutInside(out_, piece);
    out_.Due();
  });
}

void CslJsonWriter::PutName(const RefName& name) {
  out_.Append("{");
  if (name.literal.size > 0) {
    out_.Append("\"literal\": ");
    Open();
    PutText(name.literal);
    Close();
  } else {
    out_.Append("\"family\": ");
    Open();
    PutText(name.family);
    Close();
    if (name.given.size > 0) {
      out_.Append(", \"given\": ");
      Open();
      PutText(name.given);
      Close();
    }
  }
  out_.Append("}");
}

void CslJsonWriter::Between() {
  // The separator goes in front of every entry but the first, because JSON allows no comma after
  // the last one. End reads first_ to tell whether an entry was written.
  if (!first_) {
    out_.Append(",");
    out_.Append(kEnd);
  }
  first_ = false;
}

bool CslJsonWriter::PutEntry(std::string_view before, std::string_view asked,
                             std::string_view after) {
  Between();
  out_.Append(before);
  // Only the inside of the string is written here; the quotes around the key belong to `before`
  // and `after`.
  PutInside(out_, keys_.Given(asked));
  out_.Append(after);
  return out_.Due();
}

bool CslJsonWriter::Record(const TaggedRecord& record) {
  const Reference& ref = builder_.Build(record);
  // An entry writer's entries are put between by PutEntry.
  if (places_ == nullptr) Between();
  // Starts with the comma that closes the member before it, so it can be used only once "id" is
  // written.
  const auto member = [&](std::string_view name) {
    out_.Append(",");
    out_.Append(kEnd);
    out_.Append("    ");
    PutJsonString(out_, name);
    out_.Append(": ");
  };
  // Values joined by `by` in one string.
  const auto joined = [&](std::span<const RefText> values, std::string_view by) {
    Open();
    for (size_t k = 0; k < values.size(); ++k) {
      if (k > 0) out_.Append(by);
      PutText(values[k]);
    }
    Close();
  };
  out_.Append("  {");
  out_.Append(kEnd);
  out_.Append("    \"id\": ");
  const std::string_view title =
      ref.title.raw ? std::string_view(ref.title.data, ref.title.size) : builder_.Shown(ref.title);
  if (places_ != nullptr) {
    Open();
    // Held() is read between Open and Close, so the noted position lies inside the string that the
    // key will fill.
    places_->Key(keys_.Asked(ref.first_family, ref.year, title, ref.title.raw), out_.Held());
    Close();
  } else {
    PutJsonString(out_, keys_.Next(ref.first_family, ref.year, title, ref.title.raw));
  }
  member("type");
  PutJsonString(out_, ref.kind);
  // Note fields met in the loop only raise this flag, so that "note" is written once, after the
  // other members, and not as a repeated name.
  bool notes = !ref.notes.empty();
  for (const RefField* f : ref.fields) {
    switch (f->holds) {
      case Holds::kNames:
        member(f->name);
        out_.Append("[");
        for (size_t i = 0; i < f->names.size(); ++i) {
          if (i > 0) out_.Append(", ");
          PutName(f->names[i]);
        }
        out_.Append("]");
        break;
      case Holds::kYear:
        member(f->name);
        out_.Append("{\"date-parts\": [[");
        // Written bare, as a JSON number: 1998 gives {"date-parts": [[1998]]}.
        out_.Append(builder_.Shown(f->values[0]));
        out_.Append("]]}");
        break;
      case Holds::kList:
        member(f->name);
        joined(f->values, ", ");
        break;
      default:
        if (f->name == "note") {
          notes = notes || !f->values.empty();
        } else {
          member(f->name);
          joined(f->values, "; ");
        }
        break;
    }
  }
  // The note variables' values first, then the notes of the record, in one
  // string.
  if (notes) {
    member("note");
    Open();
    // The kinds named here are the ones with a case of their own in the switch above; the two
    // lists must be kept in step.
    PutNote(
        out_, ref,
        [](Holds h) { return h == Holds::kNames || h == Holds::kYear || h == Holds::kList; },
        [&](const RefText& v) { PutText(v); });
    Close();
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
