#include "records/export_engine.h"

#include <gtest/gtest.h>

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

std::string Export(Format format, const std::string& records) {
  FieldTable table;
  FieldTableError error;
  EXPECT_TRUE(ParseFieldTable(ReadSource("data/ris_map.txt"), table, error));
  StringSink out;
  const std::unique_ptr<RecordWriter> writer = MakeRecordWriter(format, table, out);
  writer->Begin();
  MemoryLineSource in(records);
  EXPECT_TRUE(ExportRecords(in, *writer).rewrite.ok());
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

}  // namespace
}  // namespace tnvx
