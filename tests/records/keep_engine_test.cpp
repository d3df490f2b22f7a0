/*
 * Copies one indexed record out of a record file onto the end of a keep file, and checks what is
 * on disk after success and after failure. The fixture writes, opens and indexes a three-record
 * file; the tests turn a record number into a span of lines and give reader, span and target name
 * to KeepRecord, then compare its return code and the bytes written. I/O errors come from a fault
 * hook that lives outside the fixture and so has to be cleared after use. The final test stands
 * apart and checks when two names mean one file.
 */
#include "records/keep_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "files/files.h"
#include "records/index_engine.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

class KeepTest : public ::testing::Test {
 protected:
  // Record 1 spans 5 lines with the file's leading empty line, record 2 spans 453, and record 3
  // ends the file in text without a line end. A failed assertion here keeps the test body from
  // running on a bad index.
  void SetUp() override {
    std::string bytes = "\r\nRecord - 1 \r\n\r\nTI- first\r\n\r\nRecord - 2 \r\n\r\n";
    for (int i = 1; i <= 450; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    bytes += "\r\nRecord - 3 \r\n\r\nTI- last, no empty line after it";
    dir.Write("rec.PRO", bytes);
    ASSERT_TRUE(reader.Open(dir.Join("rec.PRO")));
    BuildRecordIndex(reader, index);
    ASSERT_EQ(index.count, 3);
  }
  // The hook outlives the fixture object, so one left installed would make the next test's file
  // operations fail.
  void TearDown() override { SetFaultHook({}); }
  RecordSpan Span(int r) const { return ReadRecordLines(index, r); }

  testing::ScratchDir dir;
  LineReader reader;
  RecordIndex index;
};

TEST_F(KeepTest, AppendsEveryLineOfTheRecordAndEndsItWithAnEmptyLine) {
  EXPECT_EQ(KeepRecord(reader, Span(1), dir.Join("keep.txt")), 0);
  // Record 1 holds the file's leading empty line; its last line is empty: nothing added.
  EXPECT_EQ(dir.Read("keep.txt"), "\r\nRecord - 1 \r\n\r\nTI- first\r\n\r\n");
  // The last record's last line is text: one empty line follows it.
  EXPECT_EQ(KeepRecord(reader, Span(3), dir.Join("keep.txt")), 0);
  EXPECT_EQ(KeepRecord(reader, Span(3), dir.Join("keep.txt")), 0);  // twice is twice
  // The first line end after the text completes the line that the source leaves open; the second
  // is the added empty line.
  const std::string last = "Record - 3 \r\n\r\nTI- last, no empty line after it\r\n\r\n";
  EXPECT_EQ(dir.Read("keep.txt"), "\r\nRecord - 1 \r\n\r\nTI- first\r\n\r\n" + last + last);
}

TEST_F(KeepTest, KeepsALongRecordWholeAndAppendsToAnExistingFile) {
  dir.Write("KEEP.TXT", "older keeps\r\n");
  int64_t lines = 0;
  EXPECT_EQ(KeepRecord(reader, Span(2), dir.Join("keep.txt"), [&](int64_t n) { lines = n; }), 0);
  // The callback's last value is the whole record: header, empty line, 450 text lines and the
  // closing empty line.
  EXPECT_EQ(lines, 453);
  const std::string kept = dir.Read("KEEP.TXT");  // found without regard to case
  EXPECT_EQ(kept.rfind("older keeps\r\nRecord - 2 \r\n\r\nline 1\r\n", 0), 0u);
  EXPECT_NE(kept.find("line 450\r\n\r\n"), std::string::npos);
  EXPECT_FALSE(dir.Exists("keep.txt"));
}

TEST_F(KeepTest, AFailedAppendLeavesTheKeepFileAsItWas) {
  dir.Write("keep.txt", "two records\r\n");
  for (int err : {ENOSPC, EIO, EROFS}) {
    SCOPED_TRACE(err);
    // err is captured by value because the hook stays installed after this pass of the loop.
    // Returning 0 lets an operation go ahead.
    SetFaultHook([err](FileOp op, const std::string&) { return op == FileOp::Write ? err : 0; });
    EXPECT_EQ(KeepRecord(reader, Span(2), dir.Join("keep.txt")), ErrnoToDosError(err));
    EXPECT_EQ(dir.Read("keep.txt"), "two records\r\n");
  }
  // A keep file that cannot be created is not left behind empty.
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Write ? ENOSPC : 0; });
  EXPECT_EQ(KeepRecord(reader, Span(1), dir.Join("new.txt")), 61);
  EXPECT_FALSE(dir.Exists("new.txt"));
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Create ? EACCES : 0; });
  EXPECT_EQ(KeepRecord(reader, Span(1), dir.Join("new.txt")), 75);
}

TEST_F(KeepTest, AFailureInTheMiddleOfALargeRecordLeavesNoPartOfIt) {
  // Larger than a read and a write of the file layer, with one line larger than both:
  // it is written piece by piece while it is read.
  std::string bytes = "\r\nRecord - 1 \r\n\r\nTI- " + std::string(150000, 't') + "\r\n";
  // With the 150000-byte title line this makes a record of about 559,000 bytes.
  for (int i = 1; i <= 10000; ++i) bytes += "AB- a line of the abstract, number " + std::to_string(i) + "\r\n";
  dir.Write("big.PRO", bytes);
  LineReader big;
  ASSERT_TRUE(big.Open(dir.Join("big.PRO")));
  RecordIndex big_index;
  BuildRecordIndex(big, big_index);
  ASSERT_EQ(big_index.count, 1);
  const RecordSpan span = ReadRecordLines(big_index, 1);

  struct Case {
    const char* what;
    FileOp op;
    int after_writes;  // the fault hits the first `op` after this many writes
    int err;
  };
  const Case cases[] = {
      {"the disk fills on the second piece", FileOp::Write, 1, ENOSPC},
      {"the disk fills on the fifth piece", FileOp::Write, 4, ENOSPC},
      {"the record file fails after a piece was written", FileOp::Read, 2, EIO},
      {"the sync fails after every piece was written", FileOp::Sync, 1, EIO},
  };
  for (const Case& c : cases) {
    for (const bool existing : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (existing ? ", existing file" : ", new file"));
      std::filesystem::remove(dir.path() / "keep.txt");
      if (existing) dir.Write("keep.txt", "two records\r\n");
      int writes = 0;
      // The fault is tested before the write is counted: with Write and after_writes 1, the first
      // write passes and is counted, and the second fails uncounted.
      SetFaultHook([&](FileOp op, const std::string&) {
        if (op == c.op && writes >= c.after_writes) return c.err;
        if (op == FileOp::Write) ++writes;
        return 0;
      });
      EXPECT_EQ(KeepRecord(big, span, dir.Join("keep.txt")), ErrnoToDosError(c.err));
      // The hook holds references to writes and c, so it must go before this pass of the loop
      // ends.
      SetFaultHook({});
      // Shows that output had really been written before the fault, so the checks below are about
      // undoing it.
      EXPECT_GE(writes, c.after_writes);
      if (existing)
        EXPECT_EQ(dir.Read("keep.txt"), "two records\r\n");
      else
        EXPECT_FALSE(dir.Exists("keep.txt"));
    }
  }
  // Without a fault the record is kept whole.
  EXPECT_EQ(KeepRecord(big, span, dir.Join("keep.txt")), 0);
  EXPECT_EQ(dir.Read("keep.txt"), bytes + "\r\n");
}

TEST_F(KeepTest, RefusesWhatIsNotAPlainFileAndARecordFileThatGotShorter) {
  // Opening a FIFO for writing normally blocks until a reader comes, so a plain open would hang
  // here instead of returning an error.
  ASSERT_EQ(::mkfifo(dir.Join("fifo").c_str(), 0600), 0);
  EXPECT_EQ(KeepRecord(reader, Span(1), dir.Join("fifo")), kErrorNotRegularFile);  // no wait
  std::filesystem::create_directory(dir.path() / "sub");
  EXPECT_EQ(KeepRecord(reader, Span(1), dir.Join("sub")), kErrorAccessDenied);
  EXPECT_EQ(KeepRecord(reader, Span(1), dir.Join("nodir/keep.txt")), 76);
}

TEST_F(KeepTest, KeepsNothingOfARecordFileChangedSinceItWasIndexed) {
  const std::string original = dir.Read("rec.PRO");
  std::string longer_first = original;
  // Nine bytes become 21, so records 2 and 3 start 12 bytes later than the index says.
  longer_first.replace(longer_first.find("TI- first"), 9, "TI- first, now longer");
  std::string no_leading_line = original.substr(2);
  struct Case {
    const char* name;
    std::string bytes;  // what the file holds when the record is kept
    int record;
  };
  const Case cases[] = {
      {"lost its end", original.substr(0, 100), 2},
      {"a line grew before the record", longer_first, 2},
      {"a line grew before the last record", longer_first, 3},
      {"record 1's header moved up", no_leading_line, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written in place, as an editor that keeps the file does: the open reader sees it.
    std::filesystem::remove(dir.path() / "keep.txt");
    {
      // "r+b" overwrites without truncating, so the file stays the same one on disk.
      std::FILE* f = std::fopen(dir.Join("rec.PRO").c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
      std::fclose(f);
      // Cuts off the old tail when the new contents are shorter. It follows fclose, which has
      // flushed the buffered bytes.
      std::filesystem::resize_file(dir.path() / "rec.PRO", c.bytes.size());
    }
    LineReader changed;
    ASSERT_TRUE(changed.Open(dir.Join("rec.PRO")));
    EXPECT_EQ(KeepRecord(changed, Span(c.record), dir.Join("keep.txt")), kRecordFileChanged);
    EXPECT_FALSE(dir.Exists("keep.txt"));
  }
}

TEST(SameFileTest, SeesOneFileThroughAnyName) {
  testing::ScratchDir dir;
  dir.Write("rec.PRO", "x");
  // Same contents as rec.PRO, so the false result below shows that identity is compared and not
  // bytes.
  dir.Write("other.PRO", "x");
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_symlink(dir.path() / "rec.PRO", dir.path() / "link.txt");
  EXPECT_TRUE(SameFile("rec.PRO", "REC.PRO"));
  EXPECT_TRUE(SameFile("rec.PRO", "sub/../rec.PRO"));
  EXPECT_TRUE(SameFile("rec.PRO", dir.Join("rec.PRO")));
  EXPECT_TRUE(SameFile("rec.PRO", "link.txt"));
  EXPECT_TRUE(SameFile("rec.PRO", "sub\\..\\REC.pro"));
  EXPECT_FALSE(SameFile("rec.PRO", "other.PRO"));
  EXPECT_FALSE(SameFile("rec.PRO", "missing.txt"));
}

}  // namespace
}  // namespace tnvx
