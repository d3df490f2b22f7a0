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

// Where an entry writer's citation keys go: told at the place of each, with
// the bytes its writer holds, not yet handed on.
class KeyPlaces {
 public:
  virtual ~KeyPlaces() = default;
  virtual void Key(std::string_view asked, size_t held) = 0;
};

// Writes records in one format to a sink, through its own buffer: Begin
// once, Record for each record of every input, End once (which hands every
// byte on). Each returns false once the output failed; Error() then tells
// why.
//
// A run spread over threads (ExportRecords) has the entries written apart by
// entry writers, one a thread, and puts them into the output in their order
// (PutEntry), where each is given its citation key: the one thing an entry
// owes to the entries before it.
class RecordWriter {
 public:
  virtual ~RecordWriter() = default;
  virtual bool Begin() = 0;
  virtual bool Record(const TaggedRecord& record) = 0;
  virtual bool End() = 0;
  virtual int Error() const = 0;

  // A writer of this one's format and table whose Record writes an entry
  // alone to `out` (nothing before or between entries), its citation key
  // left out and told to `keys`; Held tells how many bytes it holds, not
  // yet handed on, and Flush hands them on.
  virtual std::unique_ptr<RecordWriter> EntryWriter(ByteSink& out, KeyPlaces& keys) const = 0;
  virtual size_t Held() const = 0;
  virtual bool Flush() = 0;
  // An entry of an entry writer: its bytes before its key, the key asked
  // for, the bytes after it (a format without keys has only `before`).
  virtual bool PutEntry(std::string_view before, std::string_view asked,
                        std::string_view after) = 0;
};

std::unique_ptr<RecordWriter> MakeRecordWriter(Format format, const FieldTable& table,
                                               ByteSink& out);

struct ExportResult {
  RewriteResult rewrite;  // lines read, record header lines met, read and write errors
  int64_t records = 0;    // records written
};

// How a run is spread over threads: records are gathered in batches of
// about `batch_bytes`, each written by an entry writer on one of `workers`
// threads (-1: one fewer than the processors the program may run on, at
// most 6; 0: all on the calling thread), and put into the output by another.
// A record of `whole_bytes` or more is written by `writer` itself once the
// batches before it are out, so that it is never copied.
struct ExportSpread {
  size_t batch_bytes = 128 * 1024;
  int workers = -1;
  size_t whole_bytes = 1024 * 1024;
};

// One record file through `writer` (begun, not ended): every record, from a
// line beginning with "Record -" to the next, its fields joined by the
// reformat engine. Stops at the first failed write.
ExportResult ExportRecords(LineSource& in, RecordWriter& writer,
                           const RewriteProgress& progress = {}, const ExportSpread& spread = {});

}  // namespace tnvx
