#include "records/reference_engine.h"

#include <algorithm>
#include <array>

#include "files/cp437.h"
#include "files/text.h"

namespace tnvx {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsCapitalLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

std::string_view Trim(std::string_view s, std::string_view chars = " ") {
  const auto in = [&](char c) { return chars.find(c) != std::string_view::npos; };
  size_t first = 0;
  size_t last = s.size();
  while (first < last && in(s[first])) ++first;
  while (last > first && in(s[last - 1])) --last;
  return s.substr(first, last - first);
}

// Latin letters U+0100 .. U+017F without their marks (U+0132, U+0133 and
// U+0152, U+0153 are two letters each, handled apart).
constexpr std::string_view kLatinExtendedA =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiijjjjkkkllllllllllnnnnnnnnnoooooo"
    "oorrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
static_assert(kLatinExtendedA.size() == 128);
// U+00C0 .. U+00FF; "*" for the two signs among them, "#" for letters of two.
constexpr std::string_view kLatin1 =
    "aaaaaa#ceeeeiiiidnooooo*ouuuuy##aaaaaa#ceeeeiiiidnooooo*ouuuuy#y";
static_assert(kLatin1.size() == 64);

void AppendFoldedCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    const char c = static_cast<char>(cp);
    if (IsDigit(c) || (c >= 'a' && c <= 'z')) {
      out += c;
    } else if (IsCapitalLetter(c)) {
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += ' ';
    }
    return;
  }
  if (cp >= 0xC0 && cp <= 0xFF) {
    const char f = kLatin1[cp - 0xC0];
    if (f == '*') {
      out += ' ';
    } else if (f != '#') {
      out += f;
    } else if (cp == 0xC6 || cp == 0xE6) {
      out += "ae";
    } else if (cp == 0xDE || cp == 0xFE) {
      out += "th";
    } else {
      out += "ss";  // U+00DF
    }
    return;
  }
  if (cp >= 0x100 && cp <= 0x17F) {
    if (cp == 0x132 || cp == 0x133) {
      out += "ij";
    } else if (cp == 0x152 || cp == 0x153) {
      out += "oe";
    } else {
      out += kLatinExtendedA[cp - 0x100];
    }
    return;
  }
  // Combining marks go without a trace; punctuation, symbols, arrows, box
  // drawing and the like are blanks; letters of other scripts stay as they are.
  if (cp >= 0x300 && cp <= 0x36F) return;
  if (cp < 0x370 || (cp >= 0x2000 && cp <= 0x2BFF) || (cp >= 0x3000 && cp <= 0x303F) ||
      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF0F) || cp == 0xFEFF) {
    out += ' ';
    return;
  }
  AppendUtf8(out, cp);
}

// The UTF-8 sequence at text[i], or 0 (and `n` 0) when it is none.
char32_t DecodeUtf8(std::string_view text, size_t i, size_t& n) {
  const auto b = static_cast<unsigned char>(text[i]);
  n = b < 0xC2 ? 0 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF5 ? 4 : 0;
  if (n == 0 || i + n > text.size()) {
    n = 0;
    return 0;
  }
  char32_t cp = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) {
      n = 0;
      return 0;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms and surrogates are not UTF-8.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    n = 0;
    return 0;
  }
  return cp;
}

// "JA", "J.A.", "J." : initials as services write them.
bool IsInitials(std::string_view w) {
  if (w.empty() || w.size() > 6) return false;
  int letters = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    if (IsCapitalLetter(w[i])) {
      ++letters;
    } else if (w[i] != '.' && w[i] != '-') {
      return false;
    }
  }
  return letters >= 1 && letters <= 3;
}

// The words of a text, between its blanks, one after another.
class WordsOf {
 public:
  explicit WordsOf(std::string_view s) : s_(s) {}
  bool Next(std::string_view& word) {
    while (at_ < s_.size() && s_[at_] == ' ') ++at_;
    if (at_ == s_.size()) return false;
    const size_t start = at_;
    while (at_ < s_.size() && s_[at_] != ' ') ++at_;
    word = s_.substr(start, at_ - start);
    return true;
  }

 private:
  std::string_view s_;
  size_t at_ = 0;
};

// The text from the first byte of `first` to the last of `last` (words of
// one text).
std::string_view Span(std::string_view first, std::string_view last) {
  return {first.data(), static_cast<size_t>(last.data() + last.size() - first.data())};
}

// The words joined by one blank: the text with its runs of blanks as one.
std::string OneBlankApart(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != ' ' || i == 0 || s[i - 1] != ' ') out += s[i];
  return out;
}

// The value after a label such as "vol." in a citation part ("vol. 12"):
// short and holding a digit, else "".
std::string_view LabelledValue(std::string_view part,
                               std::initializer_list<std::string_view> labels) {
  for (const std::string_view label : labels) {
    if (part.size() <= label.size()) continue;
    bool same = true;
    for (size_t i = 0; i < label.size() && same; ++i) same = (part[i] | 0x20) == label[i];
    if (!same) continue;
    const char after = part[label.size()];
    // "vol. 12", "vol 12", "no.3"; not "volumes".
    if (label.back() != '.' && after != ' ') continue;
    const std::string_view value = Trim(part.substr(label.size()));
    if (value.empty() || value.size() > 16 || std::none_of(value.begin(), value.end(), IsDigit))
      continue;
    return value;
  }
  return {};
}

bool IsYear(std::string_view s) {
  return s.size() == 4 && std::all_of(s.begin(), s.end(), IsDigit) && (s[0] == '1' || s[0] == '2');
}

// "12(3)" as volume 12, issue 3.
bool VolumeIssue(std::string_view s, std::string_view& volume, std::string_view& issue) {
  const size_t open = s.find('(');
  if (open == 0 || open == std::string_view::npos || s.back() != ')') return false;
  const std::string_view v = s.substr(0, open);
  const std::string_view i = s.substr(open + 1, s.size() - open - 2);
  if (!std::all_of(v.begin(), v.end(), IsDigit) || i.empty() || i.size() > 12) return false;
  volume = v;
  issue = i;
  return true;
}

// Medline's "J Pap Conserv. 1991 Mar;12(3):141-59".
bool SplitMedline(std::string_view text, CitationParts& c) {
  const size_t semicolon = text.rfind(';');
  if (semicolon == std::string_view::npos) return false;
  const std::string_view head = Trim(text.substr(0, semicolon));
  const std::string_view tail = Trim(text.substr(semicolon + 1));
  const size_t colon = tail.find(':');
  const std::string_view vi = colon == std::string_view::npos ? tail : tail.substr(0, colon);
  CitationParts found;
  if (!VolumeIssue(vi, found.volume, found.issue)) {
    if (vi.empty() || !std::all_of(vi.begin(), vi.end(), IsDigit)) return false;
    found.volume = vi;
  }
  if (colon != std::string_view::npos) found.pages = Trim(tail.substr(colon + 1));
  found.year = YearAt(head);
  if (found.year.empty()) return false;
  found.container = Trim(head.substr(0, head.find(found.year)), " .,");
  if (found.container.empty()) return false;
  c = found;
  return true;
}

Holds HoldsOf(ExportFormat format, std::string_view name) {
  if (format == ExportFormat::kBibtex) {
    if (name == "author" || name == "editor" || name == "translator") return Holds::kNames;
    if (name == "year") return Holds::kYear;
    if (name == "journal" || name == "booktitle") return Holds::kContainer;
    if (name == "pages") return Holds::kPages;
    if (name == "keywords") return Holds::kList;
    if (name == "title") return Holds::kTitle;
    return Holds::kText;
  }
  if (IsCslNameVariable(name)) return Holds::kNames;
  if (IsCslDateVariable(name)) return Holds::kYear;
  if (name == "container-title") return Holds::kContainer;
  if (name == "page") return Holds::kPages;
  if (name == "keyword") return Holds::kList;
  if (name == "title") return Holds::kTitle;
  return Holds::kText;
}

int TagIndex(std::string_view tag) {
  if (tag.size() != 2 || !IsCapitalLetter(tag[0]) || !IsCapitalLetter(tag[1])) return -1;
  return (tag[0] - 'A') * 26 + (tag[1] - 'A');
}

// "et al." and its like, which are no name: the text folds to "et al".
bool IsEtAl(std::string_view s) {
  // A letter or digit of ASCII that none of the four is rules it out at
  // once; nearly every name has one.
  for (const char c : s) {
    const char lower = static_cast<char>(c | 0x20);
    if ((IsDigit(c) || (lower >= 'a' && lower <= 'z')) && lower != 'e' && lower != 't' &&
        lower != 'a' && lower != 'l')
      return false;
  }
  // Kept from name to name, so that no name costs an allocation of its own.
  thread_local std::string folded;
  folded.clear();
  AppendFolded(folded, s);
  return Trim(folded) == "et al";
}

}  // namespace

NameParts SplitNameParts(std::string_view text) {
  NameParts name;
  const std::string_view s = Trim(text, " ,");
  if (s.empty()) return name;
  if (IsEtAl(s)) return name;
  if (const size_t comma = s.find(','); comma != std::string_view::npos) {
    name.family = Trim(s.substr(0, comma));
    name.given = Trim(s.substr(comma + 1), " ,");
    if (name.family.empty()) name.literal = s;
    return name;
  }
  WordsOf words(s);
  std::string_view first, word, last, before_last;
  size_t count = 0;
  while (words.Next(word)) {
    if (count == 0) first = word;
    before_last = last;
    last = word;
    ++count;
  }
  if (count == 1) {
    name.family = first;
    return name;
  }
  // "Smith JA": the family first, then initials without dots.
  name.spans = true;
  if (IsInitials(last) && last.find('.') == std::string_view::npos) {
    name.family = Span(first, before_last);
    name.given = last;
    name.spell_given = true;
    return name;
  }
  // "J. A. Smith": initials with dots, then the family.
  WordsOf again(s);
  std::string_view initial, after;
  size_t initials = 0;
  while (again.Next(word)) {
    if (initials + 1 < count && IsInitials(word) && word.find('.') != std::string_view::npos) {
      initial = word;
      ++initials;
      continue;
    }
    after = word;
    break;
  }
  if (initials > 0) {
    name.given = Span(first, initial);
    name.family = Span(after, last);
    return name;
  }
  name.spans = false;
  name.literal = s;
  return name;
}

bool IsEmpty(const NameParts& name) {
  return name.family.empty() && name.given.empty() && name.literal.empty();
}

void AppendSpelledInitials(std::string& out, std::string_view initials) {
  bool first = true;
  for (const char c : initials) {
    if (!IsCapitalLetter(c)) continue;
    if (!first) out += ' ';
    first = false;
    out += c;
    out += '.';
  }
}

PersonName SplitName(std::string_view text) {
  const NameParts parts = SplitNameParts(text);
  PersonName name;
  name.family = parts.spans ? OneBlankApart(parts.family) : std::string(parts.family);
  if (parts.spell_given) {
    AppendSpelledInitials(name.given, parts.given);
  } else {
    name.given = parts.spans ? OneBlankApart(parts.given) : std::string(parts.given);
  }
  name.literal = parts.literal;
  return name;
}

bool IsEmpty(const PersonName& name) {
  return name.family.empty() && name.given.empty() && name.literal.empty();
}

CitationParts SplitCitationParts(std::string_view text) {
  CitationParts c;
  const std::string_view whole = Trim(text, " .");
  if (SplitMedline(whole, c)) return c;
  // The parts between commas, taken from the end while each is a part of a
  // citation; `rest` ends before the comma of the last part taken.
  std::string_view rest = whole;
  bool split = false;
  for (size_t comma = rest.rfind(','); comma != std::string_view::npos; comma = rest.rfind(',')) {
    std::string_view part = Trim(rest.substr(comma + 1));
    // "(1991)" or "(Mar 1991)" in a part gives the year.
    if (const size_t open = part.find('('); open != std::string_view::npos && part.back() == ')') {
      const std::string_view year = YearAt(part.substr(open));
      if (year.empty() || !c.year.empty()) break;
      c.year = year;
      part = Trim(part.substr(0, open));
    }
    if (part.empty()) {
      // Only the year was there.
    } else if (const std::string_view pages = LabelledValue(part, {"pp.", "pp", "p.", "pages"});
               !pages.empty() && c.pages.empty()) {
      c.pages = pages;
    } else if (const std::string_view volume = LabelledValue(part, {"vol.", "vol", "v.", "volume"});
               !volume.empty() && c.volume.empty()) {
      if (!VolumeIssue(volume, c.volume, c.issue)) c.volume = volume;
    } else if (const std::string_view issue =
                   LabelledValue(part, {"no.", "no", "nr.", "n.", "issue", "iss."});
               !issue.empty() && c.issue.empty()) {
      c.issue = issue;
    } else if (IsYear(part) && c.year.empty()) {
      c.year = part;
    } else {
      break;
    }
    rest = rest.substr(0, comma);
    split = true;
  }
  if (!split) {
    c = {};
    c.container = whole;
    return c;
  }
  c.container = Trim(rest);
  return c;
}

Citation SplitCitation(std::string_view text) {
  const CitationParts parts = SplitCitationParts(text);
  return {std::string(parts.container), std::string(parts.volume), std::string(parts.issue),
          std::string(parts.pages), std::string(parts.year)};
}

std::string_view YearAt(std::string_view text) {
  for (size_t i = 0; i + 4 <= text.size(); ++i) {
    if (!IsDigit(text[i]) || (i > 0 && IsDigit(text[i - 1]))) continue;
    size_t end = i;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end - i == 4 && IsYear(text.substr(i, 4))) return text.substr(i, 4);
    i = end;
  }
  return {};
}

std::string YearIn(std::string_view text) {
  return std::string(YearAt(text));
}

void AppendFolded(std::string& out, std::string_view text) {
  // ASCII, by far the most of it, a run at a time through a table.
  static constexpr auto kAscii = [] {
    std::array<char, 128> t{};
    for (int c = 0; c < 128; ++c)
      t[static_cast<size_t>(c)] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ? char(c)
                                  : (c >= 'A' && c <= 'Z')                         ? char(c + 32)
                                                                                   : ' ';
    return t;
  }();
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      size_t end = i;
      while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
      const size_t at = out.size();
      out.resize(at + end - i);
      for (size_t k = i; k < end; ++k)
        out[at + k - i] = kAscii[static_cast<unsigned char>(text[k])];
      i = end;
      continue;
    }
    size_t n = 0;
    const char32_t cp = DecodeUtf8(text, i, n);
    if (n == 0) {
      AppendFoldedCodePoint(out, Cp437ToUnicode(b));
      ++i;
    } else {
      AppendFoldedCodePoint(out, cp);
      i += n;
    }
  }
}

std::string Folded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendFolded(out, text);
  return out;
}

ReferenceBuilder::ReferenceBuilder(const FieldTable& table, ExportFormat format)
    : table_(table), format_(format) {
  for (const auto& [tag, rule] : table_.fields) {
    const int k = TagIndex(tag);
    if (k < 0) continue;
    Rule& r = rules_[static_cast<size_t>(k)];
    r.name = format == ExportFormat::kBibtex ? rule.bibtex : rule.csl;
    r.holds = HoldsOf(format, r.name);
    r.each = rule.each;
  }
  // The names of every RIS type a record can have, looked up once.
  const auto add = [&](std::string_view ris_type) {
    for (const Kind& kind : kinds_)
      if (kind.ris_type == ris_type) return;
    std::string_view name = format == ExportFormat::kBibtex ? "misc" : "document";
    if (const auto it = table_.kinds.find(ris_type); it != table_.kinds.end()) {
      const std::string& own = format == ExportFormat::kBibtex ? it->second.bibtex : it->second.csl;
      if (!own.empty()) name = own;
    }
    kinds_.push_back({ris_type, name});
  };
  add(kRisDefaultType);
  for (const FieldTable::Type& type : table_.types) add(type.ris_type);
}

std::string_view ReferenceBuilder::KindOf(std::string_view ris_type) const {
  for (const Kind& kind : kinds_)
    if (kind.ris_type == ris_type) return kind.name;
  return kinds_[0].name;
}

// FieldTable::TypeOf without a string a piece: the pieces of the value,
// exported into room kept, each compared with the type lines.
std::string_view ReferenceBuilder::TypeOf(std::string_view value) {
  std::string_view found;
  ForEachValue(value, [&](std::string_view piece) {
    if (!found.empty()) return;
    type_.clear();
    AppendExportText(type_, piece);
    for (const FieldTable::Type& t : table_.types) {
      if (EqualsNoCase(t.value, type_)) {
        found = t.ris_type;
        return;
      }
    }
  });
  return found;
}

RefField* ReferenceBuilder::Find(std::string_view name) {
  for (size_t k = 0; k < used_; ++k)
    if (pool_[k].name == name) return &pool_[k];
  return nullptr;
}

RefField* ReferenceBuilder::Add(std::string_view name, Holds holds) {
  if (used_ == pool_.size()) pool_.emplace_back();
  RefField& field = pool_[used_++];
  field.name = name;
  field.holds = holds;
  field.values.clear();
  field.names.clear();
  ref_.fields.push_back(&field);
  return &field;
}

void ReferenceBuilder::Note(const TaggedField& field) {
  if (field.tag.empty() && !HasExportText(field.value)) return;
  ref_.notes.push_back({field.tag, {field.value.data(), 0, field.value.size(), true}});
}

RefText ReferenceBuilder::Exported(std::string_view raw) {
  const size_t at = room_.size();
  AppendExportText(room_, raw);
  return {nullptr, at, room_.size() - at, false};
}

RefText ReferenceBuilder::InRoom(std::string_view text) const {
  return {nullptr, static_cast<size_t>(text.data() - room_.data()), text.size(), false};
}

void ReferenceBuilder::AddName(RefField& field, std::string_view piece) {
  const RefText exported = Exported(piece);
  const NameParts parts = SplitNameParts(Shown(exported));
  if (IsEmpty(parts)) return;
  RefName name{InRoom(parts.family), InRoom(parts.given), InRoom(parts.literal)};
  if (parts.spell_given) {
    const size_t at = room_.size();
    AppendSpelledInitials(room_, parts.given);
    name.given = {nullptr, at, room_.size() - at, false};
  }
  field.names.push_back(name);
}

// The parts of a split citation, where the record has no field of their own.
void ReferenceBuilder::AddCitationParts() {
  const auto container =
      std::find_if(ref_.fields.begin(), ref_.fields.end(),
                   [](const RefField* f) { return f->holds == Holds::kContainer; });
  if (container == ref_.fields.end() || (*container)->values.empty()) return;
  RefField& field = *const_cast<RefField*>(*container);
  // A container's value is the record's bytes (a field of one value).
  const RefText exported = Exported({field.values[0].data, field.values[0].size});
  const CitationParts c = SplitCitationParts(Shown(exported));
  if (c.container.empty()) return;
  field.values[0] = InRoom(c.container);
  const bool bibtex = format_ == ExportFormat::kBibtex;
  const struct {
    std::string_view name;
    Holds holds;
    std::string_view value;
  } parts[] = {{"volume", Holds::kText, c.volume},
               {bibtex ? "number" : "issue", Holds::kText, c.issue},
               {bibtex ? "pages" : "page", Holds::kPages, c.pages},
               {bibtex ? "year" : "issued", Holds::kYear, c.year}};
  auto at = container - ref_.fields.begin() + 1;
  for (const auto& part : parts) {
    if (part.value.empty() || Find(part.name) != nullptr) continue;
    RefField* added = Add(part.name, part.holds);
    added->values.push_back(InRoom(part.value));
    // Into its place, after the container and the parts before it.
    ref_.fields.pop_back();
    ref_.fields.insert(ref_.fields.begin() + at++, added);
  }
}

const Reference& ReferenceBuilder::Build(const TaggedRecord& record) {
  used_ = 0;
  room_.clear();
  ref_.fields.clear();
  ref_.notes.clear();
  std::string_view ris_type;
  for (const TaggedField& field : record.fields) {
    if (field.tag.empty()) {
      Note(field);
      continue;
    }
    if (!HasExportText(field.value)) continue;
    if (field.tag == table_.type_tag) {
      const std::string_view known = ris_type.empty() ? TypeOf(field.value) : "";
      if (known.empty()) {
        Note(field);
      } else {
        ris_type = known;
      }
      continue;
    }
    const int k = TagIndex(field.tag);
    const Rule* rule = k >= 0 ? &rules_[static_cast<size_t>(k)] : nullptr;
    if (rule == nullptr || rule->name.empty()) {
      Note(field);
      continue;
    }
    RefField* into = Find(rule->name);
    const bool fresh = into == nullptr;
    if (fresh) into = Add(rule->name, rule->holds);
    const auto raw = [](std::string_view bytes) {
      return RefText{bytes.data(), 0, bytes.size(), true};
    };
    switch (rule->holds) {
      case Holds::kNames:
        // Names are split at ";" whether or not the table says "each".
        ForEachValue(field.value, [&](std::string_view piece) { AddName(*into, piece); });
        break;
      case Holds::kList:
        if (rule->each) {
          ForEachValue(field.value, [&](std::string_view piece) {
            if (HasExportText(piece)) into->values.push_back(raw(piece));
          });
        } else {
          into->values.push_back(raw(field.value));
        }
        break;
      case Holds::kYear: {
        // The year's digits are the same in the bytes and in their text.
        const std::string_view year = YearAt(field.value);
        if (year.empty() || !into->values.empty()) {
          Note(field);
        } else {
          into->values.push_back({year.data(), 0, year.size(), false});
        }
        break;
      }
      default:
        if (rule->each && rule->holds == Holds::kText) {
          ForEachValue(field.value, [&](std::string_view piece) {
            if (HasExportText(piece)) into->values.push_back(raw(piece));
          });
        } else if (!into->values.empty()) {
          // One value for a field of one.
          Note(field);
        } else {
          into->values.push_back(raw(field.value));
        }
        break;
    }
    if (fresh && into->values.empty() && into->names.empty()) {
      --used_;
      ref_.fields.pop_back();
    }
  }
  AddCitationParts();
  ref_.kind = KindOf(ris_type.empty() ? kRisDefaultType : ris_type);
  // The first author, or the first person of any role when none is.
  const RefField* persons = Find("author");
  ref_.year = {};
  ref_.title = {};
  bool titled = false;
  for (const RefField* f : ref_.fields) {
    if (persons == nullptr && f->holds == Holds::kNames) persons = f;
    if (f->holds == Holds::kYear && ref_.year.empty()) ref_.year = Shown(f->values[0]);
    if (f->holds == Holds::kTitle && !titled) {
      ref_.title = f->values[0];
      titled = true;
    }
  }
  ref_.first_family = {};
  if (persons != nullptr && persons->holds == Holds::kNames) {
    const RefName& first = persons->names[0];
    ref_.first_family = Shown(first.family.size > 0 ? first.family : first.literal);
  }
  return ref_;
}

// ---- citation keys ------------------------------------------------------------

namespace {

// FNV-1a, then mixed: the state after the bytes, and the hash of a state.
constexpr uint64_t kFnvStart = 1469598103934665603ull;
uint64_t FnvOn(uint64_t h, std::string_view bytes) {
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}
uint64_t Mixed(uint64_t h) {
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h;
}
uint64_t KeyHash(std::string_view key) {
  return Mixed(FnvOn(kFnvStart, key));
}

// The letters of suffix number `k` (0 "a", 25 "z", 26 "aa" ...) appended.
void AppendSuffix(std::string& key, uint64_t k) {
  const size_t at = key.size();
  for (;; k = k / 26 - 1) {
    key.insert(key.begin() + static_cast<std::ptrdiff_t>(at), static_cast<char>('a' + k % 26));
    if (k < 26) break;
  }
}

// The number of the suffix `letters` (of a few letters) is.
uint64_t SuffixNumber(std::string_view letters) {
  uint64_t n = 0;
  for (const char c : letters) n = n * 26 + static_cast<uint64_t>(c - 'a' + 1);
  return n - 1;
}

bool IsSmallLetter(char c) {
  return c >= 'a' && c <= 'z';
}

}  // namespace

CitationKeys::Slot* CitationKeys::Find(std::string_view key, uint64_t hash) {
  const size_t mask = slots_.size() - 1;
  const auto high = static_cast<uint32_t>(hash >> 32);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.size == 0) return &slot;
    if (slot.hash == high && slot.size == key.size() &&
        std::string_view(text_).substr(slot.at, slot.size) == key)
      return &slot;
  }
}

void CitationKeys::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 256 : 2 * old.size(), Slot{});
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.size == 0) continue;
    size_t i = KeyHash(std::string_view(text_).substr(slot.at, slot.size)) & mask;
    while (slots_[i].size != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
}

CitationKeys::Slot& CitationKeys::Insert(std::string_view key, uint64_t hash) {
  // At most three quarters full: a key not held is found missing soon.
  if (4 * (used_ + 1) > 3 * slots_.size()) Grow();
  Slot* slot = Find(key, hash);
  if (slot->size == 0) {
    *slot = {text_.size(), static_cast<uint32_t>(key.size()), static_cast<uint32_t>(hash >> 32), 0,
             false};
    text_.append(key);
    ++used_;
  }
  return *slot;
}

// Whether `key` was given: as itself, or as a key asked for with the
// suffix it ends in, that key having given that many suffixes. Only
// suffixes some key may have reached are looked for.
bool CitationKeys::Taken(std::string_view key) {
  if (slots_.empty()) return false;
  // The suffixes that may be taken: a suffix of n letters is number
  // (26^n - 26) / 25 or more (0 for "a", 26 for "aa", 702 for "aaa"), and
  // none is taken from the largest count on.
  size_t letters = 0;
  for (uint64_t first = 0, power = 26;
       letters + 1 < key.size() && first < most_ && IsSmallLetter(key[key.size() - 1 - letters]);
       first += power, power *= 26)
    ++letters;
  // The key's hash and those of the keys it would be without them, in one
  // pass.
  const std::string_view shortest = key.substr(0, key.size() - letters);
  uint64_t state = FnvOn(kFnvStart, shortest);
  // Counts are of 32 bits: seven letters at most.
  std::array<uint64_t, 8> states{};  // by the letters left off
  states[letters] = state;
  for (size_t k = letters; k > 0; --k) {
    state = FnvOn(state, key.substr(key.size() - k, 1));
    states[k - 1] = state;
  }
  if (const Slot* slot = Find(key, Mixed(states[0])); slot->size != 0 && slot->self) return true;
  for (size_t k = 1; k <= letters; ++k) {
    const std::string_view base = key.substr(0, key.size() - k);
    if (const Slot* slot = Find(base, Mixed(states[k]));
        slot->size != 0 && SuffixNumber(key.substr(key.size() - k)) < slot->count)
      return true;
  }
  return false;
}

std::string_view CitationKeys::Next(std::string_view family, std::string_view year,
                                    std::string_view title, bool raw_title) {
  Asked(family, year, title, raw_title);
  return Unique();
}

std::string_view CitationKeys::Given(std::string_view asked) {
  key_.assign(asked);
  return Unique();
}

std::string_view CitationKeys::Asked(std::string_view family, std::string_view year,
                                     std::string_view title, bool raw_title) {
  std::string& key = key_;
  key.clear();
  words_.clear();
  AppendFolded(words_, family);
  for (const char c : words_)
    if (c != ' ') key += c;
  if (key.empty()) key = "anon";
  for (const char c : year)
    if (IsDigit(c)) key += c;
  // Only the first words count: the title is folded a piece at a time until
  // three words stand (the first two whole), each piece ending before a
  // letter's first byte so that no letter is cut. Record bytes are exported
  // a piece at a time first.
  words_.clear();
  size_t count = 0;
  ExportTextState state;
  for (size_t at = 0; at < title.size() && count < 3;) {
    size_t end = std::min(title.size(), at + 256);
    if (raw_title) {
      char shown[3 * 256 + 1];
      AppendFolded(
          words_, std::string_view(shown, PutExportText(title.substr(at, end - at), shown, state)));
    } else {
      while (end < title.size() && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) ++end;
      AppendFolded(words_, title.substr(at, end - at));
    }
    at = end;
    count = 0;
    WordsOf words(words_);
    for (std::string_view w; count < 3 && words.Next(w);) ++count;
  }
  WordsOf words(words_);
  std::string_view word, first;
  if (words.Next(first)) {
    word = first;
    if (first == "a" || first == "an" || first == "the") {
      if (std::string_view second; words.Next(second)) word = second;
    }
  }
  key.append(word);
  // Folded text may keep letters of other scripts: only ASCII goes in a key.
  std::erase_if(key, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (key.empty()) key = "anon";
  return key;
}

std::string_view CitationKeys::Unique() {
  std::string& key = key_;
  if (!Taken(key)) {
    Insert(key, KeyHash(key)).self = true;
    return key;
  }
  // The suffixes in turn from the first not tried before: a suffix found
  // taken stays taken, so many records alike cost one look each. Looking
  // changes no slot, so the key's stays where it is.
  Slot& slot = Insert(key, KeyHash(key));
  const size_t size = key.size();
  for (uint64_t next = slot.count;; ++next) {
    key.resize(size);
    AppendSuffix(key, next);
    if (!Taken(key)) {
      slot.count = static_cast<uint32_t>(next + 1);
      most_ = std::max<uint64_t>(most_, slot.count);
      return key;
    }
  }
}

}  // namespace tnvx
