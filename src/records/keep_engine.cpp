#include "records/keep_engine.h"

#include "files/files.h"

namespace tnvx {

namespace {

void AppendKeptLine(std::string& bytes, std::string_view line) {
  bytes.append(line);
  bytes.append(kCrLf);
}

// Every kept record ends with an empty line.
void EndKeptRecord(std::string& bytes, bool last_empty) {
  if (!last_empty) bytes.append(kCrLf);
}

}  // namespace

int KeepRecord(LineSource& record_file, const RecordSpan& span, std::string_view keep_file,
               const KeepProgress& progress) {
  const std::string keep_path = ResolveName(keep_file);
  std::string bytes;
  if (const int error = KeptRecordBytes(record_file, span, bytes, progress)) return error;
  if (!AppendToFile(keep_path, bytes)) return DosErrorNumber();
  return 0;
}

int KeptRecordBytes(LineSource& record_file, const RecordSpan& span, std::string& bytes,
                    const KeepProgress& progress) {
  RecordLineReader reader(record_file);
  if (!reader.Start(span)) return reader.Error();
  bool last_empty = true;
  std::string_view line;
  int64_t n = 0;
  while (reader.Next(line)) {
    ++n;
    if (progress) progress(n);
    AppendKeptLine(bytes, line);
    last_empty = line.empty();
  }
  if (reader.Error() != 0) return reader.Error();
  EndKeptRecord(bytes, last_empty);
  return 0;
}

}  // namespace tnvx
