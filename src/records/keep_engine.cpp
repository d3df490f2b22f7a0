#include "records/keep_engine.h"

#include "console/files.h"

namespace tnvx {

namespace {
constexpr std::string_view kCrLf = "\r\n";
}  // namespace

void AppendKeptLine(std::string& bytes, std::string_view line) {
  bytes.append(line);
  bytes.append(kCrLf);
}

void EndKeptRecord(std::string& bytes, std::string_view last_line) {
  if (!last_line.empty()) bytes.append(kCrLf);
}

int KeepRecord(LineSource& record_file, const RecordSpan& span, std::string_view keep_file,
               const KeepProgress& progress) {
  const std::string keep_path = ResolveName(keep_file);
  RecordLineReader reader(record_file);
  if (!reader.Start(span)) return reader.Error();
  std::string bytes;
  std::string last;
  std::string_view line;
  int64_t n = 0;
  while (reader.Next(line)) {
    ++n;
    if (progress) progress(n);
    AppendKeptLine(bytes, line);
    last.assign(line);
  }
  if (reader.Error() != 0) return reader.Error();
  EndKeptRecord(bytes, last);
  if (!AppendToFile(keep_path, bytes)) return DosErrorNumber();
  return 0;
}

}  // namespace tnvx
