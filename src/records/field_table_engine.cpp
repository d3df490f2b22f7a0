/*
 * Reads the field table of the exports from text, answers lookups in it, and turns code page 437
 * record bytes into clean UTF-8. ParseFieldTable hands each line to ParseTableLine, which sorts it
 * into a type line, a kind line or a tag line and checks its names against the word lists here
 * before the table takes it. TypeOf and KindOf then lead from a document-type value to a RIS type
 * and on to the BibTeX and CSL types. All text conversion goes through PutExportText, whose
 * ExportTextState carries a pending blank from one piece of a value to the next. Table values and
 * record values pass through the same conversion, so they can be compared with each other.
 */
#include "records/field_table_engine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/cp437.h"
#include "files/text.h"
#include "records/reformat_engine.h"

namespace tnvx {
namespace {

constexpr std::string_view kEach = "each";
constexpr std::string_view kTypeWord = "type";
constexpr std::string_view kKindWord = "kind";
constexpr std::string_view kTypeTag = "TY";
constexpr std::string_view kEndTag = "ER";
constexpr std::string_view kBibtexKey = "bibtex=";
constexpr std::string_view kCslKey = "csl=";

// CSL 1.0.2: the variables, by what they hold, and the item types.
constexpr std::array<std::string_view, 26> kCslNames = {"author",
                                                        "chair",
                                                        "collection-editor",
                                                        "compiler",
                                                        "composer",
                                                        "container-author",
                                                        "contributor",
                                                        "curator",
                                                        "director",
                                                        "editor",
                                                        "editorial-director",
                                                        "executive-producer",
                                                        "guest",
                                                        "host",
                                                        "interviewer",
                                                        "illustrator",
                                                        "narrator",
                                                        "organizer",
                                                        "original-author",
                                                        "performer",
                                                        "producer",
                                                        "recipient",
                                                        "reviewed-author",
                                                        "script-writer",
                                                        "series-creator",
                                                        "translator"};
// Kept apart from the names and the texts because IsCslDateVariable asks this list alone;
// IsCslVariable takes a word found in any of the three lists.
constexpr std::array<std::string_view, 6> kCslDates = {"accessed", "available-date", "event-date",
                                                       "issued",   "original-date",  "submitted"};
constexpr std::array<std::string_view, 63> kCslTexts = {"abstract",
                                                        "annote",
                                                        "archive",
                                                        "archive_collection",
                                                        "archive_location",
                                                        "archive-place",
                                                        "authority",
                                                        "call-number",
                                                        "chapter-number",
                                                        "citation-key",
                                                        "citation-label",
                                                        "collection-number",
                                                        "collection-title",
                                                        "container-title",
                                                        "container-title-short",
                                                        "dimensions",
                                                        "division",
                                                        "DOI",
                                                        "edition",
                                                        "event",
                                                        "event-title",
                                                        "event-place",
                                                        "genre",
                                                        "ISBN",
                                                        "ISSN",
                                                        "issue",
                                                        "jurisdiction",
                                                        "keyword",
                                                        "language",
                                                        "license",
                                                        "locator",
                                                        "medium",
                                                        "note",
                                                        "number",
                                                        "number-of-pages",
                                                        "number-of-volumes",
                                                        "original-publisher",
                                                        "original-publisher-place",
                                                        "original-title",
                                                        "page",
                                                        "page-first",
                                                        "part-number",
                                                        "part-title",
                                                        "PMCID",
                                                        "PMID",
                                                        "printing-number",
                                                        "publisher",
                                                        "publisher-place",
                                                        "references",
                                                        "reviewed-genre",
                                                        "reviewed-title",
                                                        "scale",
                                                        "section",
                                                        "source",
                                                        "status",
                                                        "supplement-number",
                                                        "title",
                                                        "title-short",
                                                        "URL",
                                                        "version",
                                                        "volume",
                                                        "volume-title",
                                                        "year-suffix"};
// Item types are checked against this list only on kind lines; tag lines take variables instead.
constexpr std::array<std::string_view, 45> kCslTypes = {"article",
                                                        "article-journal",
                                                        "article-magazine",
                                                        "article-newspaper",
                                                        "bill",
                                                        "book",
                                                        "broadcast",
                                                        "chapter",
                                                        "classic",
                                                        "collection",
                                                        "dataset",
                                                        "document",
                                                        "entry",
                                                        "entry-dictionary",
                                                        "entry-encyclopedia",
                                                        "event",
                                                        "figure",
                                                        "graphic",
                                                        "hearing",
                                                        "interview",
                                                        "legal_case",
                                                        "legislation",
                                                        "manuscript",
                                                        "map",
                                                        "motion_picture",
                                                        "musical_score",
                                                        "pamphlet",
                                                        "paper-conference",
                                                        "patent",
                                                        "performance",
                                                        "periodical",
                                                        "personal_communication",
                                                        "post",
                                                        "post-weblog",
                                                        "regulation",
                                                        "report",
                                                        "review",
                                                        "review-book",
                                                        "software",
                                                        "song",
                                                        "speech",
                                                        "standard",
                                                        "thesis",
                                                        "treaty",
                                                        "webpage"};

// A linear search by exact bytes: case counts, so "DOI" is found and "doi" is not. Few words are
// looked up per table line, and the lists need no order.
template <size_t N>
bool OneOf(const std::array<std::string_view, N>& words, std::string_view w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

// The letter tests compare ranges directly, so they don't depend on the locale, and bytes above
// 127 fail them whether char is signed or not.
bool IsCapital(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsSmall(char c) {
  return c >= 'a' && c <= 'z';
}

// The words of a table line, split at blanks and TABs.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of the line leave `start` at the end with nothing after it; without this
    // test they would add an empty word. So no word is ever empty, and callers may look at its
    // first character.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool IsServiceTag(std::string_view w) {
  return w.size() == 2 && IsCapital(w[0]) && IsCapital(w[1]);
}
// Unlike a service tag, a RIS tag may have a digit in second place: "A2" passes here and fails
// IsServiceTag.
bool IsRisTag(std::string_view w) {
  return w.size() == 2 && IsCapital(w[0]) && (IsCapital(w[1]) || IsDigit(w[1]));
}
bool IsRisType(std::string_view w) {
  if (w.size() < 2 || w.size() > 6) return false;
  for (char c : w)
    if (!IsCapital(c) && !IsDigit(c)) return false;
  return true;
}
// A BibTeX field or entry type as the readers take it: a small letter, then
// small letters, digits, "-" or "_".
bool IsBibtexName(std::string_view w) {
  if (w.empty() || !IsSmall(w[0])) return false;
  for (char c : w)
    if (!IsSmall(c) && !IsDigit(c) && c != '-' && c != '_') return false;
  return true;
}
// Tells whether a tag line may name this variable after "csl=", whatever kind of value the
// variable holds.
bool IsCslVariable(std::string_view w) {
  return OneOf(kCslNames, w) || OneOf(kCslDates, w) || OneOf(kCslTexts, w);
}

// The text after the first `n` words of a line.
std::string_view AfterWords(std::string_view line, std::span<const std::string_view> words,
                            size_t n) {
  const std::string_view& last = words[n - 1];
  return line.substr(static_cast<size_t>(last.data() + last.size() - line.data()));
}

std::string Quoted(std::string_view w) {
  return "\"" + std::string(w) + "\"";
}

// "bibtex=..." and "csl=..." words into `bibtex` and `csl`; false with `what`.
bool ReadFormatNames(std::span<const std::string_view> words, bool types, std::string& bibtex,
                     std::string& csl, std::string& what) {
  for (const std::string_view w : words) {
    // A second "bibtex=" word finds `bibtex` filled, matches neither branch and ends in the last
    // one, whose message says that each may be given once. A bare "bibtex=" is refused by
    // IsBibtexName, so a name that was accepted is never empty.
    if (w.starts_with(kBibtexKey) && bibtex.empty()) {
      bibtex = std::string(w.substr(kBibtexKey.size()));
      if (!IsBibtexName(bibtex)) {
        what = Quoted(bibtex) + " is not a BibTeX " + (types ? "entry type" : "field") +
               " (small letters, as " + (types ? "article" : "title") + ")";
        return false;
      }
    } else if (w.starts_with(kCslKey) && csl.empty()) {
      csl = std::string(w.substr(kCslKey.size()));
      if (types ? !OneOf(kCslTypes, csl) : !IsCslVariable(csl)) {
        what = Quoted(csl) + " is not a CSL " +
               (types ? "type (as article-journal)" : "variable (as container-title)");
        return false;
      }
    } else {
      what = Quoted(w) + " is not " + (types ? "" : "\"each\", ") +
             "bibtex=NAME or csl=NAME (each once)";
      return false;
    }
  }
  return true;
}

bool ParseTypeLine(std::string_view line, std::span<const std::string_view> words,
                   FieldTable& table, std::string& what) {
  if (words.size() < 3) {
    what = "a type line holds \"type\", a RIS type and the service's words for it";
    return false;
  }
  if (!IsRisType(words[1])) {
    what = Quoted(words[1]) + " is not a RIS type (2 to 6 capitals, as JOUR)";
    return false;
  }
  // The value is the rest of the line rather than a single word, so it may hold blanks, and a "#"
  // in it belongs to it. ExportText drops the blanks around it and makes each run of blanks within
  // it one, so "type JOUR Journal   Article" stores "Journal Article".
  const std::string value = ExportText(AfterWords(line, words, 2));
  for (const FieldTable::Type& t : table.types) {
    // Compared without case, as TypeOf does, so that a value can't have two types of which only
    // the first would ever be found.
    if (EqualsNoCase(t.value, value)) {
      what = Quoted(value) + " has a type already";
      return false;
    }
  }
  table.types.push_back({value, std::string(words[1])});
  return true;
}

// The words come with any closing comment already cut off, so "kind JOUR # later" has two words
// and is refused. A line that passes names at least one of the two types; the other stays empty,
// and KindOf puts its default there.
bool ParseKindLine(std::span<const std::string_view> words, FieldTable& table, std::string& what) {
  if (words.size() < 3) {
    what = "a kind line holds \"kind\", a RIS type, and bibtex=TYPE, csl=TYPE or both";
    return false;
  }
  if (!IsRisType(words[1])) {
    what = Quoted(words[1]) + " is not a RIS type (2 to 6 capitals, as JOUR)";
    return false;
  }
  if (table.kinds.contains(words[1])) {
    what = "the RIS type " + std::string(words[1]) + " has a kind line already";
    return false;
  }
  KindNames names;
  if (!ReadFormatNames(words.subspan(2), true, names.bibtex, names.csl, what)) return false;
  table.kinds.emplace(std::string(words[1]), names);
  return true;
}

// Takes one line into `table`, or returns false with the reason in `what`. A refused line adds
// nothing to the table, since each branch makes its checks before it stores anything.
bool ParseTableLine(std::string_view line, FieldTable& table, std::string& what) {
  std::vector<std::string_view> words = Words(line);
  // Empty lines and comment lines count as read. The test for no words must come first, as
  // `words[0]` exists only after it.
  if (words.empty() || words[0].starts_with('#')) return true;
  // Type lines leave before the comment is cut, because their value may itself hold a word
  // beginning with "#".
  if (words[0] == kTypeWord) return ParseTypeLine(line, words, table, what);
  // Tag and kind lines may end in a comment.
  for (size_t i = 1; i < words.size(); ++i) {
    // Only a "#" that begins a word starts a comment; one inside a word stays part of that word
    // and is judged with it.
    if (words[i].starts_with('#')) {
      words.resize(i);
      break;
    }
  }
  if (words[0] == kKindWord) return ParseKindLine(words, table, what);
  if (!IsServiceTag(words[0])) {
    what = Quoted(words[0]) + " is not a tag of two capital letters, nor \"type\" or \"kind\"";
    return false;
  }
  if (words.size() < 2 || !IsRisTag(words[1])) {
    what = "the tag " + std::string(words[0]) + " needs the RIS tag it becomes (as TI or A2)";
    return false;
  }
  // For "AU AU each bibtex=author csl=author" the rule becomes the RIS tag AU, `each` true, and
  // "author" for both other formats. With nothing after the RIS tag both names stay empty.
  FieldRule rule{std::string(words[1]), false, {}, {}};
  std::span<const std::string_view> rest(words.begin() + 2, words.end());
  // The word "each" is taken only directly after the RIS tag. Anywhere later it reaches
  // ReadFormatNames, which refuses it.
  if (!rest.empty() && rest[0] == kEach) {
    rule.each = true;
    rest = rest.subspan(1);
  }
  if (!ReadFormatNames(rest, false, rule.bibtex, rule.csl, what)) return false;
  if (words[1] == kEndTag) {
    what = "ER ends a record; no field becomes it";
    return false;
  }
  // The type tag is not kept in `fields`, so it has to be asked about separately. While no type
  // tag is set the comparison is with an empty string, which no word equals.
  if (table.fields.contains(words[0]) || table.type_tag == words[0]) {
    what = "the tag " + std::string(words[0]) + " is mapped twice";
    return false;
  }
  // A line that maps to TY fills `type_tag` and makes no field rule, so a lookup in `fields`
  // doesn't find the document-type tag. A table has at most one such tag.
  if (words[1] == kTypeTag) {
    if (rule.each || !rule.bibtex.empty() || !rule.csl.empty()) {
      what = "the document-type tag has one value and its own kind lines: nothing after TY";
      return false;
    }
    if (!table.type_tag.empty()) {
      what = "the document type is named by " + table.type_tag + " already";
      return false;
    }
    table.type_tag = std::string(words[0]);
    return true;
  }
  table.fields.emplace(std::string(words[0]), std::move(rule));
  return true;
}

// A byte that shows as a blank in an exported value.
bool IsBlank(unsigned char c) {
  return c <= ' ' || c == 255;
}

}  // namespace

// The pieces of the value are tried in their order, each against the whole list, so the first
// piece with a type decides even if a later piece stands higher in the table. The result is a view
// into the table, valid while the table lives unchanged, and empty when no piece has a type.
std::string_view FieldTable::TypeOf(std::string_view value) const {
  for (std::string_view piece : SplitValues(value)) {
    // The stored words went through ExportText too, so doubled blanks or blanks around a piece
    // don't keep it from matching.
    const std::string shown = ExportText(piece);
    for (const Type& t : types)
      if (EqualsNoCase(t.value, shown)) return t.ris_type;
  }
  return {};
}

// Each name is replaced on its own: with "kind JOUR bibtex=article" the result for JOUR is
// "article" and "document". A RIS type without a kind line gets both defaults, so neither name is
// ever empty.
KindNames FieldTable::KindOf(std::string_view ris_type) const {
  KindNames names{"misc", "document"};
  if (const auto it = kinds.find(ris_type); it != kinds.end()) {
    if (!it->second.bibtex.empty()) names.bibtex = it->second.bibtex;
    if (!it->second.csl.empty()) names.csl = it->second.csl;
  }
  return names;
}

// Stops at the first refused line. The table then still holds the lines before it, so a caller
// must not take it for a whole table after false. `error` is set only on failure.
bool ParseFieldTable(std::string_view text, FieldTable& table, FieldTableError& error) {
  table = {};
  MemoryLineSource lines(text);
  std::string_view line;
  int number = 0;
  while (lines.Next(line)) {
    // Counted before parsing and for every line, comments and empty ones included, so the number
    // in an error is the line's place in the text, from 1.
    ++number;
    std::string what;
    if (!ParseTableLine(line, table, what)) {
      error = {number, what};
      return false;
    }
  }
  return true;
}

bool IsCslNameVariable(std::string_view variable) {
  return OneOf(kCslNames, variable);
}
bool IsCslDateVariable(std::string_view variable) {
  return OneOf(kCslDates, variable);
}

namespace {

// A byte that goes over as it is: printable ASCII but the blank.
bool IsPlain(unsigned char c) {
  return c > ' ' && c < 127;
}

// Writes `cp` (below 0x10000, as every PC character is) as UTF-8.
size_t PutUtf8(char* dst, char32_t cp) {
  if (cp < 0x80) {
    dst[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    dst[0] = static_cast<char>(0xC0 | (cp >> 6));
    dst[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  dst[0] = static_cast<char>(0xE0 | (cp >> 12));
  dst[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  dst[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

#if defined(__SSE2__)
// The first of the 16 places from `p` where a run stops (16 when none); the
// first `skip` places are not asked about. Reads p .. p + 16.
inline size_t RunStop16(const char* p, unsigned skip = 0) {
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i del = _mm_set1_epi8(127);
  // Signed compares: bytes above 127 are negative, so neither plain nor blank.
  const auto plain = [&](__m128i v) {
    return _mm_and_si128(_mm_cmpgt_epi8(v, blank), _mm_cmplt_epi8(v, del));
  };
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  // A place is good if it holds a plain byte, or a blank whose next byte is plain; `w` is the same
  // window one byte on and gives that next byte. In "a  b" the first blank is followed by another,
  // so the run stops at place 1.
  const __m128i ok = _mm_or_si128(plain(v), _mm_and_si128(_mm_cmpeq_epi8(v, blank), plain(w)));
  // Shifting right and back left clears the lowest `skip` bits, so `skip` must be below 32;
  // PlainRunEnd passes at most 15.
  const unsigned stops = (~static_cast<unsigned>(_mm_movemask_epi8(ok)) & 0xFFFFu) >> skip << skip;
  // The zero case is answered apart because __builtin_ctz is undefined for 0.
  return stops == 0 ? 16 : static_cast<size_t>(__builtin_ctz(stops));
}
#endif

// The end of the run from `i` that goes over as it is: plain bytes and
// single blanks each followed by a plain byte (so a run never ends in a
// blank); the run starts at a plain byte.
size_t PlainRunEnd(const char* p, size_t i, size_t n) {
#if defined(__SSE2__)
  if (n >= 17) {
    // A window judges 16 places but reads 17 bytes, hence 17 in the bound. When the loop ends, `i`
    // is at most n - 1 and every place before it is known to be good.
    for (; i + 17 <= n; i += 16) {
      if (const size_t stop = RunStop16(p + i); stop < 16) return i + stop;
    }
    // The last 17 bytes tell of all places but the last; the places of the
    // window before `i` are not asked about.
    if (i < n - 1) {
      // For n = 40 and i = 0 the loop takes the windows at 0 and 16 and leaves i = 32. The last
      // window starts at 23 and skips 9 places, so 32 to 38 are asked about and only byte 39 is
      // left. A window without a stop gives n - 1, which is why only a smaller result is returned.
      const size_t stop = n - 17 + RunStop16(p + n - 17, static_cast<unsigned>(i - (n - 17)));
      if (stop < n - 1) return stop;
    }
    // The last byte has no next one to look at, so a blank there ends the run before it.
    // PutExportText then keeps it as pending, since the next piece may go on with text.
    return IsPlain(static_cast<unsigned char>(p[n - 1])) ? n : n - 1;
  }
#endif
  // The same rule a byte at a time, for short input and for builds without SSE2; both ways must
  // give the same end.
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (IsPlain(c)) continue;
    if (c == ' ' && i + 1 < n && IsPlain(static_cast<unsigned char>(p[i + 1]))) continue;
    break;
  }
  return i;
}

}  // namespace

// Writes `bytes` to `dst` and returns the count written. `dst` needs 3 * n + 1 bytes and must not
// overlap the input: a byte gives at most three, and one more may be a blank pending from the
// piece before. " a \t b " gives "a b". The pieces of one value must share one `state` and come in
// order; a new value needs a fresh one.
size_t PutExportText(std::string_view bytes, char* dst, ExportTextState& state) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t out = 0;
  size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (IsBlank(c)) {
      // A blank is only noted here, and written once something follows it. So a run of blanks
      // gives one, and those at the end give none. Before the first shown byte `started` is false,
      // which drops the leading ones.
      state.blank = state.started;
      ++i;
      continue;
    }
    if (state.blank) {
      dst[out++] = ' ';
      state.blank = false;
    }
    state.started = true;
    if (IsPlain(c)) {
      // The byte at `i` is plain, so the run holds at least that byte and the loop always moves
      // on. Copying whole runs spares ordinary text the byte-by-byte path.
      const size_t end = PlainRunEnd(p, i, n);
      std::memcpy(dst + out, p + i, end - i);
      out += end - i;
      i = end;
    } else {
      out += PutUtf8(dst + out, Cp437ToUnicode(c));
      ++i;
    }
  }
  return out;
}

std::string ExportText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  constexpr size_t kPiece = 4096;
  // Room for the worst case of one piece, 3 * 4096 + 1 = 12289 bytes, so PutExportText can't write
  // past it.
  char put[3 * kPiece + 1];
  // Lives across the pieces, so blanks that span a boundary still come out as one, and a blank at
  // the end of one piece isn't lost.
  ExportTextState state;
  for (size_t at = 0; at < bytes.size(); at += kPiece)
    out.append(put, PutExportText(bytes.substr(at, kPiece), put, state));
  return out;
}

// Starts with a fresh state, so leading blanks of `bytes` are dropped even when `out` already
// holds text. `bytes` must not view `out` itself, as growing the string may move its characters.
void AppendExportText(std::string& out, std::string_view bytes) {
  constexpr size_t kPiece = 4096;
  ExportTextState state;
  for (size_t at = 0; at < bytes.size(); at += kPiece) {
    const std::string_view piece = bytes.substr(at, kPiece);
    const size_t size = out.size();
    // Grows by the most this piece can need, then the next line cuts back to what was written.
    // Working in pieces keeps this spare room to 12289 bytes however long the value is.
    out.resize(size + 3 * piece.size() + 1);
    out.resize(size + PutExportText(piece, out.data() + size, state));
  }
}

// Agrees with PutExportText without converting anything: a byte that isn't blank always writes
// something, and blanks alone write nothing. It stops at the first such byte.
bool HasExportText(std::string_view bytes) {
  for (const char c : bytes)
    if (!IsBlank(static_cast<unsigned char>(c))) return true;
  return false;
}

void AppendExportText(BufferedSink& out, std::string_view bytes) {
  // A piece at a time: the room asked for stays small.
  constexpr size_t kPiece = 16 * 1024;
  ExportTextState state;
  while (!bytes.empty()) {
    const std::string_view piece = bytes.substr(0, kPiece);
    const size_t room = 3 * piece.size() + 1;
    // Asks for the worst-case room, converts straight into it and gives back what was not used, so
    // the value needs no buffer of its own.
    out.Shrink(room - PutExportText(piece, out.Extend(room), state));
    bytes.remove_prefix(piece.size());
    // Due is asked only between pieces; after the last one the bytes stay with the sink. Stopping
    // here leaves the value cut short, so the caller has to learn of the failure from the sink.
    if (!bytes.empty() && !out.Due()) return;  // the failure is the output's to tell
  }
}

// Returns the first ";", "/" or zero byte in [p, end), or `end` if there is none. What a mark
// means is left to the caller.
const char* FindValueMark(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i nul = _mm_setzero_si128();
  // Runs only while 16 whole bytes remain, so nothing at or past `end` is read; the loop below
  // takes the last 15 or fewer.
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, semicolon), _mm_cmpeq_epi8(v, slash)),
                     _mm_cmpeq_epi8(v, nul)));
    // Bit k of `hits` stands for p[k], so the lowest set bit is the earliest mark, whichever of
    // the three it is.
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
#endif
  for (; p < end; ++p)
    if (*p == ';' || *p == '/' || *p == '\0') return p;
  return end;
}

// Collects what ForEachValue hands out, in that order. The pieces are kept as views, so the list
// must not outlive the bytes they point to.
std::vector<std::string_view> SplitValues(std::string_view value) {
  std::vector<std::string_view> pieces;
  ForEachValue(value, [&](std::string_view piece) { pieces.push_back(piece); });
  return pieces;
}

}  // namespace tnvx
