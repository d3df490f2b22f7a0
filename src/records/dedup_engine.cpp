/*
 * Finds bibliographic records that repeat earlier ones and copies the rest, renumbered, to an
 * output. ScanRecordKeys splits the input into records and feeds their lines to a KeyBuilder,
 * whose Finish reduces a record to a RecordKey of hashes. DuplicateFinder::Add looks that key up
 * in its hash indexes, lets Compare judge the candidates found and stores a Decision under the
 * record's position. WriteUniqueRecords then walks an input again by those decisions, so it has to
 * meet the records in the order in which they were added. Throughout, a hash of 0 means "not
 * known", and unknown values neither agree nor differ.
 */
#include "records/dedup_engine.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "files/cp437.h"
#include "files/text.h"
#include "records/reference_engine.h"
#include "records/reformat_engine.h"
#include "records/renumber_engine.h"

namespace tnvx {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// FNV-1a, then mixed; 0 stands for "none".
uint64_t Hash(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  // HashIndex picks a slot from the low bits alone, so the high bits are folded down into them
  // here.
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  // A real text that happens to hash to 0 becomes 1, or it would read as missing.
  return h == 0 ? 1 : h;
}

// Hash of the text with its blanks left out: Hash of the compact text,
// without making it.
uint64_t HashWithoutBlanks(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (const char c : s) {
    // A blank leaves h as it was, so "ab c" and "abc" come out alike. Constants and final mixing
    // have to stay the same as in Hash, or the two stop agreeing on compact text.
    const uint64_t next = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    h = c == ' ' ? h : next;  // a select, not a branch at every word's end
  }
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h == 0 ? 1 : h;
}

// True for an empty text as well, which is how the callers below turn "nothing there" into hash 0.
bool AllBlanks(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

// The words are views into `folded`, which must stay unchanged while they are in use. Clearing
// rather than replacing the vector lets a scratch one keep its memory from title to title.
void WordsInto(std::string_view folded, std::vector<std::string_view>& words) {
  words.clear();
  size_t i = 0;
  while (i < folded.size()) {
    while (i < folded.size() && folded[i] == ' ') ++i;
    const size_t start = i;
    while (i < folded.size() && folded[i] != ' ') ++i;
    if (i > start) words.push_back(folded.substr(start, i - start));
  }
}

// The same split into a new vector. The views point into the caller's text, so that text must be a
// named string that outlives them, not a temporary.
std::vector<std::string_view> WordsOf(std::string_view folded) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < folded.size()) {
    while (i < folded.size() && folded[i] == ' ') ++i;
    const size_t start = i;
    while (i < folded.size() && folded[i] != ' ') ++i;
    if (i > start) words.push_back(folded.substr(start, i - start));
  }
  return words;
}

// The text with its entities decoded: the text itself when it holds none,
// else the decoded text in `scratch`.
std::string_view Decoded(std::string_view text, std::string& scratch);

// The hash of the text folded (entities decoded) with its blanks gone, what
// two spellings of one text share; 0 for an empty one. Folded into
// `scratch`.
uint64_t CompactHash(std::string_view text, std::string& scratch, std::string& decoded) {
  // `text` must not lie in either buffer, and the two must be different strings: `scratch` is
  // emptied first, and the decoded text may sit in `decoded` while it is folded.
  scratch.clear();
  AppendFolded(scratch, Decoded(text, decoded));
  return AllBlanks(scratch) ? 0 : HashWithoutBlanks(scratch);
}

// Named entities of letters with a mark: the letter is what folding keeps.
constexpr std::array<std::string_view, 9> kMarkNames = {"acute", "grave", "circ",  "uml",  "tilde",
                                                        "ring",  "cedil", "slash", "caron"};
// An entity by the name between '&' and ';', and the UTF-8 text that replaces it.
struct NamedEntity {
  std::string_view name;
  std::string_view text;
};
constexpr std::array<NamedEntity, 20> kEntities = {{
    {"amp", "&"},         {"lt", "<"},         {"gt", ">"},         {"quot", "\""},
    {"apos", "'"},        {"nbsp", " "},       {"ndash", "\u2013"}, {"mdash", "\u2014"},
    {"hellip", "\u2026"}, {"lsquo", "\u2018"}, {"rsquo", "\u2019"}, {"ldquo", "\u201c"},
    {"rdquo", "\u201d"},  {"szlig", "\u00df"}, {"aelig", "\u00e6"}, {"AElig", "\u00c6"},
    {"oelig", "\u0153"},  {"OElig", "\u0152"}, {"eth", "\u00f0"},   {"thorn", "\u00fe"},
}};

// Takes the name without '&' and ';'. On false nothing has been added to `out`, so the caller can
// go on and copy the '&' as plain text.
bool DecodeEntity(std::string_view name, std::string& out) {
  if (name.size() >= 2 && name[0] == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    // Seven digits are enough for the highest code point in either base and cannot overflow 32
    // bits: seven hex digits fill 28. A bare "#x" has no digits and is refused.
    if (digits.empty() || digits.size() > 7) return false;
    char32_t cp = 0;
    for (const char c : digits) {
      int v = -1;
      if (IsDigit(c)) v = c - '0';
      if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
      if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
      // One wrong digit refuses the whole entity. Hex letters count only after "#x", so "&#1F;"
      // stays as written.
      if (v < 0) return false;
      cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
    }
    // Surrogates and values past U+10FFFF have no valid UTF-8 form; "&#xD800;" is therefore left
    // in the text as it stands.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    AppendUtf8(out, cp);
    return true;
  }
  // Services that write titles in capitals write "&EACUTE;" too.
  for (const NamedEntity& e : kEntities) {
    // Names of up to four letters match in either case, so "&AMP;" gives "&". Longer ones need the
    // exact case, which keeps "aelig" and "AElig" apart.
    if (e.name == name || (name.size() <= 4 && EqualsNoCase(e.name, name))) {
      out.append(e.text);
      return true;
    }
  }
  // "eacute" is split into "e" and "acute" and gives a plain "e"; "EACUTE" gives "E". The mark is
  // dropped, so the result suits comparison, not display.
  if (name.size() > 1 && IsLetter(name[0])) {
    for (const std::string_view mark : kMarkNames) {
      if (EqualsNoCase(name.substr(1), mark)) {
        out += name[0];
        return true;
      }
    }
  }
  return false;
}

// Leading "the", "a", "an" with a blank after it (not "A-levels").
std::string_view WithoutArticle(std::string_view text) {
  // Steps over opening quotes, brackets and blanks in ASCII to reach the first word. A byte of
  // 0x80 or more stops it, since it may begin a letter.
  size_t i = 0;
  while (i < text.size() && !IsLetter(text[i]) && !IsDigit(text[i]) &&
         static_cast<unsigned char>(text[i]) < 0x80)
    ++i;
  for (const std::string_view article : {"the ", "an ", "a "}) {
    // One article goes, together with the marks before it: "\"The cell" becomes "cell". The size
    // test keeps a title that is nothing but the article. Without an article the text comes back
    // whole, marks included.
    if (text.size() - i > article.size() && EqualsNoCase(text.substr(i, article.size()), article))
      return text.substr(i + article.size());
  }
  return text;
}

// Where a subtitle begins: the first ":" or a dash with blanks around it
// (" - ", " -- ", an en or em dash); `gap` is the mark's length.
size_t SubtitleAt(std::string_view text, size_t& gap) {
  gap = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':') {
      gap = 1;
      return i;
    }
    // A cheap look before the comparisons: 0xE2 is the first UTF-8 byte of both the en and the em
    // dash. The blank in front is required, so the hyphen of "T-cell" does not split a title.
    if (text[i] != ' ' || i + 1 == text.size() || (text[i + 1] != '-' && text[i + 1] != '\xe2'))
      continue;
    const std::string_view rest = text.substr(i);
    for (const std::string_view mark : {" - ", " -- ", " \u2013 ", " \u2014 "}) {
      if (rest.starts_with(mark)) {
        gap = mark.size();
        return i;
      }
    }
  }
  return std::string_view::npos;
}

bool OneOfWords(std::string_view w, std::initializer_list<std::string_view> words) {
  // The first letter before the rest: most words differ there.
  return !w.empty() && std::any_of(words.begin(), words.end(), [w](std::string_view x) {
    // Equal sizes and a non-empty w guarantee that x[0] exists, so the size test has to come
    // first.
    return x.size() == w.size() && x[0] == w[0] && x == w;
  });
}

// The first letters and lengths of a list of words (small letters): most words of a title
// are told apart from all of them by one look, before any is compared.
class WordSieve {
 public:
  // A list word must be non-empty, begin with a to z and be shorter than 32 letters, as it sets
  // one bit of a 32-bit mask: "index" sets bit 5 in the entry of 'i'.
  constexpr explicit WordSieve(std::span<const std::string_view> words) {
    for (const std::string_view w : words)
      lengths_[static_cast<size_t>(w[0] - 'a')] |= 1u << w.size();
  }
  // A "no" is certain, a "yes" is not: with "notes" in the list, "nerve" passes too, having the
  // same first letter and length. Callers must still compare the word. The limit of 32 keeps the
  // shift defined.
  constexpr bool MayBeOne(std::string_view w) const {
    return !w.empty() && w.size() < 32 && w[0] >= 'a' && w[0] <= 'z' &&
           ((lengths_[static_cast<size_t>(w[0] - 'a')] >> w.size()) & 1u) != 0;
  }

 private:
  std::array<uint32_t, 26> lengths_{};
};

// A part number: "i" to "xx", digits, or "one" to "ten".
uint16_t PartNumber(std::string_view w) {
  // "iii", "three" and "3" all give 3, so parts numbered in different styles compare equal. The
  // place in the table plus one is the number, so the order of both tables matters.
  static constexpr std::array<std::string_view, 20> kRoman = {
      "i",  "ii",  "iii",  "iv",  "v",  "vi",  "vii",  "viii",  "ix",  "x",
      "xi", "xii", "xiii", "xiv", "xv", "xvi", "xvii", "xviii", "xix", "xx"};
  static constexpr std::array<std::string_view, 10> kWords = {
      "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
  for (size_t k = 0; k < kRoman.size(); ++k)
    if (w == kRoman[k]) return static_cast<uint16_t>(k + 1);
  for (size_t k = 0; k < kWords.size(); ++k)
    if (w == kWords[k]) return static_cast<uint16_t>(k + 1);
  // Four digits at most: the value fits 16 bits and stoi cannot throw. "0" gives 0, which callers
  // read as no part number.
  if (!w.empty() && w.size() <= 4 && std::all_of(w.begin(), w.end(), IsDigit))
    return static_cast<uint16_t>(std::stoi(std::string(w)));
  return 0;
}

// The tests run from strong to weak signs and the first hit decides. Words of a correction or
// retraction count anywhere in the title, those of a reply or comment near the beginning or at the
// very end.
RecordKind KindOfWords(const std::vector<std::string_view>& w) {
  const size_t n = w.size();
  // Past the end this gives an empty word, which OneOfWords refuses, so the tests on the following
  // word need no bounds check.
  const auto at = [&](size_t i) { return i < n ? w[i] : std::string_view(); };
  static constexpr std::string_view kMarkWords[] = {
      "erratum", "errata", "corrigendum", "corrigenda", "addendum", "retraction", "retracted"};
  static constexpr WordSieve kMarks(kMarkWords);
  for (size_t i = 0; i < n; ++i) {
    // Few title words pass the sieve, which spares the others both comparisons. A word added to
    // the lists below must also stand in kMarkWords, or it is skipped here.
    if (!kMarks.MayBeOne(w[i])) continue;
    if (OneOfWords(w[i], {"erratum", "errata", "corrigendum", "corrigenda", "addendum"}))
      return RecordKind::kErratum;
    if (OneOfWords(w[i], {"retraction", "retracted"})) return RecordKind::kRetraction;
  }
  // "Correction to ...", and Web of Science's erratum titles "... (vol 12, pg
  // 141, 1991)".
  if (at(0) == "correction" && (n == 1 || OneOfWords(at(1), {"to", "for"})))
    return RecordKind::kErratum;
  for (size_t i = 0; i + 3 < n; ++i)
    if (w[i] == "vol" && (w[i + 2] == "pg" || w[i + 2] == "p")) return RecordKind::kErratum;
  // A reply or a comment names what it answers near its beginning.
  for (size_t i = 0; i < std::min<size_t>(n, 4); ++i) {
    if (OneOfWords(w[i], {"reply", "replies", "rejoinder"})) return RecordKind::kReply;
    // "Response" is also an ordinary word of research titles, so the next word has to confirm it:
    // "Response to Smith" is a reply, "Response of wheat to drought" remains a paper.
    if (OneOfWords(w[i], {"response", "responses"}) && OneOfWords(at(i + 1), {"to", "from"}))
      return RecordKind::kReply;
    // "Comment on ..." or the word closing the title counts; "Comment sections in newspapers" does
    // not.
    if (OneOfWords(w[i], {"comment", "comments", "commentary"}) &&
        (i + 1 == n || OneOfWords(at(i + 1), {"on", "to", "upon", "regarding"})))
      return RecordKind::kComment;
  }
  // Catches a mark placed after the title it answers, as in "Grain growth in ice: Reply". The
  // singular forms listed here are the ones accepted at the end.
  if (n > 0 && OneOfWords(w[n - 1], {"comment", "commentary", "reply", "rejoinder"}))
    return w[n - 1] == "reply" || w[n - 1] == "rejoinder" ? RecordKind::kReply
                                                          : RecordKind::kComment;
  return RecordKind::kPaper;
}

RecordKind KindOfType(std::string_view type) {
  const std::string folded = Folded(DecodeEntities(type));
  // The first word known decides and unknown ones are passed over: "Published Erratum" gives
  // kErratum by its second word. A type with no such word counts as a paper.
  for (const std::string_view w : WordsOf(folded)) {
    if (OneOfWords(w, {"erratum", "errata", "corrigendum", "correction"}))
      return RecordKind::kErratum;
    if (OneOfWords(w, {"retraction"})) return RecordKind::kRetraction;
    if (OneOfWords(w, {"comment", "commentary"})) return RecordKind::kComment;
    if (OneOfWords(w, {"reply", "response"})) return RecordKind::kReply;
  }
  return RecordKind::kPaper;
}

// Titles that do not tell one paper from another.
constexpr std::string_view kCommonWords[] = {"editorial",
                                             "editorials",
                                             "introduction",
                                             "preface",
                                             "foreword",
                                             "letter",
                                             "letters",
                                             "editor",
                                             "editors",
                                             "reply",
                                             "response",
                                             "comment",
                                             "comments",
                                             "erratum",
                                             "index",
                                             "contents",
                                             "book",
                                             "books",
                                             "review",
                                             "reviews",
                                             "news",
                                             "abstract",
                                             "abstracts",
                                             "obituary",
                                             "untitled",
                                             "announcement",
                                             "announcements",
                                             "correspondence",
                                             "conclusion",
                                             "conclusions",
                                             "summary",
                                             "discussion",
                                             "notes",
                                             "note",
                                             "guest",
                                             "to",
                                             "the",
                                             "of",
                                             "from",
                                             "in",
                                             "and",
                                             "for",
                                             "on",
                                             "a",
                                             "an",
                                             "by",
                                             "issue",
                                             "special",
                                             "this",
                                             "meeting",
                                             "report",
                                             "reports",
                                             "update",
                                             "proceedings",
                                             "notice"};

bool IsCommonWord(std::string_view w) {
  // Built from the very list searched below, so the two cannot drift apart. Words added to that
  // list have to meet the sieve's conditions: small letters, fewer than 32.
  static constexpr WordSieve kSieve(kCommonWords);
  return kSieve.MayBeOne(w) &&
         std::find(std::begin(kCommonWords), std::end(kCommonWords), w) != std::end(kCommonWords);
}

// Record bytes as compared: entities decoded, control characters as
// blanks, runs of blanks as one; bytes above 127 stay as they are, for the
// folding to read as UTF-8 or the PC character set.
void DecodedText(std::string_view raw, std::string& out, std::string& scratch) {
  const std::string_view decoded = Decoded(raw, scratch);
  // Collapsing blanks can only shorten the text, so the decoded size is enough. `out` must be
  // neither the buffer of `raw` nor `scratch`, as it is resized before the bytes are read.
  out.resize(decoded.size());
  char* const to = out.data();
  size_t n = 0;
  // Without a branch a byte: blanks fall where words end, which no guess foresees.
  bool after_blank = true;  // the last byte kept is a blank, or none is kept
  for (const char c : decoded) {
    const bool blank = static_cast<unsigned char>(c) <= ' ';
    // The byte is stored first and n moves on only if it is kept, so the next byte overwrites a
    // surplus blank. In "a  b" the second blank lands at index 2, n stays 2, and 'b' replaces it:
    // "a b".
    to[n] = blank ? ' ' : c;
    n += static_cast<size_t>(!(blank && after_blank));
    after_blank = blank;
  }
  while (n > 0 && out[n - 1] == ' ') --n;
  // The loop above adds at most one blank at the end, and none in front because after_blank starts
  // true.
  out.resize(n);
}

// Anything but blanks and control characters.
bool HasText(std::string_view bytes) {
  // The cast makes bytes above 127 count as text; with a signed char they would be negative and
  // look like control characters.
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) > ' '; });
}

// A common title is looked up with its year and first author: thousands of
// "Editorial"s are no candidates for each other.
uint64_t TitleIndex(const RecordKey& key, uint64_t title) {
  // Used both to store and to look up a title, which have to agree. A title that tells papers
  // apart is indexed by its hash alone.
  if (title == 0 || !key.title.weak) return title;
  // The year goes into the top 16 bits and the author is spread over the word by an odd
  // multiplier. With both unknown, the two terms are 0 and the title's hash is left unchanged. So
  // weak titles are brought together by title when their year and author hash agree too.
  const uint64_t mixed = title ^ (key.first_author * 0x9e3779b97f4a7c15ull) ^
                         (static_cast<uint64_t>(static_cast<uint16_t>(key.year)) << 48);
  return mixed == 0 ? 1 : mixed;
}

// The first value stays: a field repeated later in the record does not replace it.
void Keep(std::string& into, std::string_view value) {
  if (into.empty()) into.assign(value);
}

}  // namespace

MatchTags::Field MatchTags::Of(std::string_view tag) const {
  // Two capitals are needed to index the 26 by 26 table; a tag with a digit, such as "C1", has no
  // role. "TI" is entry 19 * 26 + 8 = 502, and MatchTagsOf must fill the table by the same
  // formula.
  if (tag.size() != 2 || tag[0] < 'A' || tag[0] > 'Z' || tag[1] < 'A' || tag[1] > 'Z') return kNone;
  return fields[static_cast<size_t>((tag[0] - 'A') * 26 + (tag[1] - 'A'))];
}

MatchTags MatchTagsOf(const FieldTable& table) {
  MatchTags tags;
  tags.type_tag = table.type_tag;
  // Roles follow from the CSL variable a tag is exported as, so another field table needs no
  // change here. Several tags may share one role; KeyBuilder then takes the first that yields a
  // value.
  for (const auto& [tag, rule] : table.fields) {
    const std::string& v = rule.csl;
    const MatchTags::Field f = v == "title"             ? MatchTags::kTitle
                               : v == "author"          ? MatchTags::kAuthor
                               : v == "issued"          ? MatchTags::kYear
                               : v == "DOI"             ? MatchTags::kDoi
                               : v == "container-title" ? MatchTags::kSource
                               : v == "volume"          ? MatchTags::kVolume
                               : v == "issue"           ? MatchTags::kIssue
                               : v == "page"            ? MatchTags::kPages
                               : v == "URL"             ? MatchTags::kUrl
                                                        : MatchTags::kNone;
    if (f != MatchTags::kNone && tag.size() == 2)
      tags.fields[static_cast<size_t>((tag[0] - 'A') * 26 + (tag[1] - 'A'))] = f;
  }
  return tags;
}

std::string DecodeEntities(std::string_view text) {
  std::string out;
  // The view may point into `out`, which ends with this function, hence the copy.
  return std::string(Decoded(text, out));
}

namespace {

std::string_view Decoded(std::string_view text, std::string& out) {
  // The common case costs one search and no copy. The result then lives as long as `text`,
  // otherwise as long as `out`, and until `out` is next changed.
  if (text.find('&') == std::string_view::npos) return text;
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      const size_t semi = text.find(';', i + 1);
      // At most nine characters may stand between '&' and ';'. That covers "#1114111", the highest
      // code point in decimal, and stops a far-off semicolon from being taken for the end. "R&D;
      // more" is short enough, but "D" is no entity, so its '&' stays.
      if (semi != std::string_view::npos && semi - i <= 10 &&
          DecodeEntity(text.substr(i + 1, semi - i - 1), out)) {
        // Continues behind the semicolon without reading the replacement again: "&amp;lt;" becomes
        // "&lt;" in this pass, not "<".
        i = semi;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> TitleWords(std::string_view title) {
  const std::string decoded = DecodeEntities(title);
  const std::string folded = Folded(WithoutArticle(decoded));
  std::vector<std::string> words;
  // Copied into strings, since the views point into `folded`, which is gone after the return.
  for (const std::string_view w : WordsOf(folded)) words.emplace_back(w);
  return words;
}

// For a single title. Over many records the form with a scratch is cheaper, as it keeps its
// buffers and the last document type.
TitleKey TitleKeyOf(std::string_view title, std::string_view document_type) {
  TitleScratch scratch;
  return TitleKeyOf(title, document_type, scratch);
}

// "The Cell: A Map" loses its article and splits at the colon: `main` is the hash of "cell",
// `full` that of "cellamap", and `subtitle` is set. A title without a word returns the key with
// nothing filled in.
TitleKey TitleKeyOf(std::string_view title, std::string_view document_type, TitleScratch& scratch) {
  TitleKey key;
  const std::string_view text = WithoutArticle(Decoded(title, scratch.decoded));
  // Folded once, a piece at a time: the main title, the mark, the subtitle. Each character
  // folds on its own, and the pieces meet at ASCII bytes, so the pieces together are the
  // whole title folded.
  std::string& folded = scratch.folded;
  folded.clear();
  size_t gap = 0;
  const size_t at = SubtitleAt(text, gap);
  size_t main_end = 0, subtitle_begin = 0;
  if (at != std::string_view::npos) {
    AppendFolded(folded, text.substr(0, at));
    main_end = folded.size();
    AppendFolded(folded, text.substr(at, gap));
    subtitle_begin = folded.size();
    AppendFolded(folded, text.substr(at + gap));
  } else {
    AppendFolded(folded, text);
  }
  std::vector<std::string_view>& words = scratch.words;
  // The views point into `folded`, so nothing may be appended to it from here on.
  WordsInto(folded, words);
  if (words.empty()) return key;
  // The words run together.
  key.full = HashWithoutBlanks(folded);
  // The rule for a title without a subtitle: `main` equals `full`. DuplicateFinder relies on it to
  // store and look up such a title once.
  key.main = key.full;
  if (at != std::string_view::npos) {
    const std::string_view main_title = std::string_view(folded).substr(0, main_end);
    // Both sides need some text. "Ice flow:" or ": ice flow" counts as a title without a subtitle.
    if (!AllBlanks(std::string_view(folded).substr(subtitle_begin)) && !AllBlanks(main_title)) {
      key.main = HashWithoutBlanks(main_title);
      key.subtitle = true;
    }
  }
  key.kind = KindOfWords(words);
  // The title's own words come first; the document type is asked only when they suggest an
  // ordinary paper.
  if (key.kind == RecordKind::kPaper && !document_type.empty()) {
    // A file holds a few document types, record after record.
    if (document_type != scratch.type) {
      // Type and kind are stored together, as a later record of the same type takes the kind
      // without looking. An empty type does not get this far, so a new scratch cannot be mistaken
      // for a match.
      scratch.type.assign(document_type);
      scratch.type_kind = KindOfType(document_type);
    }
    key.kind = scratch.type_kind;
  }
  // The loop runs on after a hit, so the last "part N" of a title counts. "Creep of ice, part II"
  // gives 2; a "part" with no number behind it changes nothing.
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if ((words[i] == "part" || words[i] == "pt") && PartNumber(words[i + 1]) != 0)
      key.part = PartNumber(words[i + 1]);
  // "Letter to the editor" has four words, but all are common, so it is weak, as is a title of one
  // or two words. Weak titles are indexed with year and author, and Compare asks more evidence for
  // them.
  key.weak = words.size() < 3 || std::all_of(words.begin(), words.end(), IsCommonWord);
  return key;
}

namespace {

// The first page of a range as PageRange gives it, folded into `scratch`.
std::string_view FirstPage(std::string_view pages, std::string& scratch) {
  // The result is a view into `scratch`, so it must be used before that buffer is filled again,
  // and `pages` must not lie in it.
  scratch.clear();
  AppendFolded(scratch, pages);
  std::string_view rest = scratch;
  for (;;) {
    const size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    rest.remove_prefix(begin);
    const std::string_view word = rest.substr(0, rest.find(' '));
    // Labels are skipped however many there are: "pp 123 130" gives "123". A label joined to its
    // number, as in "p123", is one word and stays whole. Labels alone give an empty result.
    if (word != "pp" && word != "p" && word != "pages") return word;
    rest.remove_prefix(word.size());
  }
}

}  // namespace

// "pp. 1234-41" gives "1234" and "1241": the short last page takes the missing leading digits,
// here "12", from the first. This is done only when both are plain digits. A single page leaves
// `last` empty, and a text with no page leaves both empty.
void PageRange(std::string_view pages, std::string& first, std::string& last) {
  first.clear();
  last.clear();
  std::string folded = Folded(pages);
  // "pp" and "p" before the numbers.
  std::vector<std::string_view> words = WordsOf(folded);
  while (!words.empty() && (words[0] == "pp" || words[0] == "p" || words[0] == "pages"))
    words.erase(words.begin());
  if (words.empty()) return;
  first = std::string(words[0]);
  if (words.size() > 1) last = std::string(words[1]);
  // "123-9": the last page shares the first's leading digits.
  if (!last.empty() && last.size() < first.size() &&
      std::all_of(first.begin(), first.end(), IsDigit) &&
      std::all_of(last.begin(), last.end(), IsDigit))
    last = first.substr(0, first.size() - last.size()) + last;
}

std::string NormalDoi(std::string_view text) {
  // Found in the text before it is put in small letters: "10." and the
  // blanks have no case.
  std::string scratch;
  const std::string_view decoded = Decoded(text, scratch);
  size_t at = decoded.find("10.");
  // A "10." right behind a digit belongs to a longer number. In "2010.10.1000/x" the one at index
  // 2 is passed over and the one at index 5 taken.
  while (at != std::string_view::npos && at > 0 && IsDigit(decoded[at - 1]))
    at = decoded.find("10.", at + 1);
  if (at == std::string_view::npos) return {};
  size_t end = decoded.find_first_of(" \t", at);
  if (end == std::string_view::npos) end = decoded.size();
  // DOIs do not depend on case, so small letters give two spellings the same hash.
  std::string doi = ToLower(decoded.substr(at, end - at));
  // Punctuation of the surrounding sentence or brackets is not part of the DOI and would make
  // equal ones differ.
  while (!doi.empty() && std::string_view(".,;)]}>'\"").find(doi.back()) != std::string_view::npos)
    doi.pop_back();
  // A DOI is "10.", a registrant of digits, "/" and a suffix.
  const size_t slash = doi.find('/');
  // With "10." taking three characters, a slash before index 4 would leave the registrant empty; a
  // slash at the very end leaves no suffix.
  if (slash == std::string::npos || slash < 4 || slash + 1 == doi.size()) return {};
  return doi;
}

// Needed before each record, since fields keep their first value and would otherwise carry over.
// scratch_ is left alone, so its buffers and remembered document type serve the next record.
void KeyBuilder::Reset() {
  title_.clear();
  type_.clear();
  authors_.clear();
  year_.clear();
  doi_.clear();
  source_.clear();
  volume_.clear();
  issue_.clear();
  pages_.clear();
  fields_ = false;
  text_.clear();
}

void KeyBuilder::Field(std::string_view tag, std::string_view value) {
  // The type does not set fields_: a record with a type and nothing else to match is still
  // compared by its whole text.
  if (tag == tags_.type_tag) {
    Keep(type_, value);
    return;
  }
  const MatchTags::Field f = tags_.Of(tag);
  // A field of blanks counts as absent, so it neither blocks a later value nor ends the collecting
  // of text.
  if (f == MatchTags::kNone || !HasText(value)) return;
  switch (f) {
    case MatchTags::kTitle:
      Keep(title_, value);
      break;
    case MatchTags::kAuthor:
      Keep(authors_, value);
      break;
    case MatchTags::kYear:
      Keep(year_, value);
      break;
    case MatchTags::kDoi:
      // Tested again for a later field, because NormalDoi may have found nothing in the first one.
      if (doi_.empty()) doi_ = NormalDoi(value);
      break;
    case MatchTags::kUrl:
      // A link gives a DOI only if it names the resolver, as other addresses may contain "10." by
      // chance. Whichever of a DOI field and such a link comes first in the record supplies the
      // value.
      if (doi_.empty() && ContainsNoCase(value, "doi.org/")) doi_ = NormalDoi(value);
      break;
    case MatchTags::kSource:
      Keep(source_, value);
      break;
    case MatchTags::kVolume:
      Keep(volume_, value);
      break;
    case MatchTags::kIssue:
      Keep(issue_, value);
      break;
    case MatchTags::kPages:
      Keep(pages_, value);
      break;
    case MatchTags::kNone:
      return;
  }
  fields_ = true;
  // From the first usable field on, the raw text plays no part; Text ignores further lines as
  // well.
  text_.clear();
}

void KeyBuilder::Text(std::string_view line) {
  if (fields_) return;
  // Held as read, and folded only for a record that has no field: most
  // records' first field ends in a line or two. A line end between the lines
  // keeps them apart for the decoding and folding as they were read.
  text_.append(line);
  text_ += '\n';
}

// Fills either the text hash or the hashes of the fields, and key.fields tells Compare which. The
// buffers in `s` are shared by the steps, so a value has to be hashed before its buffer is used
// for the next.
RecordKey KeyBuilder::Finish() {
  RecordKey key;
  key.fields = fields_;
  Scratch& s = scratch_;
  if (!fields_) {
    // The text folded, its blanks left out.
    s.folded.clear();
    AppendFolded(s.folded, Decoded(text_, s.decoded));
    key.text = AllBlanks(s.folded) ? 0 : HashWithoutBlanks(s.folded);
    return key;
  }
  FormatField(title_, s.formatted);
  DecodedText(s.formatted, s.text, s.decoded);
  key.title = TitleKeyOf(s.text, type_, s.title);
  // NormalDoi has settled case and surroundings already, so the bytes are hashed as they are.
  if (!doi_.empty()) key.doi = Hash(doi_);
  // Persons after the reformat's marks: "Family^ Given^_..." is "Family,
  // Given; ...".
  int person = 0;
  FormatField(authors_, s.persons);
  ForEachValue(s.persons, [&](std::string_view piece) {
    // Two persons suffice for the key; later ones are passed over.
    if (person > 1) return;
    DecodedText(piece, s.text, s.decoded);
    const PersonName name = SplitName(s.text);
    if (IsEmpty(name)) return;
    std::string_view family = name.family;
    std::string_view given = name.given;
    if (!name.literal.empty()) {
      // "Jane Doe" and "Doe, Jane" alike: the last word as the family name.
      const std::string_view literal = name.literal;
      // "Mary Ann Doe" gives the family name "Doe" and the given names "Mary Ann". A literal of
      // one word is taken as a family name without a given one.
      const size_t blank = literal.rfind(' ');
      family = blank == std::string_view::npos ? literal : literal.substr(blank + 1);
      given = blank == std::string_view::npos ? std::string_view() : literal.substr(0, blank);
    }
    const uint64_t hash = CompactHash(family, s.folded, s.decoded);
    // A name with nothing left after folding takes no place, so the next person becomes the first
    // author.
    if (hash == 0) return;
    if (person == 0) {
      key.first_author = hash;
      // The first letter of the given name, folded.
      s.folded.clear();
      AppendFolded(s.folded, Decoded(given, s.decoded));
      const size_t initial = s.folded.find_first_not_of(' ');
      // 0 stands for an unknown initial, which Compare accepts beside any other.
      key.first_initial = initial == std::string::npos ? 0 : s.folded[initial];
    } else {
      key.second_author = hash;
    }
    ++person;
  });
  // A source may be a whole citation in one string. Its volume, issue, pages and year fill in
  // below wherever the record has no field of its own.
  DecodedText(source_, s.text, s.decoded);
  const CitationParts cited = SplitCitationParts(s.text);
  key.source = CompactHash(cited.container, s.folded, s.decoded);
  key.volume =
      CompactHash(volume_.empty() ? std::string_view(cited.volume) : volume_, s.folded, s.decoded);
  key.issue =
      CompactHash(issue_.empty() ? std::string_view(cited.issue) : issue_, s.folded, s.decoded);
  const std::string_view first =
      FirstPage(pages_.empty() ? std::string_view(cited.pages) : pages_, s.folded);
  // `first` points into s.folded, so it is hashed before anything else is folded there.
  key.first_page = first.empty() ? 0 : Hash(first);
  std::string_view year = cited.year;
  DecodedText(year_, s.year, s.decoded);
  // The year field wins if a year can be found in it; otherwise the one from the citation stays.
  if (const std::string_view given = YearAt(s.year); !given.empty()) year = given;
  int value = 0;
  // from_chars leaves `value` untouched when it finds no number, so the year remains 0, unknown.
  if (!year.empty()) std::from_chars(year.data(), year.data() + year.size(), value);
  key.year = static_cast<int16_t>(value);
  return key;
}

// Puts the evidence bits into one phrase, agreement first: "same title, year and first author; but
// another volume". The two years are used only when kOtherYear is set.
std::string EvidenceText(uint32_t e, int year_a, int year_b) {
  std::vector<std::string> parts;
  if (e & kSameDoi) parts.emplace_back("same DOI");
  std::vector<std::string_view> same;
  if (e & kSameTitle) same.emplace_back("title");
  if (e & kSameYear) same.emplace_back("year");
  if (e & kSameFirstAuthor) same.emplace_back("first author");
  if (e & kSameVolume) same.emplace_back("volume");
  if (e & kSamePages) same.emplace_back("pages");
  if (!same.empty()) {
    std::string s = "same ";
    for (size_t i = 0; i < same.size(); ++i) {
      // With three items, a comma goes before the second and " and " before the last.
      if (i > 0) s += i + 1 == same.size() ? " and " : ", ";
      s.append(same[i]);
    }
    parts.push_back(s);
  }
  if (e & kSameText) parts.emplace_back("same text (no title, authors, year, DOI or source)");
  std::vector<std::string> other;
  if (e & kOtherDoi) other.emplace_back("another DOI");
  if (e & kOtherTitle) other.emplace_back("another title");
  if (e & kOtherYear)
    other.push_back("another year (" + std::to_string(year_a) + ", " + std::to_string(year_b) +
                    ")");
  if (e & kOtherAuthors) other.emplace_back("other authors");
  if (e & kOtherVolume) other.emplace_back("another volume");
  if (e & kOtherIssue) other.emplace_back("another issue");
  if (e & kOtherPages) other.emplace_back("other pages");
  if (e & kTooLittle) other.emplace_back("too little else to tell (year, authors, pages)");
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
  if (!other.empty()) {
    // Without any agreement the phrase begins with "but", so no stray semicolon leads it.
    text += text.empty() ? "but " : "; but ";
    for (size_t i = 0; i < other.size(); ++i) text += (i > 0 ? ", " : "") + other[i];
  }
  return text;
}

// Evidence is gathered into `agree` and `differ` first and judged after: by DOI where both records
// have one, else by the title with something to support it.
Comparison Compare(const RecordKey& a, const RecordKey& b) {
  Comparison none;
  // A record known by its fields and one known by its text share nothing that could be compared.
  if (a.fields != b.fields) return none;
  if (!a.fields) {
    if (a.text != 0 && a.text == b.text) return {Verdict::kDuplicate, kSameText};
    return none;
  }
  if (a.title.kind != b.title.kind || a.title.part != b.title.part) return none;
  const TitleKey& ta = a.title;
  const TitleKey& tb = b.title;
  const bool titles = ta.full != 0 && tb.full != 0;
  // Full titles agree, or just one has a subtitle and its main title is the whole of the other.
  // "Ice flow: a review" matches "Ice flow", but not "Ice flow: a model".
  const bool same_title =
      titles && (ta.full == tb.full || (ta.subtitle != tb.subtitle &&
                                        (ta.subtitle ? ta.main == tb.full : tb.main == ta.full)));
  const auto both = [](uint64_t x, uint64_t y) { return x != 0 && y != 0; };
  uint32_t agree = 0, differ = 0;
  if (same_title) agree |= kSameTitle;
  if (a.year != 0 && b.year != 0) {
    if (a.year == b.year) {
      agree |= kSameYear;
    } else {
      differ |= kOtherYear;
    }
  }
  if (both(a.first_author, b.first_author)) {
    // An initial tells against a match only when both are known. "Smith, J" and "Smith, K" share a
    // family name and still count as other authors.
    const bool initials =
        a.first_initial == 0 || b.first_initial == 0 || a.first_initial == b.first_initial;
    if (a.first_author == b.first_author && initials) {
      agree |= kSameFirstAuthor;
    } else {
      differ |= kOtherAuthors;
    }
  }
  // A second author can only speak against a match; an equal one adds no evidence. The issue below
  // is treated the same way.
  if (both(a.second_author, b.second_author) && a.second_author != b.second_author)
    differ |= kOtherAuthors;
  if (both(a.volume, b.volume)) {
    if (a.volume == b.volume) {
      agree |= kSameVolume;
    } else {
      differ |= kOtherVolume;
    }
  }
  if (both(a.issue, b.issue) && a.issue != b.issue) differ |= kOtherIssue;
  if (both(a.first_page, b.first_page)) {
    if (a.first_page == b.first_page) {
      agree |= kSamePages;
    } else {
      differ |= kOtherPages;
    }
  }
  if (both(a.doi, b.doi)) {
    if (a.doi != b.doi) {
      // Two DOIs are two works, whatever else agrees.
      if (!same_title) return none;
      return {Verdict::kPossible, agree | differ | kOtherDoi};
    }
    // The same DOI, and nothing that says another work.
    const bool backed = same_title || (!titles && (agree & (kSameYear | kSameFirstAuthor))) ||
                        ((agree & kSameYear) && (agree & kSameFirstAuthor));
    // A shared DOI needs support, since it may have been entered wrongly: the same title; year or
    // first author if a title is missing; both of them if the titles differ. Another year or other
    // authors still lower the verdict to possible, while a different volume, issue or page does
    // not.
    if (backed && (differ & (kOtherYear | kOtherAuthors)) == 0)
      return {Verdict::kDuplicate, agree | kSameDoi};
    // Another title only where both have one.
    return {Verdict::kPossible,
            agree | differ | kSameDoi | (titles && !same_title ? kOtherTitle : 0u)};
  }
  // With a DOI missing on either side, nothing but an equal title can make a match.
  if (!same_title) return none;
  // One contradiction is enough to leave the decision open, however much agrees.
  if (differ != 0) return {Verdict::kPossible, agree | differ};
  const bool year = agree & kSameYear;
  const bool author = agree & kSameFirstAuthor;
  const bool place = (agree & kSameVolume) && (agree & kSamePages);
  // Two of year, first author and place (volume with first page) confirm an ordinary title. A weak
  // one needs all three: two "Editorial"s of one author in one year may well be different texts.
  const bool enough = ta.weak || tb.weak ? year && author && place
                                         : (year && author) || (author && place) || (year && place);
  if (enough) return {Verdict::kDuplicate, agree};
  return {Verdict::kPossible, agree | kTooLittle};
}

const DuplicateFinder::HashIndex::Slot* DuplicateFinder::HashIndex::Find(uint64_t hash) const {
  // Guards the empty table, where size() - 1 would wrap round.
  if (slots.empty()) return nullptr;
  // Works as a remainder because the size is a power of two: Insert starts at 1024 and doubles.
  const size_t mask = slots.size() - 1;
  // Linear probing from the slot of the low bits, wrapping at the end. It terminates because
  // Insert leaves at least half the slots free. A hash of 0 marks a free slot, so it must not be
  // asked for; Look filters it out.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    if (slots[i].hash == hash) return &slots[i];
    if (slots[i].hash == 0) return nullptr;
  }
}

// Finds the slot of a hash or claims a free one. The reference holds until the next Insert, which
// may move the slots.
DuplicateFinder::HashIndex::Slot& DuplicateFinder::HashIndex::Insert(uint64_t hash) {
  // Grows before the table is more than half full: 1024 slots take 512 hashes, and the next call
  // makes it 2048. The first call turns the empty table into one of 1024.
  if (2 * (used + 1) > slots.size()) {
    std::vector<Slot> old(std::max<size_t>(1024, 2 * slots.size()));
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.hash == 0) continue;
      // The place depends on the mask, so slots are entered anew rather than copied across. Old
      // hashes are distinct, so looking for a free slot is enough.
      size_t i = slot.hash & mask;
      while (slots[i].hash != 0) i = (i + 1) & mask;
      slots[i] = slot;
    }
  }
  const size_t mask = slots.size() - 1;
  size_t i = hash & mask;
  while (slots[i].hash != 0 && slots[i].hash != hash) i = (i + 1) & mask;
  if (slots[i].hash == 0) {
    slots[i].hash = hash;
    ++used;
  }
  return slots[i];
}

// Records of one hash form a list, newest first: the slot names the last entry, and an entry names
// the one before it. If records 2 and 7 share a hash, the slot leads to 7 and from there to 2.
void DuplicateFinder::Index(uint64_t hash, int32_t id, HashIndex& index) {
  if (hash == 0) return;
  HashIndex::Slot& slot = index.Insert(hash);
  index.entries.push_back({id, slot.last});
  slot.last = static_cast<int32_t>(index.entries.size() - 1);
}

void DuplicateFinder::Look(uint64_t hash, const HashIndex& index) {
  // Missing values must not meet, or records without a DOI would become candidates for one
  // another.
  if (hash == 0) return;
  const HashIndex::Slot* slot = index.Find(hash);
  if (slot == nullptr) return;
  // Follows the list back to its negative end mark. Candidates come out newest first and may
  // repeat over several calls; Add puts them in order.
  for (int32_t e = slot->last; e >= 0; e = index.entries[static_cast<size_t>(e)].before)
    candidates_.push_back(index.entries[static_cast<size_t>(e)].record);
}

// The id is the position in both keys_ and decisions_, which grow together. The key is looked up
// before it is indexed, so a record cannot match itself.
int32_t DuplicateFinder::Add(const RecordKey& key) {
  const auto id = static_cast<int32_t>(keys_.size());
  candidates_.clear();
  if (key.fields) {
    Look(key.doi, by_doi_);
    Look(TitleIndex(key, key.title.full), by_title_);
    // Looking up and storing both forms lets "Ice flow" find "Ice flow: a review" and the other
    // way round, whichever came first. Titles sharing just the main part also meet here, and
    // Compare turns them down.
    if (key.title.main != key.title.full) Look(TitleIndex(key, key.title.main), by_title_);
  } else {
    Look(key.text, by_text_);
  }
  // Ascending order makes the earliest matching record decide. A record found by DOI and by title
  // stands twice and is reduced to one.
  std::sort(candidates_.begin(), candidates_.end());
  candidates_.erase(std::unique(candidates_.begin(), candidates_.end()), candidates_.end());
  Decision decision;
  for (const int32_t c : candidates_) {
    const Comparison cmp = Compare(keys_[static_cast<size_t>(c)], key);
    if (cmp.verdict == Verdict::kDuplicate) {
      // Named by the record kept of its group.
      const Decision& matched = decisions_[static_cast<size_t>(c)];
      decision = {Verdict::kDuplicate, matched.verdict == Verdict::kDuplicate ? matched.other : c,
                  cmp.evidence};
      // `via` is the record actually compared, to which the evidence belongs. If 3 is a duplicate
      // of 0 and 5 matches 3, then 5 gets other 0 and via 3. One step is enough, since a stored
      // `other` already names a kept record.
      decision.via = c;
      break;
    }
    // Notes the first possible match but goes on, as a later candidate may prove a duplicate and
    // replace it.
    if (cmp.verdict == Verdict::kPossible && decision.verdict == Verdict::kNew) {
      decision = {Verdict::kPossible, c, cmp.evidence};
      decision.via = c;
    }
  }
  if (decision.verdict == Verdict::kDuplicate) ++removed_;
  if (decision.verdict == Verdict::kPossible) ++possible_;
  // Duplicates are stored and indexed too: a later record may resemble one of them more than the
  // record kept.
  keys_.push_back(key);
  decisions_.push_back(decision);
  if (key.fields) {
    Index(key.doi, id, by_doi_);
    Index(TitleIndex(key, key.title.full), id, by_title_);
    if (key.title.main != key.title.full) Index(TitleIndex(key, key.title.main), id, by_title_);
  } else {
    Index(key.text, id, by_text_);
  }
  return id;
}

// Reads line by line and hands over a key as soon as its record ends, so one record's fields are
// held at a time.
KeyScanResult ScanRecordKeys(LineSource& source, const MatchTags& tags,
                             const std::function<void(RecordKey&)>& key,
                             const RewriteProgress& progress) {
  LineScanner in(source);
  KeyBuilder builder(tags);
  KeyScanResult result;
  RewriteCounters counters;
  bool open = false;
  std::string_view field_tag;  // of the field being joined, "" when none
  std::string tag_text;
  std::string value;
  bool joining = false;  // the open field is one the key reads
  // A field may run over several lines, so it reaches the builder only when something ends it: a
  // new tag, an empty line or the end of the record.
  const auto end_field = [&] {
    if (joining) builder.Field(tag_text, value);
    joining = false;
  };
  const auto end_record = [&] {
    // Nothing is open at the first record mark, nor at the end of an input without records.
    if (!open) return;
    end_field();
    RecordKey k = builder.Finish();
    k.number = counters.record_count;
    key(k);
  };
  std::string_view line;
  while (in.Next(line)) {
    ++counters.line_number;
    if (HasRecordMark(line)) {
      // Has to come before the count goes up and the builder is reset: record_count is still the
      // number, from 1, of the record that ends here.
      end_record();
      ++counters.record_count;
      open = true;
      builder.Reset();
      joining = false;
    } else if (!open) {
      // Text before the first record belongs to none; it is counted for the caller, blank lines
      // aside.
      if (HasText(line)) ++result.outside;
    } else if (IsTagLine(line)) {
      end_field();
      field_tag = line.substr(0, 2);
      builder.Text(line);
      if (field_tag == tags.type_tag || tags.Of(field_tag) != MatchTags::kNone) {
        // Copied, because the field is delivered some lines later, when `line` holds other text.
        tag_text.assign(field_tag);
        // The value begins at the fifth byte, behind the tag and its separator.
        value.assign(line.substr(4));
        joining = true;
      }
    } else if (line.empty()) {
      // Ends the field but not the record; further tags still belong to it.
      end_field();
    } else {
      builder.Text(line);
      // A continuation line is joined with a blank, so the words at the line end do not run
      // together.
      if (joining) {
        value += ' ';
        value.append(line);
      }
    }
    ReportProgress(progress, counters);
  }
  // No mark follows the last record, so it is closed here.
  end_record();
  if (progress) progress(counters);
  result.lines = counters.line_number;
  result.records = counters.record_count;
  result.read_error = in.Error();
  return result;
}

// `decisions` holds one entry per record of this input, in the same order. `number` belongs to the
// caller and runs on from one input to the next, so the output is numbered without gaps.
UniqueResult WriteUniqueRecords(LineSource& source, const MatchTags& tags,
                                std::span<const Decision> decisions, bool lead, int64_t& number,
                                BufferedSink& out, const std::function<bool(int64_t)>& wants_title,
                                const std::function<void(int64_t, std::string)>& title,
                                const RewriteProgress& progress) {
  LineScanner in(source);
  UniqueResult result;
  RewriteCounters counters;
  int64_t record = -1;  // index in this input
  // Until the first record mark, `lead` decides whether the lines before it are written.
  bool keep = lead;
  bool want = false;
  bool in_title = false;
  bool found = false;
  std::string title_text;
  const auto end_record = [&] {
    // Called when a record ends, because its title may have run over several lines. A wanted title
    // is reported even if empty, and for dropped records too.
    if (record >= 0 && want) {
      std::string shown = ExportText(FormatField(title_text));
      if (shown.size() > kShownTitleLimit) {
        // Leaves room for the three dots, then moves back while the first byte cut off is a UTF-8
        // continuation byte (10xxxxxx), so no character is split.
        size_t cut = kShownTitleLimit - 3;
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
        shown.resize(cut);
        shown += "...";
      }
      title(record, std::move(shown));
    }
  };
  bool failed = false;
  std::string_view line;
  while (!failed && in.Next(line)) {
    ++counters.line_number;
    if (HasRecordMark(line)) {
      end_record();
      ++record;
      ++counters.record_count;
      // Possible duplicates are kept; a duplicate is dropped, and so is a record beyond the end of
      // `decisions`.
      keep = static_cast<size_t>(record) < decisions.size() &&
             decisions[static_cast<size_t>(record)].verdict != Verdict::kDuplicate;
      want = wants_title && wants_title(record);
      in_title = found = false;
      title_text.clear();
      if (keep) {
        ++result.written;
        // The new header takes the place of the one read, and the number rises for kept records
        // alone.
        failed = !out.Line(RenumberedHeader(++number));
      }
    } else {
      if (want) {
        const bool tag = IsTagLine(line);
        // A new tag or an empty line ends the title, as in ScanRecordKeys.
        if (tag || line.empty()) in_title = false;
        // `found` limits this to the first title field of the record; later ones are ignored.
        if (tag && !found && tags.Of(line.substr(0, 2)) == MatchTags::kTitle) {
          in_title = found = true;
          title_text.assign(line.substr(4));
        } else if (in_title) {
          title_text += ' ';
          title_text.append(line);
        }
      }
      if (keep) failed = !out.Line(line);
    }
    if (!failed) ReportProgress(progress, counters);
  }
  // After a failed write the record at hand was not read to its end, so its title is not reported.
  if (!failed) end_record();
  if (progress) progress(counters);
  result.rewrite.counters = counters;
  result.rewrite.write_error = out.Error();
  // A write error stops the reading and takes precedence; the input's state matters only if
  // writing went well.
  if (result.rewrite.write_error == 0) result.rewrite.read_error = in.Error();
  return result;
}

}  // namespace tnvx
