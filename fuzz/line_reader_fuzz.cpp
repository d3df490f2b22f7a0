// The line rule on any bytes: the file reader (LineReader) against the reader
// of bytes in memory (MemoryLineSource), reading through and after seeks.
//
// The reader fills blocks of 64 KiB, so the input is first stretched: a run
// of one byte, up to 127 KiB long, is put in at a chosen place and lines
// cross block boundaries. The last bytes of the input choose the stretch and
// the seeks; the rest is the file.
//
// Properties: both readers give the same lines at the same offsets; each
// line is the file's bytes from its start to its line end, and what follows
// it is a LF, CR LF, a Ctrl-Z or the end; nothing fails.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

struct Line {
  std::string bytes;
  int64_t start;
  int64_t end;
  bool operator==(const Line&) const = default;
};

std::vector<Line> ReadLines(LineSource& in, size_t most) {
  std::vector<Line> lines;
  std::string_view line;
  while (lines.size() < most && in.Next(line))
    lines.push_back({std::string(line), in.LineStart(), in.LineEnd()});
  return lines;
}

void CheckLineEnds(std::string_view file, const std::vector<Line>& lines) {
  int64_t previous_end = -1;
  for (const Line& l : lines) {
    FUZZ_CHECK(l.start > previous_end);
    FUZZ_CHECK(l.end == l.start + static_cast<int64_t>(l.bytes.size()));
    FUZZ_CHECK(file.substr(static_cast<size_t>(l.start), l.bytes.size()) == l.bytes);
    const std::string_view after = file.substr(static_cast<size_t>(l.end));
    FUZZ_CHECK(after.empty() || after.starts_with("\n") || after.starts_with("\r\n") ||
               after.starts_with("\x1a"));
    FUZZ_CHECK(l.bytes.find('\n') == std::string::npos);
    FUZZ_CHECK(l.bytes.find('\x1a') == std::string::npos);
    previous_end = l.end;
  }
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  static fuzz::MemoryFile file;
  FuzzedDataProvider fdp(data, size);
  const fuzz::Stretch stretch = fuzz::ConsumeStretch(fdp);
  std::vector<int64_t> seeks;
  for (int n = fdp.ConsumeIntegralInRange(0, 6); n > 0; --n)
    seeks.push_back(fdp.ConsumeIntegral<uint32_t>());
  std::string bytes = fdp.ConsumeRemainingBytesAsString();
  fuzz::ApplyStretch(stretch, bytes);

  file.Set(bytes);
  LineReader reader;
  FUZZ_CHECK(reader.Open(file.Path()));
  MemoryLineSource memory(bytes);
  const std::vector<Line> from_file = ReadLines(reader, SIZE_MAX);
  const std::vector<Line> from_memory = ReadLines(memory, SIZE_MAX);
  FUZZ_CHECK(reader.Error() == 0);
  FUZZ_CHECK(from_file == from_memory);
  CheckLineEnds(bytes, from_memory);

  // Seeks: to a line start met before (the index's way), and to any offset
  // up to the first Ctrl-Z (past it the input has ended for every reader).
  const size_t ctrl_z = bytes.find('\x1a');
  const int64_t readable =
      static_cast<int64_t>(ctrl_z == std::string::npos ? bytes.size() : ctrl_z);
  for (int64_t s : seeks) {
    int64_t offset = s >> 1;
    if ((s & 1) == 0 && !from_memory.empty())
      offset = from_memory[static_cast<size_t>(offset) % from_memory.size()].start;
    else
      offset %= readable + 1;
    FUZZ_CHECK(reader.Seek(offset) && memory.Seek(offset));
    const std::vector<Line> a = ReadLines(reader, 3);
    const std::vector<Line> b = ReadLines(memory, 3);
    FUZZ_CHECK(reader.Error() == 0);
    FUZZ_CHECK(a == b);
  }
  return 0;
}
