// Standard input and output as the batch commands read and write them.
#include "batch/streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "files/files.h"

namespace tnvx::batch {
namespace {

using namespace std::string_literals;

// Keeps the offsets beside the text, so comparing two lists checks where each line starts and ends
// as well as what it says.
struct Line {
  std::string text;
  int64_t start, end;
  bool operator==(const Line&) const = default;
};

std::vector<Line> ReadAll(LineSource& source) {
  std::vector<Line> lines;
  std::string_view line;
  while (source.Next(line))
    lines.push_back({std::string(line), source.LineStart(), source.LineEnd()});
  return lines;
}

// The bytes through a pipe, written in pieces of `piece` bytes.
std::vector<Line> ThroughPipe(const std::string& bytes, size_t piece, int* error = nullptr) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  // A pipe holds a limited number of bytes, so writing the longest input from this thread before
  // reading would block for good. An empty input skips the loop and closes the pipe at once, which
  // the reader sees as end of file.
  std::thread writer([&] {
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const std::string_view part = std::string_view(bytes).substr(at, piece);
      EXPECT_EQ(::write(fds[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    }
    ::close(fds[1]);
  });
  DescriptorLineSource source(fds[0]);
  std::vector<Line> lines = ReadAll(source);
  // The join comes before the read end is closed, because a write to a pipe without a reader
  // raises SIGPIPE.
  writer.join();
  ::close(fds[0]);
  if (error != nullptr) *error = source.Error();
  return lines;
}

TEST(DescriptorLineSourceTest, ReadsAsEveryOtherReaderDoes) {
  // The literal with \x1a is split in two because the "af" of "after" would otherwise be read as
  // more hex digits of the escape.
  const std::vector<std::string> inputs = {
      "",
      "one\r\ntwo\r\n",
      "lone\nfeeds\n",
      "no end",
      "cr\rinside\r\n",
      "a\r\nb\x1a"
      "after the end\r\n",
      "\x1a",
      "\r\n\r\n\n",
      std::string(200000, 'x') + "\r\nshort\r\n" + std::string(70000, 'y'),
  };
  // No expected lines are written out: MemoryLineSource reads the same bytes, and its result is
  // the standard. Pieces of 1 part every \r from its \n, while 1 << 20 exceeds the longest input
  // (270009 bytes), which then goes in one write.
  for (const std::string& input : inputs) {
    MemoryLineSource memory(input);
    const std::vector<Line> expected = ReadAll(memory);
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{65536}, size_t{1} << 20}) {
      SCOPED_TRACE(input.substr(0, 20) + " in pieces of " + std::to_string(piece));
      // Starts at -1 so that the 0 below must have come from the source.
      int error = -1;
      EXPECT_EQ(ThroughPipe(input, piece, &error), expected);
      EXPECT_EQ(error, 0);
    }
  }
}

TEST(DescriptorLineSourceTest, CannotSeekAndReportsAFailedRead) {
  DescriptorLineSource closed(-1);
  std::string_view line;
  // A failed read ends the lines just as end of file does; only Error tells them apart.
  EXPECT_FALSE(closed.Next(line));
  EXPECT_EQ(closed.Error(), kErrorInvalidHandle);
  DescriptorLineSource pipe_end(0);
  EXPECT_FALSE(pipe_end.Seek(0));
  EXPECT_EQ(pipe_end.Error(), kErrorInvalidParameter);
}

TEST(DescriptorSinkTest, GathersBytesAndReportsAFullDevice) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string got;
  // Drains the pipe while the sink writes, since 70009 bytes may not fit in it. The loop ends when
  // read returns 0, so the write end must be closed before the join.
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<size_t>(n));
  });
  {
    DescriptorSink sink(fds[1]);
    EXPECT_TRUE(sink.Write("small "));
    EXPECT_TRUE(sink.Write(std::string(70000, 'b')));  // more than a block
    EXPECT_TRUE(sink.Write("end"));
    EXPECT_TRUE(sink.Flush());
  }
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got, "small " + std::string(70000, 'b') + "end");

  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  DescriptorSink sink(full);
  // /dev/full refuses every write with "no space left", yet this succeeds because the sink only
  // holds the bytes; the failure shows at Flush.
  EXPECT_TRUE(sink.Write("held"));
  EXPECT_FALSE(sink.Flush());
  EXPECT_EQ(sink.Error(), kErrorDiskFull);
  EXPECT_FALSE(sink.Write("more"));  // nothing after the first failure
  ::close(full);
}

}  // namespace
}  // namespace tnvx::batch
