// A record as a reference: its fields named for one export format (BibTeX or
// CSL-JSON) through the field table, with what those formats want to know
// apart: names split into family and given names, a source citation split
// into the journal, volume, issue, pages and year, a year alone. Also the
// citation keys both formats give their entries, and the text folding the
// keys and duplicate removal compare by.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "files/streams.h"
#include "records/field_table_engine.h"

namespace tnvx {

// A person's name as written in a record: "Family, Given" (or "Family GI",
// "G. I. Family"), split; a name that cannot be split (a body, "World Health
// Organization") is `literal`.
struct PersonName {
  std::string family;
  std::string given;
  std::string literal;
};
// The text is an exported value (ExportText). An empty name, and "et al.",
// give an empty PersonName.
PersonName SplitName(std::string_view text);
bool IsEmpty(const PersonName& name);

// The same split as views into the text; `given` is initials written without
// dots ("JA") when `spell_given` is set, to be written spelled ("J. A.").
struct NameParts {
  std::string_view family;
  std::string_view given;
  std::string_view literal;
  bool spell_given = false;
  // `family` and `given` are runs of words, whose blanks the name takes as
  // one (the text of an exported value has single blanks only).
  bool spans = false;
};
NameParts SplitNameParts(std::string_view text);
bool IsEmpty(const NameParts& name);
// Initials "JA" or "J.A." as "J. A.", appended to `out`.
void AppendSpelledInitials(std::string& out, std::string_view initials);

// A source as services cite it: "Journal of X, vol. 12, no. 3 (1991),
// pp. 141-159", "J X 1991;12(3):141-59". Parts not found are "".
struct Citation {
  std::string container;  // the rest, the whole text when nothing was split off
  std::string volume;
  std::string issue;
  std::string pages;
  std::string year;
};
Citation SplitCitation(std::string_view text);
// The same split as views into the text: every part is a piece of it.
struct CitationParts {
  std::string_view container, volume, issue, pages, year;
};
CitationParts SplitCitationParts(std::string_view text);

// The first year in the text: four digits from 1000 to 2999 standing alone;
// "" when none. A record's bytes and their exported text give the same year.
std::string YearIn(std::string_view text);
std::string_view YearAt(std::string_view text);

// Text folded for comparing and for keys: UTF-8 (or, where a byte is not part
// of UTF-8, the PC character set) with letters folded to small ASCII letters
// without their accents (e acute to e, sharp s to ss, ...); every other
// character is given as a blank. `out` gets the folded text appended.
void AppendFolded(std::string& out, std::string_view text);
std::string Folded(std::string_view text);

enum class ExportFormat { kBibtex, kCslJson };

// What an item field holds, which tells how a format writes it.
enum class Holds {
  kText,       // text; several values joined by "; "
  kTitle,      // the title (BibTeX keeps its case)
  kNames,      // persons
  kYear,       // a year (CSL: a date)
  kContainer,  // the journal or book: a citation split into its parts
  kPages,      // a page range
  kList,       // words joined by ", " (keywords)
};

// A text of a reference: bytes of the record, written as their exported
// text (ExportText) as they go out, or text that is shown as it stands
// (exported already, or a name of the table), held in the builder's room or
// elsewhere. Read through ReferenceBuilder::Shown.
struct RefText {
  const char* data = nullptr;  // null: in the builder's room, from `at`
  size_t at = 0;
  size_t size = 0;
  bool raw = false;  // record bytes, not yet exported
};

struct RefName {
  RefText family, given, literal;  // shown texts
};

struct RefField {
  std::string_view name;  // the format's field or variable
  Holds holds = Holds::kText;
  std::vector<RefText> values;
  std::vector<RefName> names;  // kNames
};

// A field the format has no name for, text outside any field, a value the
// format cannot hold: written as "XX- value" (`tag` "XX"), or the value alone
// without a tag.
struct RefNote {
  std::string_view tag;
  RefText value;  // raw
};

// One record for one format: its type, its fields in the order the record
// first gives them, its notes, and what its citation key is made of. Views
// into the record and the builder, valid until the next Build.
struct Reference {
  std::string_view kind;  // the entry type (BibTeX) or item type (CSL)
  std::vector<const RefField*> fields;
  std::vector<RefNote> notes;
  std::string_view first_family;  // of the first author
  std::string_view year;
  RefText title;  // RefText{} when none
};

// The note of a record as the exports write it, its texts joined by "; ":
// the values of the fields the table names "note" (but those whose kind
// `written_apart` says the format writes elsewhere), then the record's own
// notes as "XX- value". `put_text` writes a text in the format's escaping.
template <typename WrittenApart, typename PutText>
void PutNote(BufferedSink& out, const Reference& ref, WrittenApart written_apart,
             PutText put_text) {
  bool first = true;
  const auto next = [&] {
    if (!first) out.Append("; ");
    first = false;
  };
  for (const RefField* f : ref.fields) {
    if (f->name != "note" || written_apart(f->holds)) continue;
    for (const RefText& v : f->values) {
      next();
      put_text(v);
    }
  }
  for (const RefNote& note : ref.notes) {
    next();
    if (!note.tag.empty()) {
      out.Append(note.tag);
      out.Append(HasExportText({note.value.data, note.value.size}) ? "- " : "-");
    }
    put_text(note.value);
  }
}

// Builds the references of records one after another, in room kept from
// record to record: a record costs no allocation once the room has grown to
// its size.
class ReferenceBuilder {
 public:
  ReferenceBuilder(const FieldTable& table, ExportFormat format);
  ReferenceBuilder(const ReferenceBuilder&) = delete;
  ReferenceBuilder& operator=(const ReferenceBuilder&) = delete;

  const Reference& Build(const TaggedRecord& record);
  // A text that is shown as it stands (not raw).
  std::string_view Shown(const RefText& text) const {
    return text.data != nullptr ? std::string_view(text.data, text.size)
                                : std::string_view(room_).substr(text.at, text.size);
  }
  // The text as shown handed to `put` a piece at a time: record bytes
  // exported a few kilobytes at a time, so a value of any length costs no
  // copy of its own.
  template <typename Put>
  void ForEachShownPiece(const RefText& text, Put&& put) const {
    if (!text.raw) {
      put(Shown(text));
      return;
    }
    constexpr size_t kPiece = 4096;
    char shown[3 * kPiece + 1];
    ExportTextState state;
    for (size_t at = 0; at < text.size; at += kPiece) {
      const std::string_view piece(text.data + at, std::min(kPiece, text.size - at));
      put(std::string_view(shown, PutExportText(piece, shown, state)));
    }
  }

 private:
  struct Rule {
    std::string_view name;  // "" when the format has none
    Holds holds = Holds::kText;
    bool each = false;
  };
  struct Kind {
    std::string_view ris_type, name;
  };

  RefField* Find(std::string_view name);
  RefField* Add(std::string_view name, Holds holds);
  void Note(const TaggedField& field);
  void AddName(RefField& field, std::string_view piece);
  RefText Exported(std::string_view raw);  // into the room
  RefText InRoom(std::string_view text) const;
  void AddCitationParts();
  std::string_view TypeOf(std::string_view value);
  std::string_view KindOf(std::string_view ris_type) const;

  const FieldTable& table_;
  const ExportFormat format_;
  std::array<Rule, 26 * 26> rules_{};  // by (first - 'A') * 26 + (second - 'A')
  std::vector<Kind> kinds_;
  std::string_view default_kind_;
  // Fields of every record are used again; the first `used_` are this one's.
  std::deque<RefField> pool_;  // stays where it is as it grows
  size_t used_ = 0;
  std::string room_;  // exported texts of this record
  std::string type_;  // a document type's piece, exported
  Reference ref_;
};

// Citation keys unique within one output and the same on every run over the
// same records: the first author's family name, the year and the first word
// of the title (after "a", "an", "the"), in small ASCII letters and digits
// ("vantongeren1991mass"); a key already given gets "a", "b", ... "z", "aa"
// ... until it is new. Without any of them the key is "anon".
//
// Only the keys asked for (the first author, year and word of each record)
// are held, with the number of letter suffixes given to each: a key with a
// suffix is "taken" when its key without the suffix was given that many.
// So records alike cost nothing more each, and a record of a key of its own
// its key's text and a table entry; the keys are compared by their texts, so
// no two keys are ever taken for one.
class CitationKeys {
 public:
  // `title` is an exported text, or record bytes (`raw_title`) that are
  // exported as far as the key needs. The key is valid until the next call.
  std::string_view Next(std::string_view family, std::string_view year, std::string_view title,
                        bool raw_title = false);
  // Next in two steps, for keys asked for on other threads: the key asked
  // for, which holds no table (valid until the next call), and the key
  // given for it, unique in the output.
  std::string_view Asked(std::string_view family, std::string_view year, std::string_view title,
                         bool raw_title = false);
  std::string_view Given(std::string_view asked);

 private:
  std::string_view Unique();  // of key_
  struct Slot {
    uint64_t at = 0;     // the key's place in text_
    uint32_t size = 0;   // 0: the slot is empty
    uint32_t hash = 0;   // the high bits of the key's hash
    uint32_t count = 0;  // suffixes taken: "a" up to the count-th
    bool self = false;   // the key itself was given
  };
  // The slot of `key`, or the empty slot where it goes.
  Slot* Find(std::string_view key, uint64_t hash);
  Slot& Insert(std::string_view key, uint64_t hash);
  bool Taken(std::string_view key);
  void Grow();

  std::string text_;  // the keys asked for, one after another
  std::vector<Slot> slots_;
  size_t used_ = 0;
  uint64_t most_ = 0;  // the largest count
  std::string key_;
  std::string words_;  // of the family name, then of the title
};

}  // namespace tnvx
