#include "records/reference_engine.h"

#include <algorithm>
#include <array>

#include "files/cp437.h"

namespace tnvx {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsCapitalLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

std::string_view Trim(std::string_view s, std::string_view chars = " ") {
  const size_t first = s.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

std::vector<std::string_view> SplitAt(std::string_view s, char c) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == c) {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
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

// "JA" or "J.A." as "J. A.".
std::string SpelledInitials(std::string_view w) {
  std::string out;
  for (const char c : w) {
    if (!IsCapitalLetter(c)) continue;
    if (!out.empty()) out += ' ';
    out += c;
    out += '.';
  }
  return out;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  for (std::string_view w : SplitAt(s, ' '))
    if (!w.empty()) words.push_back(w);
  return words;
}

std::string Joined(std::span<const std::string_view> words) {
  std::string out;
  for (const std::string_view w : words) {
    if (!out.empty()) out += ' ';
    out.append(w);
  }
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
bool VolumeIssue(std::string_view s, std::string& volume, std::string& issue) {
  const size_t open = s.find('(');
  if (open == 0 || open == std::string_view::npos || s.back() != ')') return false;
  const std::string_view v = s.substr(0, open);
  const std::string_view i = s.substr(open + 1, s.size() - open - 2);
  if (!std::all_of(v.begin(), v.end(), IsDigit) || i.empty() || i.size() > 12) return false;
  volume = std::string(v);
  issue = std::string(i);
  return true;
}

// Medline's "J Pap Conserv. 1991 Mar;12(3):141-59".
bool SplitMedline(std::string_view text, Citation& c) {
  const size_t semicolon = text.rfind(';');
  if (semicolon == std::string_view::npos) return false;
  const std::string_view head = Trim(text.substr(0, semicolon));
  const std::string_view tail = Trim(text.substr(semicolon + 1));
  const size_t colon = tail.find(':');
  const std::string_view vi = colon == std::string_view::npos ? tail : tail.substr(0, colon);
  Citation found;
  if (!VolumeIssue(vi, found.volume, found.issue)) {
    if (vi.empty() || !std::all_of(vi.begin(), vi.end(), IsDigit)) return false;
    found.volume = std::string(vi);
  }
  if (colon != std::string_view::npos) found.pages = std::string(Trim(tail.substr(colon + 1)));
  found.year = YearIn(head);
  if (found.year.empty()) return false;
  found.container = std::string(Trim(head.substr(0, head.find(found.year)), " .,"));
  if (found.container.empty()) return false;
  c = found;
  return true;
}

void Note(ExportItem& item, const TaggedField& field) {
  std::string text(field.tag);
  if (!text.empty()) text += "- ";
  text.append(field.value);
  std::string value = ExportText(text);
  if (!value.empty()) item.notes.push_back(std::move(value));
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

ItemField* Find(ExportItem& item, std::string_view name) {
  for (ItemField& f : item.fields)
    if (f.name == name) return &f;
  return nullptr;
}

// The parts of a split citation, where the record has no field of their own.
void AddCitationParts(ExportItem& item, ExportFormat format) {
  const auto container =
      std::find_if(item.fields.begin(), item.fields.end(),
                   [](const ItemField& f) { return f.holds == Holds::kContainer; });
  if (container == item.fields.end() || container->values.empty()) return;
  Citation c = SplitCitation(container->values[0]);
  if (c.container.empty()) return;
  container->values[0] = c.container;
  const bool bibtex = format == ExportFormat::kBibtex;
  const struct {
    std::string_view name;
    Holds holds;
    std::string* value;
  } parts[] = {{"volume", Holds::kText, &c.volume},
               {bibtex ? "number" : "issue", Holds::kText, &c.issue},
               {bibtex ? "pages" : "page", Holds::kPages, &c.pages},
               {bibtex ? "year" : "issued", Holds::kYear, &c.year}};
  size_t at = static_cast<size_t>(container - item.fields.begin()) + 1;
  for (const auto& part : parts) {
    if (part.value->empty() || Find(item, part.name) != nullptr) continue;
    item.fields.insert(item.fields.begin() + static_cast<ptrdiff_t>(at++),
                       ItemField{std::string(part.name), part.holds, {*part.value}, {}});
  }
}

}  // namespace

PersonName SplitName(std::string_view text) {
  PersonName name;
  std::string_view s = Trim(text, " ,");
  if (s.empty()) return name;
  std::string lower;
  AppendFolded(lower, s);
  if (Trim(lower) == "et al") return name;
  if (const size_t comma = s.find(','); comma != std::string_view::npos) {
    name.family = std::string(Trim(s.substr(0, comma)));
    name.given = std::string(Trim(s.substr(comma + 1), " ,"));
    if (name.family.empty()) {
      name.family.clear();
      name.literal = std::string(s);
    }
    return name;
  }
  const std::vector<std::string_view> words = Words(s);
  if (words.size() == 1) {
    name.family = std::string(words[0]);
    return name;
  }
  // "Smith JA": the family first, then initials without dots.
  if (IsInitials(words.back()) && words.back().find('.') == std::string_view::npos) {
    name.family = Joined(std::span(words).first(words.size() - 1));
    name.given = SpelledInitials(words.back());
    return name;
  }
  // "J. A. Smith": initials with dots, then the family.
  size_t initials = 0;
  while (initials + 1 < words.size() && IsInitials(words[initials]) &&
         words[initials].find('.') != std::string_view::npos)
    ++initials;
  if (initials > 0) {
    name.given = Joined(std::span(words).first(initials));
    name.family = Joined(std::span(words).subspan(initials));
    return name;
  }
  name.literal = std::string(s);
  return name;
}

bool IsEmpty(const PersonName& name) {
  return name.family.empty() && name.given.empty() && name.literal.empty();
}

Citation SplitCitation(std::string_view text) {
  Citation c;
  const std::string_view whole = Trim(text, " .");
  if (SplitMedline(whole, c)) return c;
  std::vector<std::string_view> parts = SplitAt(whole, ',');
  size_t kept = parts.size();
  while (kept > 1) {
    std::string_view part = Trim(parts[kept - 1]);
    // "(1991)" or "(Mar 1991)" in a part gives the year.
    if (const size_t open = part.find('('); open != std::string_view::npos && part.back() == ')') {
      const std::string year = YearIn(part.substr(open));
      if (year.empty() || !c.year.empty()) break;
      c.year = year;
      part = Trim(part.substr(0, open));
    }
    if (part.empty()) {
      // Only the year was there.
    } else if (const std::string_view pages = LabelledValue(part, {"pp.", "pp", "p.", "pages"});
               !pages.empty() && c.pages.empty()) {
      c.pages = std::string(pages);
    } else if (const std::string_view volume = LabelledValue(part, {"vol.", "vol", "v.", "volume"});
               !volume.empty() && c.volume.empty()) {
      if (!VolumeIssue(volume, c.volume, c.issue)) c.volume = std::string(volume);
    } else if (const std::string_view issue =
                   LabelledValue(part, {"no.", "no", "nr.", "n.", "issue", "iss."});
               !issue.empty() && c.issue.empty()) {
      c.issue = std::string(issue);
    } else if (IsYear(part) && c.year.empty()) {
      c.year = std::string(part);
    } else {
      break;
    }
    --kept;
  }
  if (kept == parts.size()) {
    c = {};
    c.container = std::string(whole);
    return c;
  }
  std::string container;
  for (size_t i = 0; i < kept; ++i) {
    if (i > 0) container += ',';
    container.append(parts[i]);
  }
  c.container = std::string(Trim(container));
  return c;
}

std::string YearIn(std::string_view text) {
  for (size_t i = 0; i + 4 <= text.size(); ++i) {
    if (!IsDigit(text[i]) || (i > 0 && IsDigit(text[i - 1]))) continue;
    size_t end = i;
    while (end < text.size() && IsDigit(text[end])) ++end;
    if (end - i == 4 && IsYear(text.substr(i, 4))) return std::string(text.substr(i, 4));
    i = end;
  }
  return {};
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

ExportItem BuildItem(const TaggedRecord& record, const FieldTable& table, ExportFormat format) {
  ExportItem item;
  std::string_view ris_type;
  for (const TaggedField& field : record.fields) {
    if (field.tag.empty()) {
      Note(item, field);
      continue;
    }
    const std::string text = ExportText(field.value);
    if (text.empty()) continue;
    if (field.tag == table.type_tag) {
      const std::string_view known = ris_type.empty() ? table.TypeOf(field.value) : "";
      if (known.empty()) {
        Note(item, field);
      } else {
        ris_type = known;
      }
      continue;
    }
    const auto rule = table.fields.find(field.tag);
    const std::string& name = rule == table.fields.end()        ? std::string()
                              : format == ExportFormat::kBibtex ? rule->second.bibtex
                                                                : rule->second.csl;
    if (name.empty()) {
      Note(item, field);
      continue;
    }
    const Holds holds = HoldsOf(format, name);
    ItemField* into = Find(item, name);
    const bool fresh = into == nullptr;
    if (fresh) into = &item.fields.emplace_back(ItemField{name, holds, {}, {}});
    switch (holds) {
      case Holds::kNames:
        // Names are split at ";" whether or not the table says "each".
        for (const std::string_view piece : SplitValues(field.value)) {
          PersonName person = SplitName(ExportText(piece));
          if (!IsEmpty(person)) into->names.push_back(std::move(person));
        }
        break;
      case Holds::kList:
        for (const std::string_view piece : rule->second.each
                                                ? SplitValues(field.value)
                                                : std::vector<std::string_view>{field.value}) {
          std::string value = ExportText(piece);
          if (!value.empty()) into->values.push_back(std::move(value));
        }
        break;
      case Holds::kYear: {
        std::string year = YearIn(text);
        if (year.empty() || !into->values.empty()) {
          Note(item, field);
        } else {
          into->values.push_back(std::move(year));
        }
        break;
      }
      default:
        if (rule->second.each && holds == Holds::kText) {
          for (const std::string_view piece : SplitValues(field.value)) {
            std::string value = ExportText(piece);
            if (!value.empty()) into->values.push_back(std::move(value));
          }
        } else if (!into->values.empty()) {
          // One value for a field of one.
          Note(item, field);
        } else {
          into->values.push_back(text);
        }
        break;
    }
    if (fresh && into->values.empty() && into->names.empty()) item.fields.pop_back();
  }
  AddCitationParts(item, format);
  item.kind = table.KindOf(ris_type.empty() ? kRisDefaultType : ris_type);
  // The first author, or the first person of any role when none is.
  const ItemField* persons = Find(item, "author");
  for (const ItemField& f : item.fields) {
    if (persons == nullptr && f.holds == Holds::kNames) persons = &f;
    if (f.holds == Holds::kYear && item.year.empty()) item.year = f.values[0];
    if (f.holds == Holds::kTitle && item.title.empty()) item.title = f.values[0];
  }
  if (persons != nullptr && persons->holds == Holds::kNames) {
    const PersonName& first = persons->names[0];
    item.first_family = first.family.empty() ? first.literal : first.family;
  }
  return item;
}

std::string CitationKeys::Next(std::string_view family, std::string_view year,
                               std::string_view title) {
  std::string key;
  for (const char c : Folded(family))
    if (c != ' ') key += c;
  if (key.empty()) key = "anon";
  for (const char c : year)
    if (IsDigit(c)) key += c;
  const std::string words = Folded(title);
  const std::vector<std::string_view> all = Words(words);
  size_t first = 0;
  if (all.size() > 1 && (all[0] == "a" || all[0] == "an" || all[0] == "the")) first = 1;
  if (first < all.size()) key.append(all[first]);
  // Folded text may keep letters of other scripts: only ASCII goes in a key.
  std::erase_if(key, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (key.empty()) key = "anon";
  if (used_.insert(key).second) return key;
  for (uint64_t n = 0;; ++n) {
    std::string suffix;
    for (uint64_t k = n;; k = k / 26 - 1) {
      suffix.insert(suffix.begin(), static_cast<char>('a' + k % 26));
      if (k < 26) break;
    }
    if (used_.insert(key + suffix).second) return key + suffix;
  }
}

}  // namespace tnvx
