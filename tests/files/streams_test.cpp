/*
 * Feeds the same bytes through each way of reading lines and checks that the answers agree, then
 * checks how buffered output is cut into pieces and how failures surface. A small table with
 * hand-written lines and offsets pins the rule down for the memory source and the file reader. The
 * memory source then serves as the reference for larger files built around the 64 KB block, for
 * the scanner and for random bytes. The output tests put recording or failing sinks under a
 * BufferedSink. The last test makes a read fail through the process-wide fault hook, which it has
 * to clear again.
 */
#include "files/streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/line_sources.h"
#include "support/temp_dir.h"

namespace tnvx {
namespace {

// One input and what must be read from it. `lines` and `offsets` need equally many entries,
// because ExpectLines indexes both with one counter and checks it against `lines` only.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  // Offsets count bytes from the start of the input, and the end is exclusive and stops before the
  // line end. In "first\r\r\n\r\n" the second CR and the LF at 6 and 7 end the first line, so it
  // is 0 to 6 and the empty one after it is 8 to 8.
  std::vector<std::pair<int64_t, int64_t>> offsets;  // line start, line end
};

// Literals with a Ctrl-Z are split right after \x1a, since a hex escape takes in every hex digit
// that follows and would swallow the "ef" or "cd".
const std::vector<LineCase>& Cases() {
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

// Reads the source to its end and compares each line and its offsets. An ASSERT here leaves only
// this helper, so the calling test goes on with its next reader.
void ExpectLines(LineSource& source, const LineCase& c) {
  std::string_view line;
  size_t k = 0;
  while (source.Next(line)) {
    // Must come before the indexing below: a source that gives too many lines would otherwise read
    // past the end of the vectors.
    ASSERT_LT(k, c.lines.size()) << c.name;
    EXPECT_EQ(line, c.lines[k]) << c.name << " line " << k;
    EXPECT_EQ(source.LineStart(), c.offsets[k].first) << c.name << " line " << k;
    EXPECT_EQ(source.LineEnd(), c.offsets[k].second) << c.name << " line " << k;
    ++k;
  }
  // The loop catches a line too many, this a source that stops too early.
  EXPECT_EQ(k, c.lines.size()) << c.name;
  // Next returns false at the end and on a failure alike, so only the error number tells them
  // apart.
  EXPECT_EQ(source.Error(), 0) << c.name;
}

TEST(LineRule, MemoryAndFileReadersAgreeOnEveryCase) {
  const auto dir = testing::MakeTempDir("tnvx-streams");
  for (const LineCase& c : Cases()) {
    MemoryLineSource memory(c.bytes);
    ExpectLines(memory, c);
    const std::string path = (dir / "in.txt").string();
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the reader opens it. Opening it again for the next case empties the file first.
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
  // Longer than four 64 KB blocks, so the line has to be put together from several reads.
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
  // The "b" is at 3 + 300000 + 2 = 300005: the bytes of "a\r\n", the long line and its CR LF. The
  // reader has already reported its end here, so Seek must also make it read again.
  ASSERT_TRUE(reader.Seek(3 + static_cast<int64_t>(long_line.size()) + 2));
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "b");
  std::filesystem::remove_all(dir);
}

// Files whose lines end on or across the reader's 64 KB block boundary.
std::vector<std::pair<std::string, std::string>> BoundaryFiles() {
  constexpr size_t kBlock = 64 * 1024;
  // One byte short of a block, so the next byte appended is the block's last, at offset 65535.
  // With "\r\n" added the CR closes the first block and the LF opens the second at 65536.
  const std::string fill(kBlock - 1, 'x');
  return {
      {"CrEndsBlockLfStartsNext", fill + "\r\nb\r\n"},
      {"LfIsLastByteOfBlock", fill + "\nb"},
      {"CrAloneAtBlockEnd", fill + "\r"},
      {"CtrlZFirstByteOfBlock", std::string(kBlock, 'y') + "\x1a"
                                                           "after\r\n"},
      {"CtrlZAfterLineAcrossBlocks", std::string(kBlock + 10, 'z') + "\x1a"},
      {"LineOfThreeBlocks", std::string(3 * kBlock + 7, 'w') + "\r\nend"},
      {"EmptyLinesAcrossBlock", fill + "\n\n\n\r\n"},
      {"ManyShortLines",
       [] {
         std::string many;
         for (int i = 0; i < 100000; ++i)
           many += "line " + std::to_string(i) + (i % 3 ? "\r\n" : "\n");
         return many;
       }()},
  };
}

// Handed in pieces, a file's bytes come as they stand: a line longer than a
// piece in cut blocks (no LF in them, none ending on a CR, the first of a
// line a piece long at least), every other block of whole lines.
TEST(LineRule, PiecesOfALongLineAreItsBytesAsTheyStand) {
  constexpr size_t kBlock = 64 * 1024;
  auto files = BoundaryFiles();
  // The CR is the last byte of the second block, at offset 131071. Here an LF follows and makes it
  // part of the line end; in the next file an "x" follows and it is a byte of the line.
  files.push_back({"CrLfAtACut", std::string(2 * kBlock - 1, 'x') + "\r\nb\r\n"});
  files.push_back({"LoneCrAtACut", std::string(2 * kBlock - 1, 'x') + "\rx\r\n"});
  files.push_back({"LongLineAfterShortOnes", "a\r\nb\n" + std::string(5 * kBlock, 'v') + "\n"});
  const auto dir = testing::MakeTempDir("tnvx-streams");
  const std::string path = (dir / "pieces.txt").string();
  for (const auto& [name, bytes] : files) {
    std::ofstream(path, std::ios::binary) << bytes;
    LineReader reader;
    ASSERT_TRUE(reader.Open(path)) << name;
    std::string read;
    bool in_line = false;
    LineBlock block;
    while (reader.NextPiece(block, kBlock + 1)) {
      const std::string_view got(block.begin, static_cast<size_t>(block.end - block.begin));
      if (block.cut) {
        EXPECT_EQ(got.find('\n'), std::string_view::npos) << name;
        // A CR at the cut could be half of a CR LF, which whoever gets the piece could not tell
        // until the next one came.
        EXPECT_NE(got.back(), '\r') << name;
        // Only the piece that begins a line must be full length; the ones that continue it may be
        // shorter.
        if (!in_line) {
          EXPECT_GT(got.size(), kBlock) << name;
        }
      } else {
        EXPECT_TRUE(block.last || got.ends_with('\n')) << name;
      }
      in_line = block.cut;
      read += got;
    }
    EXPECT_EQ(reader.Error(), 0) << name;
    // Pieces do not stop at a Ctrl-Z: the "after\r\n" behind one in BoundaryFiles is expected here
    // too.
    EXPECT_EQ(read, bytes) << name;
  }
  std::filesystem::remove_all(dir);
}

// CountLines gives the number of lines the reader reads, without holding a line.
TEST(LineRule, CountLinesCountsWhatTheReaderReads) {
  const auto dir = testing::MakeTempDir("tnvx-streams");
  const std::string path = (dir / "in.txt").string();
  std::vector<std::pair<std::string, std::string>> files = BoundaryFiles();
  for (const LineCase& c : Cases()) files.emplace_back(c.name, c.bytes);
  for (const auto& [name, bytes] : files) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    LineReader reader;
    ASSERT_TRUE(reader.Open(path)) << name;
    MemoryLineSource memory(bytes);
    std::string_view line, expected;
    int64_t lines = 0;
    while (reader.Next(line)) {
      // Both sources advance in step, so a line missing from the memory source shows at once, and
      // the check after the loop finds one it has left over.
      ASSERT_TRUE(memory.Next(expected)) << name;
      ASSERT_EQ(line, expected) << name << " line " << lines;
      ASSERT_EQ(reader.LineStart(), memory.LineStart()) << name << " line " << lines;
      ++lines;
    }
    EXPECT_FALSE(memory.Next(expected)) << name;
    EXPECT_EQ(CountLines(path), lines) << name;
    EXPECT_EQ(DosErrorNumber(), 0) << name;
  }
  // A file that cannot be opened gives -1, which keeps it apart from an empty one with its 0
  // lines.
  EXPECT_EQ(CountLines((dir / "none.txt").string()), -1);
  EXPECT_EQ(DosErrorNumber(), 53);
  std::filesystem::remove_all(dir);
}

TEST(LineRule, SeekBackRereadsAndPastACtrlZEnds) {
  const auto dir = testing::MakeTempDir("tnvx-streams");
  const std::string path = (dir / "in.txt").string();
  // The lines start at bytes 0, 5 and 10, the Ctrl-Z is byte 15 and "four" starts at 16.
  std::ofstream(path, std::ios::binary) << "one\r\ntwo\r\nthree\x1a"
                                           "four\r\n";
  LineReader reader;
  ASSERT_TRUE(reader.Open(path));
  std::string_view line;
  std::vector<std::string> got;
  while (reader.Next(line)) got.emplace_back(line);
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));
  ASSERT_TRUE(reader.Seek(5));  // back to "two", held in the buffer
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "two");
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "three");
  EXPECT_FALSE(reader.Next(line));
  // The seek itself succeeds, but the Ctrl-Z at 15 still ends the input, so there is no line to
  // read and no error either.
  ASSERT_TRUE(reader.Seek(16));  // "four", behind the Ctrl-Z
  EXPECT_FALSE(reader.Next(line));
  EXPECT_EQ(reader.Error(), 0);
  std::filesystem::remove_all(dir);
}

using testing::LinesOnly;

// Uses the source up, so callers pass a fresh one for each scan and take the expected lines from a
// separate reference.
std::vector<std::string> ScannedLines(LineSource& source) {
  LineScanner scanner(source);
  std::vector<std::string> lines;
  std::string_view line;
  while (scanner.Next(line)) lines.emplace_back(line);
  EXPECT_FALSE(scanner.Next(line));  // and it stays ended
  return lines;
}

// A scanner reads what Next reads, from blocks in memory, from the file's
// blocks (lines across them, a Ctrl-Z anywhere) and from a source of lines.
TEST(LineRule, ScannerReadsWhatNextReads) {
  const auto dir = testing::MakeTempDir("tnvx-streams");
  const std::string path = (dir / "in.txt").string();
  std::vector<std::pair<std::string, std::string>> files = BoundaryFiles();
  for (const LineCase& c : Cases()) files.emplace_back(c.name, c.bytes);
  for (const auto& [name, bytes] : files) {
    std::vector<std::string> expected;
    MemoryLineSource reference(bytes);
    std::string_view line;
    while (reference.Next(line)) expected.emplace_back(line);

    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    MemoryLineSource memory(bytes);
    LinesOnly lines(bytes);
    LineReader file;
    ASSERT_TRUE(file.Open(path)) << name;
    EXPECT_EQ(ScannedLines(memory), expected) << name;
    EXPECT_EQ(ScannedLines(lines), expected) << name;
    EXPECT_EQ(ScannedLines(file), expected) << name;
    EXPECT_EQ(file.Error(), 0) << name;
  }
  std::filesystem::remove_all(dir);
}

// Line ends and Ctrl-Z at every place of the scanner's 64-byte windows, in
// blocks of every length around one and two windows.
TEST(LineRule, ScannerAgreesOnEveryPlaceOfItsWindows) {
  // The fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 random(11);
  for (int n = 0; n < 4000; ++n) {
    const size_t length = random() % 300;
    std::string bytes(length, 'a');
    for (char& ch : bytes) {
      const auto pick = random() % 100;
      // Of 100 values, 0 to 7 give an LF, 8 to 11 a CR, and 12 a Ctrl-Z one time in four, about
      // one byte in 400. A Ctrl-Z hides all that follows it, so more of them would leave little of
      // each input tested.
      ch = pick < 8 ? '\n' : pick < 12 ? '\r' : pick == 12 && random() % 4 == 0 ? '\x1a' : 'a';
    }
    std::vector<std::string> expected;
    MemoryLineSource reference(bytes);
    std::string_view line;
    while (reference.Next(line)) expected.emplace_back(line);
    MemoryLineSource memory(bytes);
    ASSERT_EQ(ScannedLines(memory), expected) << ::testing::PrintToString(bytes);
  }
}

// Pieces of exactly 64 KB reach the sink (the last one may be shorter), so a
// file is written at block boundaries; the whole pieces of a long append go
// straight from the caller's bytes.
TEST(BufferedSinkTest, HandsOnWholePiecesAndTheRestAtTheEnd) {
  constexpr size_t kPiece = BufferedSink::kPiece;
  // Keeps the size of each call beside the joined bytes: the sizes show where the output was cut,
  // the bytes that nothing was lost or moved.
  class Recorder final : public ByteSink {
   public:
    bool Write(std::string_view bytes) override {
      sizes.push_back(bytes.size());
      bytes_.append(bytes);
      return true;
    }
    int Error() const override { return 0; }
    std::vector<size_t> sizes;
    std::string bytes_;
  };
  // The sizes put the piece boundary in different places. With {kPiece - 1, 5, 9} the first append
  // leaves one byte free and the 5 bytes cross over; with the two line ends the total is kPiece +
  // 17.
  const std::vector<std::vector<size_t>> patterns = {{},
                                                     {3, 4},
                                                     {kPiece - 2},
                                                     {kPiece - 1, 5, 9},
                                                     {kPiece},
                                                     {7, kPiece},
                                                     {kPiece * 3 + 11},
                                                     {5, kPiece * 2 - 5, 1},
                                                     {100, 200000, 300, 70000}};
  for (const std::vector<size_t>& pattern : patterns) {
    Recorder sink;
    std::string expected;
    {
      BufferedSink out(sink);
      char fill = 'a';
      for (const size_t n : pattern) {
        // Each append has its own letter, so bytes written in the wrong order show up in the
        // comparison.
        const std::string bytes(n, fill++);
        // Short lines go through EndLine, the rest through Write.
        if (n < 16) {
          out.Append(bytes);
          EXPECT_TRUE(out.EndLine());
          expected += bytes + "\r\n";
        } else {
          EXPECT_TRUE(out.Write(bytes));
          expected += bytes;
        }
      }
      EXPECT_TRUE(out.Flush());
    }
    EXPECT_EQ(sink.bytes_, expected) << pattern.size();
    // Written as k + 1 < size because size - 1 would wrap round for the empty pattern, which makes
    // no writes. A multiple of kPiece is enough, since a long append may hand on several pieces in
    // one call.
    for (size_t k = 0; k + 1 < sink.sizes.size(); ++k)
      EXPECT_EQ(sink.sizes[k] % kPiece, 0u) << "write " << k << " of pattern " << pattern.size();
    // Flush must not call the sink when nothing is left, as after an append of exactly kPiece.
    for (const size_t n : sink.sizes) EXPECT_GT(n, 0u);
  }
}

TEST(BufferedSinkTest, BuildsLinesInPlaceAndStopsAtTheFirstFailure) {
  // Takes the first call and refuses every later one, reporting error 61 from then on.
  class Full final : public ByteSink {
   public:
    bool Write(std::string_view bytes) override {
      ++calls;
      if (calls > 1) return false;
      bytes_.append(bytes);
      return true;
    }
    int Error() const override { return calls > 1 ? 61 : 0; }
    int calls = 0;
    std::string bytes_;
  } sink;
  BufferedSink out(sink);
  // Extend makes room for 5 bytes that the caller fills in, and Shrink gives the last 2 back, so
  // "abcde" becomes "abc" before the line end is added.
  std::memcpy(out.Extend(5), "abcde", 5);
  out.Shrink(2);
  EXPECT_TRUE(out.EndLine());
  EXPECT_TRUE(out.Flush());
  EXPECT_EQ(sink.bytes_, "abc\r\n");
  // Two whole pieces are too much to hold back, so the sink's refusal shows in Write itself and
  // not first in Flush.
  EXPECT_FALSE(out.Write(std::string(2 * BufferedSink::kPiece, 'x')));
  EXPECT_EQ(out.Error(), 61);
  // Nothing more reaches the sink, and every call says so.
  EXPECT_FALSE(out.Line("more"));
  EXPECT_FALSE(out.Flush());
  EXPECT_EQ(sink.calls, 2);
  // A sink that fails without naming an error still has failed.
  class Silent final : public ByteSink {
   public:
    bool Write(std::string_view) override { return false; }
    int Error() const override { return 0; }
  } silent;
  BufferedSink quiet(silent);
  // A line this short may just be buffered, so the failure is only sure to show once Flush has
  // run.
  EXPECT_FALSE(quiet.Line("x") && quiet.Flush());
  EXPECT_EQ(quiet.Error(), kErrorOther);
}

// A read that fails part-way ends the lines with the error, never silently.
TEST(LineRule, ReadFailureEndsTheInputWithItsError) {
  const auto dir = testing::MakeTempDir("tnvx-streams");
  const std::string path = (dir / "in.txt").string();
  std::string bytes;
  // About 369 KB, more than five 64 KB blocks, so a failing second read comes after some lines but
  // well before the last.
  for (int i = 0; i < 20000; ++i) bytes += "record line " + std::to_string(i) + "\r\n";
  std::ofstream(path, std::ios::binary) << bytes;
  int reads = 0;
  // The count goes up for reads only, and just the second one fails. The hook stays in place for
  // all three parts of the test, so `reads` goes back to 0 before each of them.
  SetFaultHook(
      [&](FileOp op, const std::string&) { return op == FileOp::Read && ++reads == 2 ? EIO : 0; });
  LineReader reader;
  ASSERT_TRUE(reader.Open(path));
  std::string_view line;
  int lines = 0;
  while (reader.Next(line)) ++lines;
  EXPECT_GT(lines, 0);
  EXPECT_LT(lines, 20000);
  EXPECT_EQ(reader.Error(), 57);
  EXPECT_EQ(DosErrorNumber(), 57);
  // The same through a scanner reading the file's blocks.
  reads = 0;
  LineReader blocks;
  ASSERT_TRUE(blocks.Open(path));
  LineScanner scanner(blocks);
  lines = 0;
  while (scanner.Next(line)) ++lines;
  EXPECT_GT(lines, 0);
  EXPECT_LT(lines, 20000);
  EXPECT_EQ(scanner.Error(), 57);
  reads = 0;
  // A count cut short by the failure is not handed out as if it were the whole.
  EXPECT_EQ(CountLines(path), -1);
  EXPECT_EQ(DosErrorNumber(), 57);
  // The hook refers to the local `reads`, so it must be gone before the test returns.
  SetFaultHook({});
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tnvx
