// The record index built from any record file, saved, loaded again and
// fitted to the file, and the records read through it.
//
// The last bytes of the input choose the line limit of the scan and the
// order records are read in; the rest is the record file.
//
// Properties: the scan counts every line; without a limit it finds one
// record per header line, and with one it keeps only records that end
// within the limit; the entries chain (each record starts where the one
// before ends); read through the index, the records are the file's lines in
// order, each later record opening with its header line, in file order or
// any other; the saved index (of a file with records) loads again as it was
// and fits the file, with
// the same positions, read from memory or from a file, with the limit of the scan.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/files.h"
#include "records/index_engine.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

std::vector<std::string> RecordLines(LineSource& source, const RecordIndex& index, int64_t record) {
  RecordLineReader reader(source);
  std::vector<std::string> lines;
  FUZZ_CHECK(reader.Start(ReadRecordLines(index, record)));
  for (std::string_view line; reader.Next(line);) lines.emplace_back(line);
  FUZZ_CHECK(reader.Error() == 0);
  return lines;
}

bool SameEntries(const RecordIndex& a, const RecordIndex& b) {
  if (a.count != b.count) return false;
  for (int64_t r = 1; r <= a.count; ++r) {
    const IndexEntry& x = a.slots[static_cast<size_t>(r)];
    const IndexEntry& y = b.slots[static_cast<size_t>(r)];
    if (x.start_line != y.start_line || x.end_line != y.end_line || x.offset != y.offset ||
        x.position != y.position)
      return false;
  }
  return true;
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  static fuzz::MemoryFile file;
  FuzzedDataProvider fdp(data, size);
  const bool limited = fdp.ConsumeBool();
  const int64_t limit = limited ? fdp.ConsumeIntegralInRange<int64_t>(1, 64) : kNoLineLimit;
  const uint32_t order_seed = fdp.ConsumeIntegral<uint32_t>();
  const std::string bytes = fdp.ConsumeRemainingBytesAsString();

  const std::vector<std::string> all_lines = fuzz::MemoryLines(bytes);
  const auto total = static_cast<int64_t>(all_lines.size());

  MemoryLineSource source(bytes);
  RecordIndex index;
  index.Reset();
  IndexScanProgress last;
  const IndexScanResult scan = BuildRecordIndex(
      source, index, [&](const IndexScanProgress& p) { last = p; }, limit);
  FUZZ_CHECK(scan.error == 0);
  FUZZ_CHECK(scan.total_lines == total);
  FUZZ_CHECK(scan.processed_lines == std::min(total, limit));
  FUZZ_CHECK(scan.over_limit == (total > limit));
  FUZZ_CHECK(last.lines_read == total);
  FUZZ_CHECK(static_cast<int64_t>(index.slots.size()) == index.count + 1);

  // Header lines within the limit; the last one is dropped when the limit is reached.
  int64_t headers = 0;
  for (int64_t n = 1; n <= std::min(total, limit); ++n)
    headers += IsRecordHeaderLine(all_lines[static_cast<size_t>(n - 1)]);
  if (limit != kNoLineLimit && total >= limit && headers > 0) --headers;
  FUZZ_CHECK(index.count == headers);

  for (int64_t r = 1; r <= index.count; ++r) {
    const IndexEntry& e = index.slots[static_cast<size_t>(r)];
    FUZZ_CHECK(e.start_line >= 1 && e.end_line <= total);
    if (r > 1) {
      const IndexEntry& before = index.slots[static_cast<size_t>(r - 1)];
      FUZZ_CHECK(e.start_line == before.end_line);
      FUZZ_CHECK(e.end_line > e.start_line);
      FUZZ_CHECK(e.offset > before.offset || r == 2);
    }
  }

  // The records in file order.
  std::vector<std::vector<std::string>> records(static_cast<size_t>(index.count) + 1);
  {
    MemoryLineSource reading(bytes);
    for (int64_t r = 1; r <= index.count; ++r) {
      records[static_cast<size_t>(r)] = RecordLines(reading, index, r);
      const auto& lines = records[static_cast<size_t>(r)];
      FUZZ_CHECK(!lines.empty());
      FUZZ_CHECK(r == 1 || IsRecordHeaderLine(lines.front()));
      int64_t marks = 0;
      for (const std::string& line : lines) marks += IsRecordHeaderLine(line);
      FUZZ_CHECK(marks == 1);
    }
  }
  if (limit == kNoLineLimit && index.count > 0) {
    std::vector<std::string> joined;
    for (int64_t r = 1; r <= index.count; ++r)
      for (const std::string& line : records[static_cast<size_t>(r)]) joined.push_back(line);
    FUZZ_CHECK(joined == all_lines);
  }

  // Saved, loaded and fitted: the same index, from memory and from a file.
  // (No tool saves the index of a file without records, and none loads one.)
  if (index.count == 0) return 0;
  StringSink saved;
  FUZZ_CHECK(WriteRecordIndex(saved, index, 1));
  RecordIndex loaded;
  const IndexLoad parse = ParseRecordIndex(saved.bytes(), loaded);
  FUZZ_CHECK(parse.refusal == IndexRefusal::kNone);
  MemoryLineSource fit_source(bytes);
  FUZZ_CHECK(FitRecordIndex(fit_source, loaded, limit).refusal == IndexRefusal::kNone);
  FUZZ_CHECK(SameEntries(loaded, index));

  file.Set(bytes);
  LineReader reader;
  FUZZ_CHECK(reader.Open(file.Path()));
  RecordIndex from_file;
  FUZZ_CHECK(ParseRecordIndex(saved.bytes(), from_file).refusal == IndexRefusal::kNone);
  FUZZ_CHECK(FitRecordIndex(reader, from_file, limit).refusal == IndexRefusal::kNone);
  FUZZ_CHECK(SameEntries(from_file, index));

  // In another order (the sifter's P, N and record numbers), through the file.
  uint32_t state = order_seed | 1;
  for (int64_t k = 0; k < std::min<int64_t>(index.count, 8); ++k) {
    state = state * 1103515245u + 12345u;
    const int64_t r = 1 + static_cast<int64_t>(state >> 8) % index.count;
    FUZZ_CHECK(RecordLines(reader, from_file, r) == records[static_cast<size_t>(r)]);
  }
  return 0;
}
