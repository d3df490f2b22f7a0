// What a long line costs the rewriters in memory, each run in a child
// process so that its peak is its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "files/files.h"
#include "records/page_break_engine.h"
#include "records/renumber_engine.h"
#include "support/long_lines.h"
#include "support/program_copy.h"

namespace tnvx {
namespace {

using testing::PeakInChild;
using LongLines = testing::LongLinesTest;

constexpr int64_t kMiB = 1024 * 1024;

// Written back, a long line is still held once: the rewriters clean it into
// the output a piece at a time, and the sink passes whole pieces on.
TEST_F(LongLines, RewritersHoldALongLineOnce) {
  constexpr int64_t kLine = 256 * kMiB;
  const std::string path = Path("long.pro");
  testing::MakeSparse(path, "", kLine, "\r\nRecord - 4 \r\n");
  const std::string output = Path("out.pro");
  using Run = RewriteResult (*)(LineSource&, ByteSink&);
  const std::pair<Run, std::string> runs[] = {
      {[](LineSource& in, ByteSink& out) { return RenumberRecords(in, out, {}); }, "Record - 1"},
      {[](LineSource& in, ByteSink& out) { return InsertPageBreaks(in, out, 1, {}); },
       "Record - 4 "},
  };
  for (const auto& [run, header] : runs) {
    const Run rewrite = run;  // a lambda may not capture a structured binding (clang 14)
    const int64_t peak = PeakInChild([&] {
      LineReader in;
      SafeWriter out;
      if (!in.Open(path) || !out.Open(output)) return false;
      const RewriteResult result = rewrite(in, out);
      return result.ok() && result.counters.record_count == 1 && out.Commit();
    });
    ASSERT_GE(peak, 0);
    EXPECT_LT(peak, kLine + 16 * kMiB);
    EXPECT_EQ(std::filesystem::file_size(output),
              static_cast<uintmax_t>(kLine) + 4 + header.size());
  }
}

}  // namespace
}  // namespace tnvx
