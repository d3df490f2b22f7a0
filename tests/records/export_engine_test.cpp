#include "records/export_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace tnvx {
namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(TNVX_SOURCE_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Export(Format format, const std::string& records, const ExportSpread& spread = {}) {
  FieldTable table;
  FieldTableError error;
  EXPECT_TRUE(ParseFieldTable(ReadSource("data/ris_map.txt"), table, error));
  StringSink out;
  const std::unique_ptr<RecordWriter> writer = MakeRecordWriter(format, table, out);
  writer->Begin();
  MemoryLineSource in(records);
  EXPECT_TRUE(ExportRecords(in, *writer, {}, spread).rewrite.ok());
  EXPECT_TRUE(writer->End());
  return out.bytes();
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
  FieldTable table;
  FieldTableError error;
  ASSERT_TRUE(ParseFieldTable(ReadSource("data/ris_map.txt"), table, error));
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
