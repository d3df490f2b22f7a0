// A record as a reference: its fields named for one export format (BibTeX or
// CSL-JSON) through the field table, with what those formats want to know
// apart: names split into family and given names, a source citation split
// into the journal, volume, issue, pages and year, a year alone. Also the
// citation keys both formats give their entries, and the text folding the
// keys and duplicate removal compare by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The first year in the text: four digits from 1000 to 2999 standing alone;
// "" when none.
std::string YearIn(std::string_view text);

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

struct ItemField {
  std::string name;  // the format's field or variable
  Holds holds = Holds::kText;
  std::vector<std::string> values;  // exported values
  std::vector<PersonName> names;    // kNames
};

// One record for one format: its type, its fields in the order the record
// first gives them, and the notes (fields the table does not map for this
// format, text outside any field, values the format cannot hold).
struct ExportItem {
  KindNames kind;
  std::vector<ItemField> fields;
  std::vector<std::string> notes;
  // For the key.
  std::string first_family;
  std::string year;
  std::string_view title;  // the title field's value, in `fields`
};

ExportItem BuildItem(const TaggedRecord& record, const FieldTable& table, ExportFormat format);

// Citation keys unique within one output and the same on every run over the
// same records: the first author's family name, the year and the first word
// of the title (after "a", "an", "the"), in small ASCII letters and digits
// ("vantongeren1991mass"); a key already given gets "a", "b", ... "z", "aa"
// ... until it is new. Without any of them the key is "anon".
class CitationKeys {
 public:
  std::string Next(std::string_view family, std::string_view year, std::string_view title);

 private:
  // Whether `key` was given before; gives it when not. The keys given are
  // held one after another in one text, found through an open table of
  // their hashes, so a key costs no allocation of its own.
  bool Take(std::string_view key);

  struct Slot {
    uint64_t hash = 0;  // 0: empty
    uint64_t at = 0;    // in text_
    uint32_t size = 0;
    // The first suffix of the key not yet tried: a suffix found taken stays
    // taken, so many records alike cost one look each, not one per record
    // before them.
    uint32_t next = 0;
  };
  static uint64_t HashOf(std::string_view key);
  Slot* Find(std::string_view key, uint64_t hash);
  void Grow();

  std::string text_;
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace tnvx
