// What a long line costs in memory: a child process reads it, so its peak
// and its limits are its own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "files/files.h"
#include "support/long_lines.h"
#include "support/program_copy.h"
#include "support/temp_dir.h"

namespace tnvx {
namespace {

using testing::PeakInChild;
using testing::RunInChild;
using testing::StatusKiB;

constexpr int64_t kMiB = 1024 * 1024;

// A file of `size` NUL bytes (a hole: nothing on disk) followed by `tail`.
void MakeSparse(const std::string& path, int64_t size, const std::string& tail) {
  testing::MakeSparse(path, "", size, tail);
}

using LongLines = testing::LongLinesTest;

// A 256 MB line is held once: the reader's peak is about the line plus a
// block, not twice the line (a copy, or a buffer doubled by copying).
TEST_F(LongLines, LineIsHeldOnce) {
  constexpr int64_t kLine = 256 * kMiB;
  const std::string path = Path("long.txt");
  MakeSparse(path, kLine, "\r\nend\r\n");
  const int64_t peak = PeakInChild([&] {
    LineReader reader;
    std::string_view line;
    return reader.Open(path) && reader.Next(line) && static_cast<int64_t>(line.size()) == kLine &&
           reader.Next(line) && line == "end" && !reader.Next(line);
  });
  ASSERT_GE(peak, 0);
  std::printf("peak for a %lld MB line: %.1f MB\n", static_cast<long long>(kLine / kMiB),
              static_cast<double>(peak) / kMiB);
  EXPECT_GE(peak, kLine);
  EXPECT_LT(peak, kLine + 16 * kMiB);
}

// A line that does not fit in memory fails with 8 ("Not enough memory"),
// never a crash; counting it needs no memory for it at all.
TEST_F(LongLines, LineTooLongForMemoryIsError8) {
  const std::string path = Path("huge.txt");
  MakeSparse(path, 512 * kMiB, "\r\nafter\r\n");
  const int failed_check = RunInChild([&] {
    const int64_t size_kib = StatusKiB("VmSize");
    const rlim_t limit = static_cast<rlim_t>(size_kib * 1024 + 192 * kMiB);
    const struct rlimit as = {limit, limit};
    if (::setrlimit(RLIMIT_AS, &as) != 0) return 1;
    {
      LineReader reader;
      std::string_view line;
      if (!reader.Open(path)) return 2;
      if (reader.Next(line)) return 3;
      if (reader.Error() != 8 || DosErrorNumber() != 8) return 4;
      if (reader.Next(line)) return 5;  // stays ended
    }
    {
      LineReader reader;
      std::string line;
      if (!reader.Open(path) || reader.ReadLine(line) || DosErrorNumber() != 8) return 6;
    }
    std::string whole;
    if (ReadWholeFile(path, whole) || DosErrorNumber() != 8) return 7;
    if (CountLines(path) != 2) return 8;
    return 0;
  });
  EXPECT_EQ(failed_check, 0);
}

}  // namespace
}  // namespace tnvx
