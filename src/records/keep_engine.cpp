#include "records/keep_engine.h"

#include "files/files.h"

namespace tnvx {

int KeepRecord(LineSource& record_file, const RecordSpan& span, std::string_view keep_file,
               const KeepProgress& progress) {
  AppendStream keep;
  if (!keep.Open(ResolveName(keep_file))) return DosErrorNumber();
  // Written as it is read, so a long line is held once; a failure on either
  // side cuts the keep file back to what it held.
  if (const int error = WriteKeptRecord(record_file, span, keep, progress)) {
    if (keep.Error() != 0 || keep.Abandon()) return error;
    return DosErrorNumber();  // half a record stayed: that is what the user must hear
  }
  if (!keep.Commit()) return DosErrorNumber();
  return 0;
}

int WriteKeptRecord(LineSource& record_file, const RecordSpan& span, ByteSink& out,
                    const KeepProgress& progress) {
  RecordLineReader reader(record_file);
  if (!reader.Start(span)) return reader.Error();
  bool last_empty = true;
  std::string_view line;
  int64_t n = 0;
  while (reader.Next(line)) {
    ++n;
    if (progress) progress(n);
    if (!out.Write(line) || !out.Write(kCrLf)) return out.Error();
    last_empty = line.empty();
  }
  if (reader.Error() != 0) return reader.Error();
  // Every kept record ends with an empty line.
  if (!last_empty && !out.Write(kCrLf)) return out.Error();
  return 0;
}

}  // namespace tnvx
