// Keeping records: a record's lines appended to a keep file, never half of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "files/operations.h"  // SameFile
#include "files/streams.h"
#include "records/index_engine.h"

namespace tnvx {

// Reads all lines of the record (no line limit) and appends them to the keep file, which is
// created when missing: every line followed by CR LF, then one more CR LF when the last line
// is not empty, so every kept record ends with an empty line. The callback sees each line number as
// it is read. Returns 0, or the error number of a failed read (kRecordFileChanged when the record
// file no longer holds the record where its index says), of a keep file that is not a regular file
// (54; 75 for a directory), or of a failed append; after a failure the keep file is as it was
// before.
using KeepProgress = std::function<void(int64_t line)>;
int KeepRecord(LineSource& record_file, const RecordSpan& span, std::string_view keep_file,
               const KeepProgress& progress = {});
// The bytes KeepRecord appends for the record, written to `out`; 0, the error
// number of a failed read, or out.Error() after a failed write.
int WriteKeptRecord(LineSource& record_file, const RecordSpan& span, ByteSink& out,
                    const KeepProgress& progress = {});

// The most records one sifting session keeps: twice the record count of the
// file being sifted.
constexpr int64_t KeepLimit(int64_t records) {
  return 2 * records;
}

}  // namespace tnvx
