// What a long line costs the command line in memory: standard input read by
// DescriptorLineSource, reformatting from a file to a file, and the exports,
// each in a child process so that its peak is its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "batch/streams.h"
#include "files/files.h"
#include "records/export_engine.h"
#include "records/reformat_engine.h"
#include "support/long_lines.h"
#include "support/program_copy.h"
#include "support/temp_dir.h"

namespace tnvx {
namespace {

using testing::PeakInChild;

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kLine = 128 * kMiB;

// `head`, a line of kLine NUL bytes (a hole: nothing on disk), then `tail`.
void MakeFile(const std::string& path, const std::string& head, const std::string& tail) {
  testing::MakeSparse(path, head, kLine, tail);
}

using LongLines = testing::LongLinesTest;

// Standard input's reader grows its buffer without filling it or copying it
// through a second one: the line once, and a block.
TEST_F(LongLines, StandardInputHoldsALongLineOnce) {
  const std::string path = Path("long.txt");
  MakeFile(path, "", "\r\nend\r\n");
  const int64_t peak = PeakInChild([&] {
    const int fd = ::open(path.c_str(), O_RDONLY);
    batch::DescriptorLineSource in(fd);
    std::string_view line;
    const bool read = in.Next(line) && static_cast<int64_t>(line.size()) == kLine &&
                      in.Next(line) && line == "end" && !in.Next(line) && in.Error() == 0;
    ::close(fd);
    return read;
  });
  ASSERT_GE(peak, 0);
  EXPECT_GE(peak, kLine);
  EXPECT_LT(peak, kLine + 16 * kMiB);
}

// Reformatting a field of one long line holds it once too, the descriptor
// field's end waiting for the steps at its end included.
TEST_F(LongLines, ReformattingHoldsALongLineOnce) {
  for (const std::string tag : {"TI- ", "DE- "}) {
    SCOPED_TRACE(tag);
    const std::string path = Path("long.pro");
    const std::string output = Path("long.fmt");
    MakeFile(path, "Record - 1 \r\n\r\n" + tag, "x^  \r\n\r\n");
    const int64_t peak = PeakInChild([&] {
      LineReader in;
      SafeWriter out;
      if (!in.Open(path) || !out.Open(output)) return false;
      const RewriteResult result = ReformatRecords(in, out, {});
      return result.ok() && result.counters.record_count == 1 && out.Commit();
    });
    ASSERT_GE(peak, 0);
    EXPECT_LT(peak, kLine + 16 * kMiB);
    // "x^  ": a descriptor's caret at its end becomes ", " after the blanks
    // are cut; any other field's caret ", " at once, one blank of the run kept.
    const uintmax_t head = 15 + tag.size();
    EXPECT_EQ(std::filesystem::file_size(output),
              head + static_cast<uintmax_t>(kLine) + (tag == "DE- " ? 3 : 4) + 4);
  }
}

// Counts what it is given, and keeps none of it.
class CountingSink final : public ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    count += static_cast<int64_t>(bytes.size());
    return true;
  }
  int Error() const override { return 0; }
  int64_t count = 0;
};

// Every export holds a field of one long line once, joined, and not as its
// reader's line as well, though the record is whole before its entry is
// written (RIS's type and BibTeX's key may come from the fields after it).
TEST_F(LongLines, EveryExportHoldsALongLineOnce) {
  constexpr int64_t kText = 48 * kMiB;
  // Written a megabyte at a time: the test holds no long text of its own.
  std::string words;
  while (words.size() < static_cast<size_t>(kMiB)) words += "regional history of the parish ";
  const std::string path = Path("long.PRO");
  {
    std::ofstream file(path, std::ios::binary);
    file << "Record - 1 \r\n\r\nAB- ";
    for (int64_t n = 0; n < kText; n += static_cast<int64_t>(words.size())) file << words;
    file << "\r\nAU- Doe, Jane\r\nPY- 1999\r\nDT- Book\r\n";
  }
  std::ifstream map(std::string(TNVX_SOURCE_DIR) + "/data/ris_map.txt", std::ios::binary);
  FieldTable table;
  FieldTableError error;
  const std::string map_text{std::istreambuf_iterator<char>(map), {}};
  ASSERT_TRUE(ParseFieldTable(map_text, table, error));
  for (const Format format : {Format::kRis, Format::kBibtex, Format::kCslJson}) {
    SCOPED_TRACE(FormatExtension(format));
    const int64_t peak = PeakInChild([&] {
      LineReader in;
      CountingSink out;
      if (!in.Open(path)) return false;
      const std::unique_ptr<RecordWriter> writer = MakeRecordWriter(format, table, out);
      writer->Begin();
      const ExportResult result = ExportRecords(in, *writer);
      return result.rewrite.ok() && result.records == 1 && writer->End() && out.count > kText;
    });
    ASSERT_GE(peak, 0);
    EXPECT_GE(peak, kText);
    EXPECT_LT(peak, kText + 16 * kMiB);
  }
}

}  // namespace
}  // namespace tnvx
