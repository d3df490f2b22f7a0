/*
 * Checks how bytes are cut into lines, and the byte offsets reported for each line. One table of
 * cases goes through both the in-memory source and the file reader by way of a shared helper, so
 * the two must agree on line ends, stray CRs and Ctrl-Z. A separate test covers a very long line
 * and seeking.
 */
#include "console/file_streams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/files.h"
#include "support/temp_dir.h"

namespace tnvx {
namespace {

// Offsets count bytes from 0, and the end excludes the line-end bytes: in "ab\r\ncd\r\n" the
// second line is {4, 6}. Give one offset pair per line, since both lists are read with the same
// index.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  std::vector<std::pair<int64_t, int64_t>> offsets;  // line start, line end
};

const std::vector<LineCase>& Cases() {
  // Only the CR directly before an LF belongs to the line end: "first\r\r\n" yields "first\r"
  // ending at 6, and the next line starts at 8. The literals are split after \x1a because a hex
  // escape would swallow the hex digits that follow.
  static const std::vector<LineCase> cases = {
      {"Empty", "", {}, {}},
      {"CrLf", "ab\r\ncd\r\n", {"ab", "cd"}, {{0, 2}, {4, 6}}},
      {"LoneLf", "ab\ncd\n", {"ab", "cd"}, {{0, 2}, {3, 5}}},
      {"LastLineWithoutEnd", "ab\r\ncd", {"ab", "cd"}, {{0, 2}, {4, 6}}},
      {"ExtraCrIsAByteOfTheLine", "first\r\r\n\r\n", {"first\r", ""}, {{0, 6}, {8, 8}}},
      {"LineOfOneCr", "\r\r\n", {"\r"}, {{0, 1}}},
      {"LastLineEndingInLoneCr", "ab\r", {"ab\r"}, {{0, 3}}},
      {"EmptyLines", "\r\n\n\r\n", {"", "", ""}, {{0, 0}, {2, 2}, {3, 3}}},
      {"CtrlZEndsInput",
       "ab\r\ncd\x1a"
       "ef\r\n",
       {"ab", "cd"},
       {{0, 2}, {4, 6}}},
      {"CtrlZAtLineStart",
       "ab\r\n\x1a"
       "cd\r\n",
       {"ab"},
       {{0, 2}}},
      {"CrInsideLine", "a\rb\n", {"a\rb"}, {{0, 3}}},
  };
  return cases;
}

void ExpectLines(LineSource& source, const LineCase& c) {
  std::string_view line;
  size_t k = 0;
  while (source.Next(line)) {
    // Ends the helper before a surplus line could index past the expected lists.
    ASSERT_LT(k, c.lines.size()) << c.name;
    EXPECT_EQ(line, c.lines[k]) << c.name << " line " << k;
    EXPECT_EQ(source.LineStart(), c.offsets[k].first) << c.name << " line " << k;
    EXPECT_EQ(source.LineEnd(), c.offsets[k].second) << c.name << " line " << k;
    ++k;
  }
  // Catches a source that stops too early, which the loop alone would accept.
  EXPECT_EQ(k, c.lines.size()) << c.name;
  EXPECT_EQ(source.Error(), 0) << c.name;
}

TEST(LineRule, MemoryAndFileReadersAgreeOnEveryCase) {
  const auto dir = testing::MakeTempDir("tnvx-streams");
  for (const LineCase& c : Cases()) {
    MemoryLineSource memory(c.bytes);
    ExpectLines(memory, c);
    const std::string path = (dir / "in.txt").string();
    // Binary mode keeps CR and LF as given, and the temporary stream closes at the end of the
    // statement, so the bytes are in the file before the reader opens it.
    std::ofstream(path, std::ios::binary) << c.bytes;
    LineReader file;
    ASSERT_TRUE(file.Open(path)) << c.name;
    ExpectLines(file, c);
  }
  std::filesystem::remove_all(dir);
}

TEST(LineRule, LongLineAcrossBlocksIsOneLineAndSeekRereads) {
  const auto dir = testing::MakeTempDir("tnvx-streams");
  const std::string path = (dir / "long.txt").string();
  const std::string long_line(300000, 'x');
  std::ofstream(path, std::ios::binary) << "a\r\n" << long_line << "\r\nb\n";
  LineReader reader;
  ASSERT_TRUE(reader.Open(path));
  std::string_view line;
  ASSERT_TRUE(reader.Next(line));
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line.size(), long_line.size());
  EXPECT_EQ(reader.LineStart(), 3);
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "b");
  EXPECT_FALSE(reader.Next(line));
  // Offset 3 + 300000 + 2 = 300005 is the first byte of "b". The reader has already reported the
  // end of input, so seeking must also make it readable again.
  ASSERT_TRUE(reader.Seek(3 + static_cast<int64_t>(long_line.size()) + 2));
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "b");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tnvx
