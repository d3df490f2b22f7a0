// What the three export formats (RIS, BibTeX, CSL-JSON) share: a writer that
// is given the records of one or more record files in turn, and the run of
// one record file through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "files/streams.h"
#include "records/field_table_engine.h"
#include "records/rewrite_engine.h"

namespace tnvx {

enum class Format { kRis, kBibtex, kCslJson };

// The format named on the command line ("ris", "bibtex", "csl-json");
// false for any other name.
bool FormatNamed(std::string_view name, Format& format);
// The extension of a file named after its record file (".RIS", ".BIB",
// ".JSON").
std::string_view FormatExtension(Format format);

// Writes records in one format to a sink, through its own buffer: Begin
// once, Record for each record of every input, End once (which hands every
// byte on). Each returns false once the output failed; Error() then tells
// why.
class RecordWriter {
 public:
  virtual ~RecordWriter() = default;
  virtual bool Begin() = 0;
  virtual bool Record(const TaggedRecord& record) = 0;
  virtual bool End() = 0;
  virtual int Error() const = 0;
};

std::unique_ptr<RecordWriter> MakeRecordWriter(Format format, const FieldTable& table,
                                               ByteSink& out);

struct ExportResult {
  RewriteResult rewrite;  // lines read, record header lines met, read and write errors
  int64_t records = 0;    // records written
};

// One record file through `writer` (begun, not ended): every record, from a
// line beginning with "Record -" to the next, its fields joined by the
// reformat engine. Stops at the first failed write.
ExportResult ExportRecords(LineSource& in, RecordWriter& writer,
                           const RewriteProgress& progress = {});

}  // namespace tnvx
