// The field table: how the service's two-letter field tags are named in each
// export format (RIS, BibTeX, CSL-JSON), and what each means to duplicate
// removal. One table, shipped as a data file (ris_map.txt) or the user's own,
// so every format and the matching read the same mapping. Also the records
// of a record file as tagged fields, the way every export reads them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/streams.h"
#include "records/rewrite_engine.h"

namespace tnvx {

// The shipped table, beside the help file.
inline constexpr std::string_view kFieldTableName = "ris_map.txt";
// The RIS type of a record whose document type the table does not name.
inline constexpr std::string_view kRisDefaultType = "JOUR";

struct FieldRule {
  std::string ris_tag;  // two characters, e.g. "KW"
  bool each = false;    // several values (separated by ";", " / "), one line each in RIS
  std::string bibtex;   // BibTeX field, "" when the field is a note there
  std::string csl;      // CSL variable, "" when the field is a note there
};

// A RIS type's names in the other formats.
struct KindNames {
  std::string bibtex;  // entry type, e.g. "article"
  std::string csl;     // CSL type, e.g. "article-journal"
};

// The table. Its text, line by line ("#" starts a comment, at the start of a
// line or after the words of a tag line):
//   TI  TI  bibtex=title  csl=title     a service tag, its RIS tag, and its
//                                       BibTeX field and CSL variable (each
//                                       optional)
//   AU  AU  each  ...                   several values, one RIS line each
//   DT  TY                              the document-type tag: its value picks
//                                       the RIS type from the type lines
//   type  BOOK  Book                    a RIS type and a document type as the
//                                       service writes it
//   kind  BOOK  bibtex=book  csl=book   a RIS type's BibTeX and CSL types
struct FieldTable {
  std::map<std::string, FieldRule, std::less<>> fields;  // by service tag
  std::string type_tag;                                  // "" when none names the type
  struct Type {
    std::string value;  // blanks collapsed; compared without regard to case
    std::string ris_type;
  };
  std::vector<Type> types;
  std::map<std::string, KindNames, std::less<>> kinds;  // by RIS type

  // The RIS type `value` (a document-type field) names, "" when none.
  std::string_view TypeOf(std::string_view value) const;
  // The names of a RIS type; BibTeX "misc" and CSL "document" for one
  // without a kind line.
  KindNames KindOf(std::string_view ris_type) const;
};

struct FieldTableError {
  int line = 0;  // 1-based
  std::string what;
};

// False with the first bad line (its number and what is wrong with it).
bool ParseFieldTable(std::string_view text, FieldTable& table, FieldTableError& error);

// Whether a CSL variable holds names (author, editor ...) or a date (issued
// ...); every other variable holds text.
bool IsCslNameVariable(std::string_view variable);
bool IsCslDateVariable(std::string_view variable);

// An exported value from record bytes: bytes below 32 (the NUL the reformat
// makes of a bar, a TAB) as blanks, runs of blanks as one, no blank at either
// end, each byte above 126 as its letter or sign of the PC character set, in
// UTF-8.
std::string ExportText(std::string_view bytes);
// Whether ExportText(bytes) is not empty, without making it.
bool HasExportText(std::string_view bytes);
// ExportText(bytes) appended to `out` as it is made, a piece at a time, so a
// value of any length costs no copy of its own.
void AppendExportText(BufferedSink& out, std::string_view bytes);
void AppendExportText(std::string& out, std::string_view bytes);
// ExportText of a value given a piece at a time: the state between pieces.
struct ExportTextState {
  bool started = false;  // a byte was written
  bool blank = false;    // a blank is due before the next byte written
};
// The next piece of a value into `dst`, which has room for 3 bytes a byte
// and one more; returns the bytes written.
size_t PutExportText(std::string_view bytes, char* dst, ExportTextState& state);

// The values of a field that holds several: separated by ";", " / " (a bar
// in descriptors) or a NUL (what the reformat makes of other bars).
std::vector<std::string_view> SplitValues(std::string_view value);
// The same, each piece handed to `each` in turn.
// The first ";", "/" or NUL in [p, end), else end.
const char* FindValueMark(const char* p, const char* end);
template <typename Each>
void ForEachValue(std::string_view value, Each&& each) {
  const char* const begin = value.data();
  const char* const end = begin + value.size();
  const char* start = begin;
  for (const char* p = FindValueMark(begin, end); p != end; p = FindValueMark(p, end)) {
    if (*p != '/') {
      each(std::string_view(start, static_cast<size_t>(p - start)));
      start = ++p;
    } else if (p > start && p[-1] == ' ' && end - p >= 2 && p[1] == ' ') {
      // " / ": the blank before it may not end the piece before.
      each(std::string_view(start, static_cast<size_t>(p - 1 - start)));
      start = p += 2;
    } else {
      ++p;
    }
  }
  each(std::string_view(start, static_cast<size_t>(end - start)));
}

// One field of a record, joined into one line as the reformat engine joins
// it. `tag` is "" for text outside any field.
struct TaggedField {
  std::string_view tag;
  std::string_view value;  // after "XX- ", as bytes; the whole line for text
};

struct TaggedRecord {
  std::vector<TaggedField> fields;  // views into the reader's buffer
};

// Called for each record once it is complete; the record's views are valid
// during the call only. False stops the run (a failed write).
using TaggedRecordHandler = std::function<bool(const TaggedRecord&)>;

struct TaggedRecordsResult {
  RewriteResult rewrite;  // lines read, record header lines met, the read error
  int64_t records = 0;
  bool stopped = false;  // the handler said stop
};

// One pass over `in`: the reformat engine joins the fields, and every record
// (from a line beginning with "Record -" to the next) goes to `handler`.
// Lines before the first record are not part of any.
TaggedRecordsResult ReadTaggedRecords(LineSource& in, const TaggedRecordHandler& handler,
                                      const RewriteProgress& progress = {});

// The same a line at a time: each line handed to Line in turn (false once
// the handler said stop), Finish after the last, which ends the record
// begun; lines may follow, the next record beginning with its header line.
class TaggedRecordReader {
 public:
  explicit TaggedRecordReader(const TaggedRecordHandler& handler);
  ~TaggedRecordReader();
  TaggedRecordReader(const TaggedRecordReader&) = delete;
  TaggedRecordReader& operator=(const TaggedRecordReader&) = delete;

  bool Line(std::string_view line);
  // A line handed in parts (its reader holds a part at a time): each part
  // in turn, `ends` with the last; the same as the line handed whole.
  bool Part(std::string_view part, bool ends);
  bool Finish();
  int64_t records() const;  // handed to the handler

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// A line that begins a record for the exports: "Record", a run of at most
// 16 blanks, "-".
bool IsRecordHeader(std::string_view line);

}  // namespace tnvx
