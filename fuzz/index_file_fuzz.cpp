// An index file of any bytes (hand-edited, damaged, or written for another
// record file), loaded and fitted to a record file of any bytes, and the
// records it then leads to read.
//
// The first two bytes give the length of the index file; the record file
// follows it. A byte after them stretches the record file (a run of one
// byte before it, up to 127 KiB) so fitting also takes its seeking path.
//
// Properties: a refused index is left empty (and a fresh index's slots);
// an accepted one holds its count of records numbered 1 to count, with
// lines and offsets a scan could give, saves and loads again unchanged, and
// fitting it to the file gives the same answer and the same positions
// through the file reader and the reader of bytes in memory; every record
// of a fitted index opens with its header line (after the first) and is
// read whole.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "records/index_engine.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

void CheckRefused(const RecordIndex& index) {
  FUZZ_CHECK(index.count == 0 && index.current == 0);
  FUZZ_CHECK(static_cast<int64_t>(index.slots.size()) == kIndexSlots + 1);
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  static fuzz::MemoryFile file;
  if (size < 3) return 0;
  const size_t index_length = std::min<size_t>(size - 3, data[0] | size_t{data[1]} << 8);
  const size_t stretch = size_t{data[2]} * 512;
  const std::string index_bytes(fuzz::AsText(data + 3, index_length));
  std::string record_file(fuzz::AsText(data + 3 + index_length, size - 3 - index_length));
  if (stretch > 0) record_file.insert(0, stretch, ' ');

  RecordIndex index;
  const IndexLoad load = ParseRecordIndex(index_bytes, index);
  if (load.refusal != IndexRefusal::kNone) {
    CheckRefused(index);
    return 0;
  }
  FUZZ_CHECK(index.count >= 0 && index.count <= kIndexLineLimit);
  FUZZ_CHECK(static_cast<int64_t>(index.slots.size()) == index.count + 1);
  for (int64_t r = 1; r <= index.count; ++r) {
    const IndexEntry& e = index.slots[static_cast<size_t>(r)];
    FUZZ_CHECK(e.start_line >= 1 && e.end_line <= kIndexLineLimit);
    FUZZ_CHECK(ReadRecordLines(index, r).lines >= 0);
  }
  StringSink saved;
  FUZZ_CHECK(WriteRecordIndex(saved, index, index.current));
  RecordIndex again;
  FUZZ_CHECK(ParseRecordIndex(saved.bytes(), again).refusal == IndexRefusal::kNone);
  FUZZ_CHECK(again.count == index.count && again.current == index.current);

  RecordIndex in_memory = index;
  MemoryLineSource memory(record_file);
  const IndexLoad fit_memory = FitRecordIndex(memory, in_memory);
  file.Set(record_file);
  LineReader reader;
  FUZZ_CHECK(reader.Open(file.Path()));
  RecordIndex from_file = index;
  const IndexLoad fit_file = FitRecordIndex(reader, from_file);
  FUZZ_CHECK(fit_memory.refusal == fit_file.refusal);
  if (fit_file.refusal != IndexRefusal::kNone) {
    CheckRefused(from_file);
    return 0;
  }
  for (int64_t r = 1; r <= from_file.count; ++r) {
    const IndexEntry& e = from_file.slots[static_cast<size_t>(r)];
    FUZZ_CHECK(e.position == in_memory.slots[static_cast<size_t>(r)].position);
    FUZZ_CHECK(e.position >= 0 && e.position <= static_cast<int64_t>(record_file.size()));
    RecordLineReader lines(reader);
    FUZZ_CHECK(lines.Start(ReadRecordLines(from_file, r)));
    std::string_view line;
    int64_t read = 0;
    while (lines.Next(line)) {
      if (read++ == 0 && r > 1) FUZZ_CHECK(IsRecordHeaderLine(line));
    }
    // A fitted index gives each record exactly the lines up to the next
    // record's header line.
    FUZZ_CHECK(lines.Error() == 0 && read == ReadRecordLines(from_file, r).lines);
  }
  return 0;
}
