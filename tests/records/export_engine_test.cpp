#include "records/export_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "files/errors.h"
#include "files/reader.h"
#include "records/field_table_engine.h"
#include "records/rewrite_test_support.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

using testing::LinesOnly;

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(TNVX_SOURCE_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

// Bytes in memory handed out as a reader that holds `held` bytes at most
// hands them (NextPiece): whole lines while they fit, a longer line in cut
// parts (none holding a LF, none ending right after a CR), the first of at
// least `held` bytes, the others of `then`.
class InParts final : public LineSource {
 public:
  InParts(std::string_view bytes, size_t held, size_t then)
      : bytes_(bytes), held_(held), then_(then) {}
  bool Next(std::string_view&) override { return false; }
  int64_t LineStart() const override { return 0; }
  int64_t LineEnd() const override { return 0; }
  bool Seek(int64_t) override { return false; }
  int Error() const override { return 0; }
  bool ReadsBlocks() const override { return true; }
  bool NextBlock(LineBlock& block) override { return NextPiece(block, 0); }
  bool NextPiece(LineBlock& block, size_t) override {
    if (pos_ == bytes_.size()) return false;
    const std::string_view window = bytes_.substr(pos_, in_line_ ? then_ : held_ + 1);
    const size_t lf = window.rfind('\n');
    size_t n = lf != std::string_view::npos ? lf + 1 : window.size();
    const bool cut = lf == std::string_view::npos && pos_ + n < bytes_.size();
    if (cut && window.back() == '\r') --n;
    in_line_ = cut;
    block = {bytes_.data() + pos_, bytes_.data() + pos_ + n, pos_ + n == bytes_.size(), cut};
    pos_ += n;
    return true;
  }

 private:
  std::string_view bytes_;
  size_t held_, then_;
  size_t pos_ = 0;
  bool in_line_ = false;
};

FieldTable Table() {
  FieldTable table;
  FieldTableError error;
  EXPECT_TRUE(ParseFieldTable(ReadSource("data/ris_map.txt"), table, error));
  return table;
}

// What a run wrote, and its counts.
struct Run {
  std::string bytes;
  int64_t lines = 0, headers = 0, records = 0;
  bool operator==(const Run&) const = default;
  friend void PrintTo(const Run& r, std::ostream* os) {
    *os << r.lines << " lines, " << r.headers << " headers, " << r.records
        << " records: " << ::testing::PrintToString(r.bytes.substr(0, 200));
  }
};

Run ExportFrom(Format format, LineSource& in, const ExportSpread& spread = {}) {
  const FieldTable table = Table();
  StringSink out;
  const std::unique_ptr<RecordWriter> writer = MakeRecordWriter(format, table, out);
  writer->Begin();
  const ExportResult result = ExportRecords(in, *writer, {}, spread);
  EXPECT_TRUE(result.rewrite.ok());
  EXPECT_TRUE(writer->End());
  return {out.bytes(), result.rewrite.counters.line_number, result.rewrite.counters.record_count,
          result.records};
}

std::string Export(Format format, const std::string& records, const ExportSpread& spread = {},
                   bool by_line = false) {
  MemoryLineSource in(records);
  LinesOnly lines(records);
  return ExportFrom(format, by_line ? static_cast<LineSource&>(lines) : in, spread).bytes;
}

// What the exports wrote for these files, byte for byte: the tagged sample,
// and records made to be hard (names, citations, marks, runs of blanks, PC
// bytes, control bytes, fields repeated, empty and without tags, header
// lines of every form).
TEST(ExportEngineTest, EveryFormatWritesTheBytesItWrote) {
  const struct {
    std::string records, expected;
    Format format;
  } cases[] = {
      {"samples/expected/tagged.PRO", "samples/expected/tagged.BIB", Format::kBibtex},
      {"samples/expected/tagged.PRO", "samples/expected/tagged.JSON", Format::kCslJson},
      {"tests/records/data/exports.PRO", "tests/records/data/exports.RIS", Format::kRis},
      {"tests/records/data/exports.PRO", "tests/records/data/exports.BIB", Format::kBibtex},
      {"tests/records/data/exports.PRO", "tests/records/data/exports.JSON", Format::kCslJson},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Export(c.format, ReadSource(c.records)), ReadSource(c.expected)) << c.expected;
}

// The same bytes however the records are spread over threads: a batch a
// record, on threads or on the caller's, and records written whole between
// batches; the keys given in the records' order whichever thread asked.
TEST(ExportEngineTest, TheBytesDoNotDependOnTheThreads) {
  const struct {
    ExportSpread spread;
    const char* what;
  } spreads[] = {
      {{1, 3, 1 << 20}, "a batch a record, three threads"},
      {{1, 0, 1 << 20}, "a batch a record, no thread"},
      {{300, 2, 200}, "the larger records whole between batches"},
      {{1, 2, 0}, "every record whole"},
  };
  const std::string records = ReadSource("tests/records/data/exports.PRO");
  for (const auto& [format, expected] :
       {std::pair{Format::kRis, "RIS"}, {Format::kBibtex, "BIB"}, {Format::kCslJson, "JSON"}}) {
    const std::string want = ReadSource(std::string("tests/records/data/exports.") + expected);
    for (const auto& s : spreads)
      EXPECT_EQ(Export(format, records, s.spread), want) << expected << ": " << s.what;
    EXPECT_EQ(Export(format, records, {}, true), want) << expected << ": read a line at a time";
  }
}

// Read a block at a time or a line at a time, the records, their bytes and
// the counts are the same: line ends of either kind or none, a Ctrl-Z that
// ends the input, header lines and lines that only look like them, records
// written whole; and a file read by its reader in blocks that cut records.
TEST(ExportEngineTest, ABlockAtATimeReadsTheLinesALineAtATimeReads) {
  const std::string sixteen(16, ' ');
  const std::string cases[] = {
      "",
      "no record here\r\nRecorder - 1\r\n",
      "Record - 1\r\nTI- one\r\nRecord - 2\nTI- two\nAU- Roe, A.",
      "before\r\nRecord - 1\r\nTI- one\x1a after\r\nRecord - 2\r\nTI- lost\r\n",
      "Record - 1\r\nTI- one\r\n\x1aRecord - 2\r\n",
      "Record - 1\r\nTI- one\r\x1a",
      "Record - 1\r\r\nTI- a CR of its own\r\n\r\n",
      "Record" + sixteen + "- 1\r\nTI- sixteen blanks\r\nRecord " + sixteen +
          "- 2\r\nTI- seventeen\r\n",
      "Record -\r\nR\r\nRecord\r\nRecord-\r\n Record - 2\r\nTI- x\r\nRecord - 3",
      "\r\n\r\nRecord - 1\r\n\r\nTI- wrapped\r\n    on\r\nRecord - 2\r\nRecord - 3\r\n",
      // A header line cut by a lone LF is joined again, and begins a record.
      "Record - 1\r\nTI- one\r\n\r\nRecord\n - 2 \r\n\r\nTI- two\r\n",
  };
  const ExportSpread spreads[] = {{}, {1, 2, 20}, {1, 0, 0}};
  for (const std::string& records : cases) {
    for (const Format format : {Format::kRis, Format::kBibtex, Format::kCslJson}) {
      for (const ExportSpread& spread : spreads) {
        MemoryLineSource by_block(records);
        LinesOnly by_line(records);
        const auto run = ExportFrom(format, by_block, spread);
        EXPECT_EQ(run, ExportFrom(format, by_line, spread))
            << FormatExtension(format) << " of " << ::testing::PrintToString(records)
            << ", records whole from " << spread.whole_bytes;
        // The records counted are the records written.
        MemoryLineSource again(records);
        EXPECT_EQ(run.records,
                  ReadTaggedRecords(again, [](const TaggedRecord&) { return true; }).records)
            << ::testing::PrintToString(records);
      }
    }
  }
  // Some 300 KB of records, every line end and blank run of the hard ones,
  // in a file.
  const std::string hard = ReadSource("tests/records/data/exports.PRO");
  std::string many;
  while (many.size() < 300 * 1024) many += hard;
  const testing::ScratchDir dir;
  dir.Write("many.PRO", many);
  for (const Format format : {Format::kRis, Format::kBibtex}) {
    LineReader file;
    ASSERT_TRUE(file.Open(dir.Join("many.PRO")));
    LinesOnly by_line(many);
    EXPECT_EQ(ExportFrom(format, file), ExportFrom(format, by_line)) << FormatExtension(format);
  }
}

// A line handed in parts gives what it gives whole: parts cut in blank
// runs, marks, CR LF, header lines and Ctrl-Z, the line going on through
// several parts or ending in the next.
TEST(ExportEngineTest, ALineInPartsGivesWhatItGivesWhole) {
  const std::string hard = ReadSource("tests/records/data/exports.PRO");
  const std::string cases[] = {
      hard,
      "Record - 1\r\nTI- one\x1a after\r\n",
      "Record - 1\r\nTI- a CR\r of its own\r\r\nAB- x" + std::string(40, ' ') + "y\r\n",
      "Record - 1\r\nTI- ends without a line end",
  };
  for (const std::string& records : cases) {
    for (const Format format : {Format::kRis, Format::kBibtex, Format::kCslJson}) {
      MemoryLineSource whole(records);
      const tnvx::Run want = ExportFrom(format, whole);
      for (const auto& [held, then] : {std::pair<size_t, size_t>{32, 2},
                                       {33, 3},
                                       {40, 5},
                                       {61, 16},
                                       {1000, 7},
                                       {1000, 1000}}) {
        InParts parts(records, held, then);
        EXPECT_EQ(ExportFrom(format, parts), want)
            << FormatExtension(format) << " of " << ::testing::PrintToString(records.substr(0, 40))
            << " held " << held << ", then " << then;
      }
    }
  }
}

// A write that fails on a record written whole stops the run and is told,
// whichever record follows and however the lines are read.
TEST(ExportEngineTest, AFailedWriteOfARecordWrittenWholeStopsTheRun) {
  std::string words;
  while (words.size() < 2 * 1024 * 1024) words += "regional history of the parish ";
  std::string records = "Record - 1 \r\nTI- " + words + "\r\n";
  for (int r = 2; r <= 50; ++r) records += "Record - " + std::to_string(r) + " \r\nTI- short\r\n";
  const FieldTable table = Table();
  for (const bool by_line : {false, true}) {
    testing::FullSink out(1000, kErrorDiskFull);
    const std::unique_ptr<RecordWriter> writer = MakeRecordWriter(Format::kRis, table, out);
    MemoryLineSource source(records);
    LinesOnly lines(records);
    const ExportResult result =
        ExportRecords(by_line ? static_cast<LineSource&>(lines) : source, *writer);
    EXPECT_EQ(result.rewrite.write_error, kErrorDiskFull) << by_line;
    EXPECT_LT(result.records, 50) << by_line;
  }
}

// Tells the largest write it was given.
class LargestWriteSink final : public ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    largest = std::max(largest, bytes.size());
    return true;
  }
  int Error() const override { return 0; }
  size_t largest = 0;
};

// A value of megabytes goes to the output as it is made, whatever the
// format: the output never holds the entry whole.
TEST(ExportEngineTest, AValueOfMegabytesGoesOutAPieceAtATime) {
  std::string words;
  while (words.size() < 4 * 1024 * 1024) words += "regional history of the parish ";
  const std::string records = "Record - 1 \r\n\r\nTI- " + words + "\r\nAU- Doe, Jane\r\n";
  const FieldTable table = Table();
  for (const Format format : {Format::kRis, Format::kBibtex, Format::kCslJson}) {
    LargestWriteSink out;
    const std::unique_ptr<RecordWriter> writer = MakeRecordWriter(format, table, out);
    writer->Begin();
    MemoryLineSource in(records);
    EXPECT_TRUE(ExportRecords(in, *writer).rewrite.ok());
    EXPECT_TRUE(writer->End());
    EXPECT_LT(out.largest, 256u * 1024) << FormatExtension(format);
  }
}

}  // namespace
}  // namespace tnvx
