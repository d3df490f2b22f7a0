/*
 * Tests how an index of a text file's records is built, saved, loaded and checked against that
 * file, along with a text search in files and the scrambling of the index's numbers.
 * FileWithHeaders and Join make up a record file, Build scans it into an index, and RecordText
 * reads a record back through that index. The index-file tests pass the index through
 * WriteRecordIndex or SaveRecordIndex, then ParseRecordIndex or LoadRecordIndex. A loaded index
 * must then go through FitRecordIndex, which compares it with the record file, before records are
 * read by it.
 */
#include "records/index_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "files/files.h"
#include "files/text.h"
#include "records/rewrite_test_support.h"
#include "support/program_copy.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

using Lines = std::vector<std::string>;
using testing::LinesOnly;

// The last line gets the line end too, so {"a", "b"} becomes "a\r\nb\r\n", while no lines at all
// give an empty file. A test that needs an unfinished last line has to cut or add bytes itself.
std::string Join(const Lines& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(end);
  return text;
}

// n lines: headers (in the filters' form) at the given line numbers, text elsewhere.
Lines FileWithHeaders(int n, const std::set<int>& header_lines) {
  Lines lines;
  int record = 0;
  for (int i = 1; i <= n; ++i)
    lines.push_back(header_lines.count(i) ? "Record - " + std::to_string(++record) + " "
                                          : "text of line " + std::to_string(i));
  return lines;
}

// Scans bytes held in memory, with no progress callback. The source ends with the call, so a test
// that reads record text afterwards opens its own source on the same bytes.
RecordIndex Build(const std::string& bytes, IndexScanResult* result = nullptr,
                  int64_t limit = kIndexLineLimit) {
  MemoryLineSource source(bytes);
  RecordIndex index;
  const IndexScanResult r = BuildRecordIndex(source, index, {}, limit);
  if (result) *result = r;
  return index;
}

// The lines ReadRecordLines gives for record r, read through a RecordLineReader.
Lines RecordText(LineSource& source, const RecordIndex& index, int64_t r) {
  RecordLineReader reader(source);
  Lines lines;
  // A marker line makes a failed start show up in a comparison, where an empty list could pass for
  // a record without lines.
  if (!reader.Start(ReadRecordLines(index, r))) return {"<no start>"};
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  return lines;
}

struct Expected {
  int64_t start, end;
};

TEST(BuildRecordIndexTest, RecordsAsTheTwoPassScanFindsThem) {
  const Lines leading_blank = [] {
    Lines l = FileWithHeaders(25, {3, 20});
    l[0] = l[1] = "";
    return l;
  }();
  Lines cross_reference = FileWithHeaders(12, {1, 6});
  cross_reference[8] = "  see Record - 5 above";
  // Blanks, hyphen and capital letter must match exactly. None of the three changed lines starts a
  // record, so the result is the same two records as without them.
  Lines near_misses = FileWithHeaders(12, {1, 6});
  near_misses[2] = "Record -5 no blank after the hyphen";
  near_misses[3] = "record - 5 lower case";
  near_misses[4] = "Record  - 5 two blanks";
  Lines renumbered = {"Record - 1", "", "a", "Record - 2", "", "b"};  // no trailing blank
  // Records without text of their own: the first is {1, 1}, as its start is its header, and the
  // second {1, 2}, as its start is the line before.
  Lines adjacent = {"Record - 1 ", "Record - 2 ", "Record - 3 ", "x"};

  struct Case {
    const char* name;
    Lines lines;
    std::vector<Expected> records;
  };
  const Case cases[] = {
      {"header on lines 1 and 8", FileWithHeaders(12, {1, 8}), {{1, 7}, {7, 12}}},
      {"two leading empty lines", leading_blank, {{3, 19}, {19, 25}}},
      {"cross reference starts a record", cross_reference, {{1, 5}, {5, 8}, {8, 12}}},
      {"near misses are text", near_misses, {{1, 5}, {5, 12}}},
      {"header without trailing blank", renumbered, {{1, 3}, {3, 6}}},
      {"headers on adjacent lines", adjacent, {{1, 1}, {1, 2}, {2, 4}}},
      {"no header", FileWithHeaders(30, {}), {}},
      {"empty file", {}, {}},
      {"only a header", {"Record - 1 "}, {{1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexScanResult result;
    const RecordIndex index = Build(Join(c.lines), &result);
    EXPECT_EQ(result.total_lines, static_cast<int64_t>(c.lines.size()));
    EXPECT_FALSE(result.over_limit);
    ASSERT_EQ(index.count, static_cast<int64_t>(c.records.size()));
    // Slot 0 is there but belongs to no record, so that record r is found at slots[r]. This must
    // be an ASSERT, since the loop below indexes up to the last expected record.
    ASSERT_EQ(index.slots.size(), c.records.size() + 1);
    for (size_t r = 1; r <= c.records.size(); ++r) {
      SCOPED_TRACE("record " + std::to_string(r));
      EXPECT_EQ(index.slots[r].start_line, c.records[r - 1].start);
      EXPECT_EQ(index.slots[r].end_line, c.records[r - 1].end);
    }
  }
}

TEST(BuildRecordIndexTest, OffsetsArePositionsOfTheLineEndsInBothLineEndings) {
  const Lines lines = FileWithHeaders(12, {1, 8});
  for (std::string_view end : {"\r\n", "\n"}) {
    SCOPED_TRACE(end.size() == 2 ? "CR LF" : "LF");
    const std::string bytes = Join(lines, end);
    MemoryLineSource source(bytes);
    const RecordIndex index = Build(bytes);
    ASSERT_EQ(index.count, 2);
    // Record 1: the line end of its header line; record 2: that of line 7.
    EXPECT_EQ(index.slots[1].offset, static_cast<int64_t>(lines[0].size()));
    // A later record's offset points at the line end just before its header. It thus lies 2 bytes
    // before the header with CR LF and 1 byte before it with LF, and only the reading position is
    // the header's first byte.
    const int64_t line8 = static_cast<int64_t>(bytes.find("Record - 2"));
    EXPECT_EQ(index.slots[2].offset, line8 - static_cast<int64_t>(end.size()));
    EXPECT_EQ(bytes.substr(static_cast<size_t>(index.slots[2].offset), end.size()), end);
    EXPECT_EQ(ReadRecordLines(index, 1).position, 0);
    EXPECT_EQ(ReadRecordLines(index, 1).lines, 7);
    EXPECT_EQ(ReadRecordLines(index, 2).position, line8);
    EXPECT_EQ(ReadRecordLines(index, 2).lines, 5);
    EXPECT_EQ(RecordText(source, index, 2),
              Lines(lines.begin() + 7, lines.end()));  // header line through the last line
    EXPECT_EQ(RecordText(source, index, 1), Lines(lines.begin(), lines.begin() + 7));
  }
}

TEST(BuildRecordIndexTest, TheLineLimitDropsTheLastRecordFromItsLengthOn) {
  struct Case {
    int lines;
    int64_t count;
    bool warning;
  };
  // Headers every 100 lines from line 1: 164 headers within 16383 lines.
  const Case cases[] = {
      {16382, 164, false},
      {16383, 163, false},  // exactly at the limit: dropped, no warning
      {16384, 163, true},
      {20000, 163, true},  // headers past the limit are not indexed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::set<int> headers;
    for (int i = 1; i <= c.lines; i += 100) headers.insert(i);
    IndexScanResult result;
    const RecordIndex index = Build(Join(FileWithHeaders(c.lines, headers)), &result);
    EXPECT_EQ(result.total_lines, c.lines);
    EXPECT_EQ(result.processed_lines, std::min<int64_t>(c.lines, kIndexLineLimit));
    EXPECT_EQ(result.over_limit, c.warning);
    EXPECT_EQ(index.count, c.count);
    EXPECT_EQ(index.slots.size(), static_cast<size_t>(c.count) + 1);
    // The last record kept ends at the end of the file, or where the dropped one begins.
    EXPECT_EQ(index.slots.back().end_line, c.lines < kIndexLineLimit ? c.lines : c.count * 100);
  }
  // A large file without a header: -1 records is no record.
  const RecordIndex none = Build(Join(FileWithHeaders(17000, {})));
  // The file is past the limit, so the rule that drops the last record applies with no record to
  // drop. The count has to stop at 0.
  EXPECT_EQ(none.count, 0);
  // Without a limit every record is kept and the last one runs to the end.
  std::set<int> headers;
  for (int i = 1; i <= 20000; i += 100) headers.insert(i);
  IndexScanResult unlimited;
  const RecordIndex all = Build(Join(FileWithHeaders(20000, headers)), &unlimited, kNoLineLimit);
  EXPECT_EQ(all.count, 200);
  EXPECT_FALSE(unlimited.over_limit);
  EXPECT_EQ(all.slots[200].end_line, 20000);
}

TEST(BuildRecordIndexTest, BlocksAndLinesGiveTheSameIndex) {
  // Random record files of header lines (whole, mid-line, near misses), CR LF and lone LF,
  // lone CRs, long lines, a last line without a line end and a Ctrl-Z: the index found a
  // block at a time (in memory, and from a file in many blocks) is the one found a line at
  // a time.
  testing::ScratchDir dir;
  // A fixed seed makes every run build the same files, so a failure in a given round can be
  // repeated.
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    // The unsigned product wraps modulo 2^32, which is well defined. The shift leaves out the
    // lowest bits, which repeat after short periods in a generator of this kind. n must not be 0.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // "Recor" followed by "d - " spells a whole header start, so headers also arise from two pieces.
  // A line end or filler between them leaves a near miss.
  const char* const pieces[] = {"Record - 7 ", "x Record - 8", "Record -9", "Recor",    "d - ",
                                "record - 1",  "\r",           "R",         "        ", "text"};
  int64_t records = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::string bytes;
    while (bytes.size() < 300000) {
      // Of 40 draws, 10 pick a piece, 12 give CR LF and 8 a lone LF. One draw in 40 has a further
      // chance in ten of a long run of y, and whatever is left adds a plain word.
      const uint32_t k = next(40);
      if (k < 10)
        bytes += pieces[k];
      else if (k < 22)
        bytes += "\r\n";
      else if (k < 30)
        bytes += "\n";
      else if (k == 30 && next(10) == 0)
        bytes += std::string(next(70000), 'y');  // past a block
      else
        bytes += "word ";
    }
    if (round % 3 == 1) bytes += "Record - 99 no line end";
    // The loop above has made bytes at least 300000 long, so next never divides by zero here.
    // Round 10 meets both conditions and gets the unfinished last line as well as the Ctrl-Z.
    if (round % 4 == 2) bytes.insert(next(static_cast<uint32_t>(bytes.size())), 1, '\x1a');
    dir.Write("rec.PRO", bytes);
    for (const int64_t limit : {kNoLineLimit, int64_t{5000}}) {
      IndexScanResult by_lines;
      RecordIndex expected;
      // The scan by lines is the yardstick. The two other scans are held against it, first in
      // their totals and then slot by slot.
      LinesOnly lines(bytes);
      by_lines = BuildRecordIndex(lines, expected, {}, limit);
      IndexScanResult in_memory;
      const RecordIndex from_memory = Build(bytes, &in_memory, limit);
      LineReader reader;
      ASSERT_TRUE(reader.Open(dir.Join("rec.PRO")));
      RecordIndex from_file;
      const IndexScanResult in_file = BuildRecordIndex(reader, from_file, {}, limit);
      for (const IndexScanResult* result :
           std::initializer_list<const IndexScanResult*>{&in_memory, &in_file})
        EXPECT_EQ(std::tie(result->total_lines, result->processed_lines, result->over_limit),
                  std::tie(by_lines.total_lines, by_lines.processed_lines, by_lines.over_limit));
      for (const RecordIndex* index :
           std::initializer_list<const RecordIndex*>{&from_memory, &from_file}) {
        // The counts have to agree before the loop, which indexes both slot lists up to the
        // expected count. A shorter index would be read past its end.
        ASSERT_EQ(index->count, expected.count);
        for (int64_t r = 1; r <= expected.count; ++r) {
          const IndexEntry& a = expected.slots[static_cast<size_t>(r)];
          const IndexEntry& b = index->slots[static_cast<size_t>(r)];
          ASSERT_EQ(std::tie(a.start_line, a.end_line, a.offset, a.position),
                    std::tie(b.start_line, b.end_line, b.offset, b.position))
              << "record " << r;
        }
      }
      records += expected.count;
    }
  }
  // Guards against a test that passes on files with hardly any records. The sum runs over 12
  // rounds with two limits each, so a record found under both limits counts twice.
  EXPECT_GT(records, 2000);  // the rounds found what they are about
}

TEST(BuildRecordIndexTest, GrowsPastTheFirstSlotsAndKeepsEveryRecord) {
  // 2500 records of three lines make 7500 lines, well below the default line limit. No record may
  // be dropped for the limit, so a missing one points to the growing of the slots.
  Lines lines;
  for (int r = 1; r <= 2500; ++r) {
    lines.push_back("Record - " + std::to_string(r) + " ");
    lines.push_back("");
    lines.push_back("TI- title " + std::to_string(r));
  }
  const std::string bytes = Join(lines);
  MemoryLineSource source(bytes);
  const RecordIndex index = Build(bytes);
  ASSERT_EQ(index.count, 2500);
  EXPECT_EQ(RecordText(source, index, 2001), (Lines{"Record - 2001 ", "", "TI- title 2001"}));
  EXPECT_EQ(RecordText(source, index, 2500), (Lines{"Record - 2500 ", "", "TI- title 2500"}));
}

TEST(BuildRecordIndexTest, ALongLineIsOneLine) {
  const std::string long_line(10000, 'x');
  const std::string bytes = Join({"Record - 1 ", long_line, "Record - 2 ", "y"});
  MemoryLineSource source(bytes);
  const RecordIndex index = Build(bytes);
  ASSERT_EQ(index.count, 2);
  EXPECT_EQ(index.slots[2].start_line, 2);
  EXPECT_EQ(RecordText(source, index, 1), (Lines{"Record - 1 ", long_line}));
  EXPECT_EQ(RecordText(source, index, 2), (Lines{"Record - 2 ", "y"}));
}

TEST(BuildRecordIndexTest, ReportsProgressAndReadFailures) {
  const std::string bytes = Join(FileWithHeaders(300, {1, 10, 20}));
  // A source of blocks tells after each block and at the end; one of lines every 128 lines.
  MemoryLineSource blocks(bytes);
  LinesOnly lines(bytes);
  RecordIndex index;
  for (auto [source, expected_calls] : {std::pair<LineSource*, int>{&blocks, 2}, {&lines, 3}}) {
    IndexScanProgress last;
    int calls = 0;
    BuildRecordIndex(*source, index, [&](const IndexScanProgress& p) {
      ++calls;
      last = p;
    });
    EXPECT_EQ(calls, expected_calls);
    EXPECT_EQ(last.lines_read, 300);
    EXPECT_EQ(last.records, 3);
    EXPECT_EQ(index.count, 3);
  }

  // A record file that fails while it is read gives no index.
  class FailingSource : public LineSource {
   public:
    // Gives three header lines and then ends. The fourth call raises n_ to 4, and from then on
    // Error returns 57, so the failure can be told from a normal end only by asking for the error
    // after Next returns false.
    bool Next(std::string_view& line) override {
      if (n_++ < 3) {
        line = "Record - 1 ";
        return true;
      }
      return false;
    }
    int64_t LineStart() const override { return 0; }
    int64_t LineEnd() const override { return 0; }
    bool Seek(int64_t) override { return true; }
    int Error() const override { return n_ > 3 ? 57 : 0; }

   private:
    int n_ = 0;
  } failing;
  const IndexScanResult result = BuildRecordIndex(failing, index);
  // The code from the source is passed on unchanged. The index still held 3 records from the loop
  // above, so the count of 0 shows that a failed scan also empties what was there before.
  EXPECT_EQ(result.error, 57);
  EXPECT_EQ(index.count, 0);
}

TEST(RecordLineReaderTest, ReadsRecordsInOrderWithoutSeekingAndSeeksBack) {
  class CountingSource : public LineSource {
   public:
    explicit CountingSource(std::string_view bytes) : inner(bytes) {}
    bool Next(std::string_view& line) override { return inner.Next(line); }
    int64_t LineStart() const override { return inner.LineStart(); }
    int64_t LineEnd() const override { return inner.LineEnd(); }
    // Counts the seeks and passes them on. The other calls go straight to the inner source, so the
    // count is the only thing this class adds.
    bool Seek(int64_t offset) override {
      ++seeks;
      return inner.Seek(offset);
    }
    int Error() const override { return 0; }
    MemoryLineSource inner;
    int seeks = 0;
  };
  const std::string bytes = Join(FileWithHeaders(40, {2, 11, 21, 31}));
  CountingSource source(bytes);
  const RecordIndex index = Build(bytes);
  ASSERT_EQ(index.count, 4);
  RecordLineReader reader(source);
  std::string_view line;
  for (int64_t r = 1; r <= 4; ++r) {
    ASSERT_TRUE(reader.Start(ReadRecordLines(index, r)));
    int n = 0;
    while (reader.Next(line)) ++n;
    EXPECT_EQ(n, ReadRecordLines(index, r).lines);
  }
  EXPECT_EQ(source.seeks, 1);  // only the first record
  // Going back to record 2 after record 4 cannot use the current position, so this start costs the
  // second seek.
  ASSERT_TRUE(reader.Start(ReadRecordLines(index, 2)));
  ASSERT_TRUE(reader.Next(line));
  EXPECT_EQ(line, "Record - 2 ");
  EXPECT_EQ(source.seeks, 2);
}

TEST(RecordLineReaderTest, StopsAtTheNextRecordsHeaderInAFileChangedSinceItWasIndexed) {
  const Lines lines = FileWithHeaders(30, {1, 10, 20});
  const RecordIndex index = Build(Join(lines));
  // Two lines of record 2 joined in place: the size is the same and every header line
  // stands at the same byte, but record 2's count now reaches record 3's header.
  std::string bytes = Join(lines);
  bytes.replace(bytes.find("text of line 14\r\n") + 15, 2, "  ");
  MemoryLineSource source(bytes);
  RecordLineReader reader(source);
  for (int64_t r = 1; r <= 3; ++r) {
    SCOPED_TRACE(r);
    ASSERT_TRUE(reader.Start(ReadRecordLines(index, r)));
    std::string_view line;
    int64_t headers = 0;
    while (reader.Next(line)) headers += IsRecordHeaderLine(line);
    // The error belongs to the record being read: starting record 3 clears it, and that record
    // reads normally.
    EXPECT_EQ(reader.Error(), r == 2 ? kRecordFileChanged : 0);
    EXPECT_EQ(headers, 1);  // its own, never the next record's
  }
}

TEST(FindInFileTest, FindsTargetsAsTheWindowedSearchDoes) {
  testing::ScratchDir dir;
  std::string big(5000, '.');
  // Index 4094 is position 4095, as results count from 1. Since the target lies across two
  // windows, it is found only if the search carries the end of one window over into the next.
  big.replace(4094, 6, "NEEDLE");  // across the first window's end
  big.replace(100, 2, "\r\n");
  dir.Write("big.txt", big);
  dir.Write("small.txt", "Alpha beta\r\nGamma\r\n");
  dir.Write("empty.txt", "");
  std::string huge_target(5000, 'q');
  dir.Write("long.txt", "ab" + huge_target + "cd");

  // Positions and starts count bytes from 1. A result of 0 means the target was not found, and -1
  // that the file could not be read, so a caller must tell the two apart. A '?' in the target
  // stands for any character, as in "g?mma".
  struct Case {
    const char* file;
    std::string target;
    int64_t start;
    int64_t expected;
  };
  const Case cases[] = {
      {"small.txt", "alpha", 1, 1},
      {"small.txt", "BETA", 1, 7},
      {"small.txt", "g?mma", 1, 13},
      {"small.txt", "\r", 1, 11},
      {"small.txt", "\r", 12, 18},
      {"small.txt", "\r", 19, 0},
      {"small.txt", "a", 0, 1},    // a start below 1 is 1
      {"small.txt", "a", 100, 0},  // a start past the end
      {"small.txt", "delta", 1, 0},
      {"small.txt", std::string(30, 'x'), 1, 0},  // longer than the file
      {"big.txt", "needle", 1, 4095},
      {"big.txt", "needle", 4096, 0},
      {"big.txt", "\r\n", 1, 101},
      {"empty.txt", "a", 1, 0},
      {"missing.txt", "a", 1, -1},
      {"long.txt", huge_target + "c", 1, 3},  // a target longer than a window
      {"SMALL.TXT", "Gamma", 1, 13},          // found without regard to case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.target.substr(0, 10) + " from " +
                 std::to_string(c.start));
    EXPECT_EQ(FindInFile(dir.Join(c.file), c.target, c.start), c.expected);
  }
}

TEST(ScrambleTextTest, RoundTripsAndLeavesTheTextWithAnUnusableKey) {
  // Scrambling is its own inverse: the same call hides a text and brings it back, so one function
  // serves for writing and for reading. The three samples are a number with its leading blank, a
  // negative one and a long text.
  for (std::string text : {std::string(" 12"), std::string("-32768"), std::string(100, 'z')}) {
    std::string scrambled = text;
    ScrambleText(scrambled);
    EXPECT_NE(scrambled, text);
    ScrambleText(scrambled);
    EXPECT_EQ(scrambled, text);
  }
  std::string text = "any text";
  // A key of 45 characters is too long and the text stays as it is, while one of 44 still works.
  // Nothing is reported, so a caller sees a refused key only by the unchanged text.
  ScrambleText(text, std::string(45, 'k'));
  EXPECT_EQ(text, "any text");
  ScrambleText(text, "");
  EXPECT_EQ(text, "any text");
  ScrambleText(text, std::string(44, 'k'));
  EXPECT_NE(text, "any text");
  // The working key is taken afresh at every call.
  std::string a = " 7", b = " 7";
  ScrambleText(a);
  ScrambleText(b);
  EXPECT_EQ(a, b);
}

TEST(ScrambleTextTest, NoScrambledNumberByteIsABlankOrALineEndOrCtrlZ) {
  // The index file pads its fields with blanks and ends its lines with CR LF. A scrambled digit
  // that came out as one of these bytes would cut a field or a line short. Changing the key can
  // break this, so its length and letters are checked first.
  ASSERT_EQ(kIndexKey.size(), 8u);
  for (char c : kIndexKey) ASSERT_TRUE(c >= 'a' && c <= 'z');
  // With a step of 128 the working key repeats after two turns of the key, so a text of 16
  // bytes meets every working key byte there is; 64 bytes check that it does repeat.
  for (char c : std::string_view(" 0123456789-")) {
    // The sample characters are those a saved number is made of: the leading blank, the digits and
    // the minus sign. Each is tried at every place of the working key, which repeats after 16
    // bytes.
    std::string text(64, c);
    ScrambleText(text);
    for (size_t i = 0; i < text.size(); ++i) {
      SCOPED_TRACE(std::string("byte '") + c + "' at " + std::to_string(i));
      const unsigned char s = static_cast<unsigned char>(text[i]);
      EXPECT_NE(s, ' ');
      EXPECT_NE(s, '\r');
      EXPECT_NE(s, '\n');
      EXPECT_NE(s, 26);
      EXPECT_EQ(text[i], text[i % 16]);
    }
  }
}

// ---- the index file ------------------------------------------------------------

std::string ScrambledValue(int64_t v) {
  // A number that is not negative carries a leading blank in the place of the sign, so 2 becomes
  // two characters before it is scrambled.
  std::string s = NumberValue(v);
  ScrambleText(s);
  return s;
}

TEST(IndexFileTest, WritesTheLayoutByteForByte) {
  const RecordIndex index = Build(Join(FileWithHeaders(12, {1, 8})));
  StringSink out;
  std::vector<int64_t> seen;
  // The callback gets each record number in the order in which the records are written.
  ASSERT_TRUE(WriteRecordIndex(out, index, 2, [&](int64_t r) { seen.push_back(r); }));
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
  auto record_line = [](int64_t r, int64_t start, int64_t end, int64_t offset) {
    // The first three fields are 15 characters wide and the blanks are added after scrambling, so
    // they stand in the file as plain blanks. A value longer than 15 would make the unsigned
    // subtraction wrap. The last field has no padding.
    auto pad = [](std::string s) { return s + std::string(15 - s.size(), ' '); };
    return pad(ScrambledValue(r)) + pad(ScrambledValue(start)) + pad(ScrambledValue(end)) +
           ScrambledValue(offset) + "\r\n";
  };
  const std::string expected = ScrambledValue(2) + "\r\n" + ScrambledValue(2) + "\r\n" +
                               record_line(1, 1, 7, 11) + record_line(2, 7, 12, 13 + 5 * 16 + 14) +
                               "\r\n";
  EXPECT_EQ(out.bytes(), expected);
  EXPECT_EQ(ScrambledValue(2).size(), 2u);
}

TEST(IndexFileTest, SaveThenLoadGivesTheSameIndexForBothLineEnds) {
  testing::ScratchDir dir;
  for (std::string_view end : {"\r\n", "\n"}) {
    SCOPED_TRACE(end.size() == 2 ? "CR LF" : "LF");
    Lines lines = FileWithHeaders(3000, {});
    // Every seventh line from the first becomes a header, 429 in all. The text after the hyphen
    // need not be a number for the line to count as a header.
    for (int i = 0; i < 3000; i += 7) lines[static_cast<size_t>(i)] = "Record - x ";
    lines.insert(lines.begin(), {"", ""});
    const std::string bytes = Join(lines, end);
    dir.Write("rec.PRO", bytes);
    const RecordIndex built = Build(bytes);
    ASSERT_GT(built.count, 400);
    ASSERT_EQ(SaveRecordIndex(dir.Join("rec.ndx"), built, 17), 0);

    RecordIndex loaded;
    // The file was saved as rec.ndx, so this load also shows that names are matched without regard
    // to case.
    ASSERT_EQ(LoadRecordIndex(dir.Join("REC.NDX"), loaded).refusal, IndexRefusal::kNone);
    EXPECT_EQ(loaded.count, built.count);
    EXPECT_EQ(loaded.current, 17);
    LineReader reader;
    ASSERT_TRUE(reader.Open(dir.Join("rec.PRO")));
    // An index file stores a record's number, start, end and offset, but no reading position.
    // Fitting against the record file supplies it, as it depends on how long the line ends are, so
    // the comparison of positions below has to come after this.
    ASSERT_EQ(FitRecordIndex(reader, loaded).refusal, IndexRefusal::kNone);
    for (int64_t r = 1; r <= built.count; ++r) {
      const IndexEntry& a = built.slots[static_cast<size_t>(r)];
      const IndexEntry& b = loaded.slots[static_cast<size_t>(r)];
      ASSERT_EQ(std::tie(a.start_line, a.end_line, a.offset, a.position),
                std::tie(b.start_line, b.end_line, b.offset, b.position))
          << "record " << r;
    }
  }
}

TEST(IndexFileTest, AFailedSaveKeepsTheOlderIndexFile) {
  testing::ScratchDir dir;
  dir.Write("rec.ndx", "old index");
  const RecordIndex index = Build(Join(FileWithHeaders(12, {1, 8})));
  // The hook makes every write fail as if the disk were full, which the save reports as 61. It
  // stays in force until it is replaced, so it is cleared below before other tests write files.
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Write ? ENOSPC : 0; });
  EXPECT_EQ(SaveRecordIndex(dir.Join("rec.ndx"), index, 1), 61);
  SetFaultHook({});
  EXPECT_EQ(dir.Read("rec.ndx"), "old index");
  // Only the old file may remain: a failed save must not leave a half-written one beside it.
  EXPECT_EQ(testing::DirEntries(dir.path()).size(), 1u);
}

// A good index file of 3 records, as lines without their ends.
Lines GoodIndexLines() {
  const RecordIndex index = Build(Join(FileWithHeaders(30, {1, 10, 20})));
  StringSink out;
  WriteRecordIndex(out, index, 1);
  std::string bytes = out.bytes();
  Lines lines;
  // Each line, the closing empty one too, ends with CR LF, so the search always finds an end and
  // the last entry is an empty string. Three records thus give 6 lines: count, current record,
  // records 1 to 3 and the empty line.
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t end = bytes.find("\r\n", pos);
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

std::string RecordLine(int64_t r, int64_t start, int64_t end, int64_t offset) {
  auto pad = [](std::string s) { return s + std::string(15 - s.size(), ' '); };
  return pad(ScrambledValue(r)) + pad(ScrambledValue(start)) + pad(ScrambledValue(end)) +
         ScrambledValue(offset);
}

TEST(IndexFileTest, RefusesDamagedIndexFilesWithAReason) {
  const Lines good = GoodIndexLines();
  ASSERT_EQ(good.size(), 6u);
  // Replaces one line of the good file and keeps the others, so the refusal comes from that line
  // alone. Index 0 is the count, 1 the current record and 2 to 4 are the records.
  auto with = [&](size_t i, std::string line) {
    Lines l = good;
    l[i] = std::move(line);
    return Join(l);
  };
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary += static_cast<char>((i * 37) % 256);
  std::string plain = Join(good);
  ScrambleText(plain);  // unscrambled wholesale: nothing is a number any more

  struct Case {
    const char* name;
    std::string bytes;
    IndexRefusal refusal;
  };
  const Case cases[] = {
      {"empty", "", IndexRefusal::kShort},
      {"count only", good[0] + "\r\n", IndexRefusal::kShort},
      {"count not scrambled", with(0, " 3"), IndexRefusal::kDamaged},
      {"count with trailing blank", with(0, good[0] + " "), IndexRefusal::kDamaged},
      {"negative count", with(0, ScrambledValue(-1)), IndexRefusal::kBadCount},
      // The tools never save an index of a file without records: it would hide them all.
      {"no records", ScrambledValue(0) + "\r\n" + good[1] + "\r\n\r\n", IndexRefusal::kBadCount},
      {"absurd count", with(0, ScrambledValue(2000000000)), IndexRefusal::kBadCount},
      {"count larger than the records", with(0, ScrambledValue(4)), IndexRefusal::kShort},
      {"current record damaged", with(1, "xyz"), IndexRefusal::kDamaged},
      {"record line too short", with(3, good[3].substr(0, 30)), IndexRefusal::kDamaged},
      {"field not a number", with(3, good[3].substr(0, 45) + "abc"), IndexRefusal::kDamaged},
      {"slot 0", with(2, RecordLine(0, 1, 8, 11)), IndexRefusal::kBadSlot},
      {"slot past the count", with(4, RecordLine(4, 19, 30, 200)), IndexRefusal::kBadSlot},
      {"slot twice", with(3, RecordLine(1, 1, 8, 11)), IndexRefusal::kBadSlot},
      {"end before start", with(3, RecordLine(2, 9, 9, 139)), IndexRefusal::kBadValues},
      {"start line 0", with(2, RecordLine(1, 0, 9, 11)), IndexRefusal::kBadValues},
      // Possible without the limits: a run with --whole-files wrote it.
      {"line past the limit", with(4, RecordLine(3, 19, 99999, 279)),
       IndexRefusal::kNeedsWholeFiles},
      {"records not chained", with(3, RecordLine(2, 8, 19, 139)), IndexRefusal::kBadValues},
      {"negative offset", with(3, RecordLine(2, 9, 19, -5)), IndexRefusal::kBadValues},
      {"offsets falling", with(4, RecordLine(3, 19, 30, 100)), IndexRefusal::kBadValues},
      {"no final empty line", Join(Lines(good.begin(), good.end() - 1)), IndexRefusal::kShort},
      {"text after the index", Join(good) + "more\r\n", IndexRefusal::kDamaged},
      {"binary", binary, IndexRefusal::kDamaged},
      {"unscrambled", plain, IndexRefusal::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordIndex index;
    EXPECT_EQ(ParseRecordIndex(c.bytes, index).refusal, c.refusal);
    // A refused file leaves no records behind, even where the lines before the damaged one were
    // good.
    EXPECT_EQ(index.count, 0);
    EXPECT_FALSE(RefusalText(c.refusal).empty());
    EXPECT_LE(RefusalText(c.refusal).size(), 34u);
  }
  RecordIndex index;
  EXPECT_EQ(ParseRecordIndex(Join(good), index).refusal, IndexRefusal::kNone);
  EXPECT_EQ(index.count, 3);
  // LF-only line ends read alike.
  EXPECT_EQ(ParseRecordIndex(Join(good, "\n"), index).refusal, IndexRefusal::kNone);
}

TEST(IndexFileTest, RefusesMissingHugeAndSpecialFiles) {
  testing::ScratchDir dir;
  RecordIndex index;
  IndexLoad load = LoadRecordIndex(dir.Join("none.NDX"), index);
  EXPECT_EQ(load.refusal, IndexRefusal::kUnreadable);
  EXPECT_EQ(load.error, 53);
  dir.Write("huge.ndx", std::string(kMaxIndexFileBytes + 1, 'x'));
  EXPECT_EQ(LoadRecordIndex(dir.Join("huge.ndx"), index).refusal, IndexRefusal::kTooLarge);
  std::filesystem::create_directory(dir.path() / "sub.ndx");
  EXPECT_EQ(LoadRecordIndex(dir.Join("sub.ndx"), index).refusal, IndexRefusal::kUnreadable);
  // Opening a FIFO for reading waits until some process opens it for writing, and none does here.
  // The load therefore has to look at the kind of file before it opens it.
  ASSERT_EQ(::mkfifo(dir.Join("fifo.ndx").c_str(), 0600), 0);
  load = LoadRecordIndex(dir.Join("fifo.ndx"), index);  // would hang if it were opened
  EXPECT_EQ(load.refusal, IndexRefusal::kUnreadable);
  EXPECT_NE(load.error, 0);
}

TEST(IndexFileTest, AWholeFileIndexRoundTripsAndIsRefusedWithinTheLimits) {
  testing::ScratchDir dir;
  // Index files with numbers past every limit, each within or past the default size limit:
  // 40 000 records (record numbers and lines past 32767), and 3 records on 50 000 lines.
  struct Case {
    const char* name;
    int lines;
    int every;  // a header every so many lines
  };
  const Case cases[] = {{"many records", 80000, 2}, {"long records", 50000, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<int> headers;
    for (int i = 1; i <= c.lines; i += c.every) headers.insert(i);
    const std::string bytes = Join(FileWithHeaders(c.lines, headers));
    dir.Write("big.PRO", bytes);
    const RecordIndex built = Build(bytes, nullptr, kNoLineLimit);
    ASSERT_EQ(built.count, static_cast<int64_t>(headers.size()));
    ASSERT_EQ(SaveRecordIndex(dir.Join("big.ndx"), built, built.count), 0);

    RecordIndex loaded;
    ASSERT_EQ(LoadRecordIndex(dir.Join("big.ndx"), loaded, kWholeFileLimits).refusal,
              IndexRefusal::kNone);
    EXPECT_EQ(loaded.current, built.count);
    LineReader reader;
    ASSERT_TRUE(reader.Open(dir.Join("big.PRO")));
    // The fit must use the same line limit as the scan that built the index. It works out which
    // records such a scan would keep and compares them with the loaded ones.
    ASSERT_EQ(FitRecordIndex(reader, loaded, kNoLineLimit).refusal, IndexRefusal::kNone);
    for (int64_t r : {int64_t{1}, int64_t{2}, built.count - 1, built.count}) {
      const IndexEntry& a = built.slots[static_cast<size_t>(r)];
      const IndexEntry& b = loaded.slots[static_cast<size_t>(r)];
      EXPECT_EQ(std::tie(a.start_line, a.end_line, a.offset, a.position),
                std::tie(b.start_line, b.end_line, b.offset, b.position))
          << "record " << r;
    }
    EXPECT_EQ(RecordText(reader, loaded, loaded.count).back(),
              "text of line " + std::to_string(c.lines));
    // Without the option: refused, naming it.
    const IndexLoad limited = LoadRecordIndex(dir.Join("big.ndx"), loaded);
    EXPECT_EQ(limited.refusal, IndexRefusal::kNeedsWholeFiles);
    EXPECT_EQ(RefusalText(limited.refusal), "it needs tnvx --whole-files.");
    EXPECT_EQ(loaded.count, 0);
  }
  // The other way round: the index of a scan to the limit leaves records out of a whole file.
  std::set<int> headers;
  for (int i = 1; i <= 20000; i += 100) headers.insert(i);
  const std::string bytes = Join(FileWithHeaders(20000, headers));
  StringSink saved;
  WriteRecordIndex(saved, Build(bytes), 1);
  RecordIndex index;
  ASSERT_EQ(ParseRecordIndex(saved.bytes(), index, kWholeFileLimits).refusal, IndexRefusal::kNone);
  MemoryLineSource source(bytes);
  EXPECT_EQ(FitRecordIndex(source, index, kNoLineLimit).refusal, IndexRefusal::kStale);
}

TEST(IndexFileTest, AnIndexThatDoesNotFitTheRecordFileIsStale) {
  const Lines lines = FileWithHeaders(30, {1, 10, 20});
  const RecordIndex built = Build(Join(lines));
  StringSink saved;
  WriteRecordIndex(saved, built, 1);

  Lines inserted = lines;
  inserted.insert(inserted.begin() + 12, "a line added later");
  Lines first_moved = lines;
  first_moved.insert(first_moved.begin(), "");
  Lines header_gone = lines;
  header_gone[19] = "Recxrd - 3 ";
  Lines cross_reference = lines;
  cross_reference[24] = "see Record - 1 ";
  // The same size, every header line at the same byte: a record's lines joined or split.
  std::string joined = Join(lines);
  joined.replace(joined.find("text of line 4\r\n") + 14, 2, "  ");
  std::string split = Join(lines);
  split.replace(split.find("text of line 24") + 4, 2, "\r\n");
  struct Case {
    const char* name;
    std::string bytes;
    IndexRefusal refusal;
  };
  const Case cases[] = {
      {"unchanged", Join(lines), IndexRefusal::kNone},
      {"same lines, more at the end", Join(lines) + "tail\r\n", IndexRefusal::kStale},
      {"a record added at the end", Join(lines) + "Record - 4 \r\n", IndexRefusal::kStale},
      {"two lines of record 1 joined", joined, IndexRefusal::kStale},
      {"a line of the last record split", split, IndexRefusal::kStale},
      {"a header line inside the last record", Join(cross_reference), IndexRefusal::kStale},
      {"a line inserted", Join(inserted), IndexRefusal::kStale},
      {"first header moved", Join(first_moved), IndexRefusal::kStale},
      {"a header changed", Join(header_gone), IndexRefusal::kStale},
      {"cut short", Join(lines).substr(0, 150), IndexRefusal::kStale},
      {"empty", "", IndexRefusal::kStale},
      {"line ends changed", Join(lines, "\n"), IndexRefusal::kStale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordIndex index;
    ASSERT_EQ(ParseRecordIndex(saved.bytes(), index).refusal, IndexRefusal::kNone);
    MemoryLineSource source(c.bytes);
    EXPECT_EQ(FitRecordIndex(source, index).refusal, c.refusal);
    if (c.refusal == IndexRefusal::kNone) {
      EXPECT_EQ(RecordText(source, index, 3), Lines(lines.begin() + 19, lines.end()));
    } else {
      // An index that does not fit is emptied, so it cannot be used by mistake to read records
      // from the wrong places.
      EXPECT_EQ(index.count, 0);
    }
  }
}

TEST(IndexFileTest, AFileAtTheLineLimitFitsWhatTheScanKeptOfIt) {
  // With a limit of 50 lines the scan keeps records 1 to 3 and drops record 4, whose
  // header stands within the limit.
  constexpr int64_t kLimit = 50;
  const Lines lines = FileWithHeaders(60, {1, 10, 20, 45});
  const RecordIndex built = Build(Join(lines), nullptr, kLimit);
  ASSERT_EQ(built.count, 3);
  StringSink saved;
  WriteRecordIndex(saved, built, 1);
  auto changed = [&](size_t at, const std::string& line) {
    Lines l = lines;
    l[at] = line;
    return Join(l);
  };
  struct Case {
    const char* name;
    std::string bytes;
    IndexRefusal refusal;
  };
  const Case cases[] = {
      {"unchanged", Join(lines), IndexRefusal::kNone},
      {"a header past the limit", changed(54, "Record - 9 "), IndexRefusal::kNone},
      {"cut below the limit: the scan keeps record 4",
       Join(Lines(lines.begin(), lines.begin() + 49)), IndexRefusal::kStale},
      {"another header before the limit", changed(47, "Record - 9 "), IndexRefusal::kStale},
      {"the dropped record's header gone", changed(44, "no header"), IndexRefusal::kStale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordIndex index;
    ASSERT_EQ(ParseRecordIndex(saved.bytes(), index).refusal, IndexRefusal::kNone);
    MemoryLineSource source(c.bytes);
    EXPECT_EQ(FitRecordIndex(source, index, kLimit).refusal, c.refusal);
    if (c.refusal == IndexRefusal::kNone) {
      EXPECT_EQ(RecordText(source, index, 3), Lines(lines.begin() + 19, lines.begin() + 44));
    }
  }
  // A last record that reaches the limit is one a scan drops.
  const RecordIndex whole = Build(Join(lines), nullptr, kNoLineLimit);
  StringSink all;
  WriteRecordIndex(all, whole, 1);
  RecordIndex index;
  ASSERT_EQ(ParseRecordIndex(all.bytes(), index).refusal, IndexRefusal::kNone);
  const std::string bytes = Join(lines);
  MemoryLineSource source(bytes);
  EXPECT_EQ(FitRecordIndex(source, index, kLimit).refusal, IndexRefusal::kStale);
}

TEST(IndexFileTest, RecordsFarIntoTheFileFit) {
  Lines lines = {"Record - 1 "};
  // 2000 lines of 61 bytes after a header line of 12 put record 2's header at byte 122012. This
  // checks that its place is still found exactly after a long stretch without any header.
  for (int i = 0; i < 2000; ++i) lines.push_back(std::string(60, 'a'));
  lines.push_back("Record - 2 ");
  lines.push_back("end");
  const std::string bytes = Join(lines, "\n");
  const RecordIndex built = Build(bytes);
  StringSink saved;
  WriteRecordIndex(saved, built, 2);
  RecordIndex index;
  ASSERT_EQ(ParseRecordIndex(saved.bytes(), index).refusal, IndexRefusal::kNone);
  MemoryLineSource source(bytes);
  ASSERT_EQ(FitRecordIndex(source, index).refusal, IndexRefusal::kNone);
  EXPECT_EQ(index.slots[2].position, built.slots[2].position);
  EXPECT_EQ(RecordText(source, index, 2), (Lines{"Record - 2 ", "end"}));
}

}  // namespace
}  // namespace tnvx
