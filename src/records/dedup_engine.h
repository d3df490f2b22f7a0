// Duplicate removal across record files: the records two searches both found,
// told apart by their fields (title, authors, year, DOI, source, volume,
// issue, pages, as the field table names them) compared after normalising,
// or by their whole text when they have none of those.
//
// Two passes over the inputs, so that only the records' keys are held: the
// first reads each record's fields into a RecordKey (hashes of the
// normalised texts and a few numbers) and decides at once, against the
// records seen before it, whether it is a duplicate, a possible duplicate
// for a person to check, or new; the second writes the records kept, whole
// and renumbered, and tells the titles the log names.
//
// Precision first: a record is removed only on enough evidence (the same
// DOI, or the same title, year and first author, ...), and never when
// anything contradicts it (another year, other authors, volume, issue or
// pages, another DOI), when one is an erratum, retraction, comment or reply
// and the other not, or when they are other parts of a series ("Part I",
// "Part II").
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/streams.h"
#include "records/field_table_engine.h"
#include "records/rewrite_engine.h"

namespace tnvx {

// The tags the field table gives the compared fields (by their CSL
// variables: title, author, issued, DOI, container-title, volume, issue,
// page; URL for a DOI written as a link), and the document-type tag.
struct MatchTags {
  enum Field : uint8_t {
    kNone,
    kTitle,
    kAuthor,
    kYear,
    kDoi,
    kSource,
    kVolume,
    kIssue,
    kPages,
    kUrl
  };
  // By tag, "AA" to "ZZ": looked up for every tag line read.
  std::array<Field, 26 * 26> fields{};
  std::string type_tag;
  Field Of(std::string_view tag) const;
};
MatchTags MatchTagsOf(const FieldTable& table);

// HTML entities in text as the characters they stand for (&amp;, &eacute;,
// &#233;, &#xE9; ...); an entity not known stays as it is.
std::string DecodeEntities(std::string_view text);

// What a record is besides a paper: an erratum (or correction), a
// retraction, a comment on or a reply to a paper. From its title and its
// document type.
enum class RecordKind : uint8_t { kPaper, kErratum, kRetraction, kComment, kReply };

// A title as compared: the words after folding (TitleWords), the leading
// article gone; the main title is the part before a subtitle (after ":" or
// " - "). Hashes of the words run together, so blanks and punctuation count
// for nothing.
struct TitleKey {
  uint64_t full = 0;  // 0 when the record has no title
  uint64_t main = 0;  // == full without a subtitle
  bool subtitle = false;
  bool weak = false;  // too short or too common to count alone ("Editorial")
  RecordKind kind = RecordKind::kPaper;
  uint16_t part = 0;  // "Part II" gives 2; 0 when none
};
TitleKey TitleKeyOf(std::string_view title, std::string_view document_type);
// The same with the room of its texts kept between calls.
struct TitleScratch {
  std::string decoded, folded;
  std::vector<std::string_view> words;
  std::string type;  // the document type last met, and what it makes a record
  RecordKind type_kind = RecordKind::kPaper;
};
TitleKey TitleKeyOf(std::string_view title, std::string_view document_type, TitleScratch& scratch);
// The words of a normalised title (entities decoded, folded, split at every
// character that is not a letter or digit, the leading article dropped).
std::vector<std::string> TitleWords(std::string_view title);

// A page range "123-9" as its first and last page, the last written out
// ("123-129"); "" for a part not there.
void PageRange(std::string_view pages, std::string& first, std::string& last);

// A DOI as compared: from "10." on, small letters, no link or "doi:" before
// it and no punctuation after it; "" when the text holds none.
std::string NormalDoi(std::string_view text);

// What is held of each record.
struct RecordKey {
  TitleKey title;
  uint64_t doi = 0;
  uint64_t first_author = 0;  // family name
  uint64_t second_author = 0;
  char first_initial = 0;  // of the given name, 0 when none
  uint64_t source = 0;
  uint64_t volume = 0;
  uint64_t issue = 0;
  uint64_t first_page = 0;
  int16_t year = 0;
  bool fields = false;  // any of the compared fields is there
  uint64_t text = 0;    // the normalised text, for a record without fields
  int32_t file = 0;     // index of the input
  int64_t number = 0;   // the record's number in its input, from 1
};

// Builds one record's key from its fields, each joined into one line.
class KeyBuilder {
 public:
  explicit KeyBuilder(const MatchTags& tags) : tags_(tags) {}
  void Reset();
  // A tagged field: its tag and its value (after "XX- "), joined.
  void Field(std::string_view tag, std::string_view value);
  // Any line of the record but its header, for a record without fields.
  void Text(std::string_view line);
  RecordKey Finish();

 private:
  const MatchTags& tags_;
  std::string title_;
  std::string type_;
  std::string authors_;
  std::string year_;
  std::string doi_;
  std::string source_;
  std::string volume_;
  std::string issue_;
  std::string pages_;
  bool fields_ = false;
  std::string text_;  // the lines read, while no field was met
  // Room for the texts Finish makes, kept from record to record.
  struct Scratch {
    std::string formatted, persons, text, year, decoded, folded;
    TitleScratch title;
  } scratch_;
};

// Evidence and contradictions, as bits.
enum Evidence : uint32_t {
  kSameDoi = 1u << 0,
  kSameTitle = 1u << 1,
  kSameYear = 1u << 2,
  kSameFirstAuthor = 1u << 3,
  kSameVolume = 1u << 4,
  kSamePages = 1u << 5,
  kSameText = 1u << 6,
  kOtherDoi = 1u << 8,
  kOtherTitle = 1u << 9,
  kOtherYear = 1u << 10,
  kOtherAuthors = 1u << 11,
  kOtherVolume = 1u << 12,
  kOtherIssue = 1u << 13,
  kOtherPages = 1u << 14,
  kTooLittle = 1u << 15,  // nothing contradicts, but too little agrees
};
// "same DOI; same title, year and first author"; "other year (1991, 1993)".
std::string EvidenceText(uint32_t evidence, int year_a = 0, int year_b = 0);

enum class Verdict : uint8_t { kNew, kDuplicate, kPossible };

struct Comparison {
  Verdict verdict = Verdict::kNew;
  uint32_t evidence = 0;
};
// `later` against `earlier`.
Comparison Compare(const RecordKey& earlier, const RecordKey& later);

struct Decision {
  Verdict verdict = Verdict::kNew;
  int32_t other = -1;  // the record kept that it duplicates, or that it looks like
  uint32_t evidence = 0;
  int32_t via = -1;  // the record it was compared with (`other`, or one removed as its duplicate)
};

// Takes the records in the order first seen and decides each at once.
class DuplicateFinder {
 public:
  // The record's index among all; its decision is decisions()[index].
  int32_t Add(const RecordKey& key);
  const std::vector<Decision>& decisions() const { return decisions_; }
  const RecordKey& key(int32_t index) const { return keys_[static_cast<size_t>(index)]; }
  int64_t removed() const { return removed_; }
  int64_t possible() const { return possible_; }

 private:
  // The records by a hash: per hash the last entry, per entry the record
  // and the entry before it of the same hash (-1 for none). The hashes in
  // one open table (a hash is never 0), kept at most half full, so a look-up
  // mostly reads one slot.
  struct HashIndex {
    struct Slot {
      uint64_t hash = 0;
      int32_t last = -1;
    };
    std::vector<Slot> slots;
    size_t used = 0;
    struct Entry {
      int32_t record;
      int32_t before;
    };
    std::vector<Entry> entries;
    const Slot* Find(uint64_t hash) const;
    Slot& Insert(uint64_t hash);
  };
  static void Index(uint64_t hash, int32_t id, HashIndex& index);
  void Look(uint64_t hash, const HashIndex& index);

  std::deque<RecordKey> keys_;  // never moved as it grows
  std::vector<Decision> decisions_;
  HashIndex by_title_;
  HashIndex by_doi_;
  HashIndex by_text_;
  std::vector<int32_t> candidates_;
  int64_t removed_ = 0;
  int64_t possible_ = 0;
};

struct KeyScanResult {
  int64_t lines = 0;
  int64_t records = 0;
  int64_t outside = 0;  // lines with text before the first record
  int read_error = 0;
};

// The first pass over one input: each record (from a line holding
// "Record -", as renumbering finds them) as its key, to `key`.
KeyScanResult ScanRecordKeys(LineSource& in, const MatchTags& tags,
                             const std::function<void(RecordKey&)>& key,
                             const RewriteProgress& progress = {});

// The title of a record as the log shows it: joined, blanks collapsed, in
// UTF-8, cut to `limit` bytes with "..." at the end.
inline constexpr size_t kShownTitleLimit = 300;

struct UniqueResult {
  RewriteResult rewrite;  // lines read, records met, read and write errors
  int64_t written = 0;    // records written
};

// The second pass over one input: the records whose decision is not
// kDuplicate, in order, each header line replaced by the next number's
// (RenumberedHeader), every other line as it is with CR LF. `decisions` are
// this input's, one per record; `number` is the last number written and
// grows. With `lead` the lines before the first record are written first.
// `title` is called with each record's index in this input and its shown
// title when `wants_title` says so.
UniqueResult WriteUniqueRecords(LineSource& in, const MatchTags& tags,
                                std::span<const Decision> decisions, bool lead, int64_t& number,
                                BufferedSink& out, const std::function<bool(int64_t)>& wants_title,
                                const std::function<void(int64_t, std::string)>& title,
                                const RewriteProgress& progress = {});

}  // namespace tnvx
