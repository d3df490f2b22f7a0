// RIS export: a record file (or a reformatted .FMT file) as RIS, the exchange
// format reference managers import. Each record becomes one RIS record, "TY"
// first and "ER" last; each tagged field is first joined into one line by the
// reformat engine, then its two-letter tag is mapped to a RIS tag through a
// mapping table (shipped as a data file, or the user's own). Lines end with
// CR LF; the text is UTF-8, each byte as the screens show it (PC character
// set).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "files/streams.h"
#include "records/rewrite_engine.h"

namespace tnvx {

// The shipped table, beside the help file.
inline constexpr std::string_view kRisTableName = "ris_map.txt";
// TY of a record whose document type the table does not name.
inline constexpr std::string_view kRisDefaultType = "JOUR";
// Where fields of tags the table does not map go, with their tag kept.
inline constexpr std::string_view kRisNoteTag = "N1";

struct RisRule {
  std::string ris_tag;  // two characters, e.g. "KW"
  bool each = false;    // several values, one RIS line each
};

// The mapping table. Its text, line by line ("#" starts a comment line):
//   TI  TI          a service tag, the RIS tag it becomes
//   AU  AU  each    ... one RIS line per value (values separated by ";", " / ")
//   DT  TY          the document-type tag: its value picks TY from the type lines
//   type  BOOK  Book   a RIS type and a document type as the service writes it
struct RisTable {
  std::map<std::string, RisRule, std::less<>> fields;  // by service tag
  std::string type_tag;                                // "" when none names the type
  struct Type {
    std::string value;  // blanks collapsed; compared without regard to case
    std::string ris_type;
  };
  std::vector<Type> types;
};

struct RisTableError {
  int line = 0;  // 1-based
  std::string what;
};

// False with the first bad line (its number and what is wrong with it).
bool ParseRisTable(std::string_view text, RisTable& table, RisTableError& error);

// A RIS value from record bytes: bytes below 32 (the NUL the reformat makes of
// a bar, a TAB) as blanks, runs of blanks as one, no blank at either end, each
// byte above 126 as its letter or sign of the PC character set, in UTF-8.
std::string RisValue(std::string_view bytes);

struct RisResult {
  RewriteResult rewrite;  // lines read, record header lines met, read and write errors
  int64_t records = 0;    // RIS records written
};

// One pass over `in`: the reformat engine joins the fields, and every record
// (from a line beginning with "Record -" to the next) is written as RIS to
// `out`. Lines before the first record are not part of any. Stops at the
// first failed write.
RisResult WriteRis(LineSource& in, const RisTable& table, ByteSink& out,
                   const RewriteProgress& progress = {});

}  // namespace tnvx
