// Reading text files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/streams.h"

namespace tnvx {

// The reader of every text file the program reads (captures, record files,
// index and help files): opens for reading only (a read-only file works),
// regular files only (a FIFO or device is refused with 54 and never waited
// for), and hands out lines by the line rule of streams.h as views into
// its block buffer, one at a time (Next) or as blocks of whole lines for a
// LineScanner: a line is scanned once and never copied, and a line longer
// than a block is held once, in a buffer that grows to fit it. A line
// that does not fit in memory fails with 8. Failures set the error number and
// Error().
class LineReader final : public LineSource {
 public:
  LineReader();
  ~LineReader() override;
  LineReader(LineReader&&) noexcept;
  LineReader& operator=(LineReader&&) noexcept;
  bool Open(std::string_view name);  // resolves the name; false + error number on failure
  // Reads what a stream that cannot seek (standard input) holds, copied
  // first to a temporary file without a name (in $TMPDIR, else /tmp), so
  // that it can be read again at any offset; `name` is the stream's for the
  // fault hook. False + error number.
  bool OpenCopyOf(int fd, std::string_view name);
  bool IsOpen() const;
  bool Next(std::string_view& line) override;
  int64_t LineStart() const override;
  int64_t LineEnd() const override;
  bool Seek(int64_t offset) override;
  int Error() const override;
  bool ReadsBlocks() const override { return true; }
  bool NextBlock(LineBlock& block) override;
  bool NextPiece(LineBlock& block, size_t piece) override;
  // Next line copied into `line`; false at end of input (error 62) or on failure.
  bool ReadLine(std::string& line);
  int64_t Offset() const;  // byte offset of the next unread byte
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The number of lines LineReader reads from the file, without holding any
// line; -1 + error number on failure.
int64_t CountLines(std::string_view name);

// A CR-only count of its own: the CR bytes, plus one when the last byte that
// is not a LF is not a CR. Read in blocks of buffer_length (at least 256,
// else 83); -1 + error number on failure. Readers of text use CountLines.
int64_t CountFileLines(std::string_view name, int buffer_length = 4096);

// Whole-file read of a regular file; false + error number on failure.
bool ReadWholeFile(std::string_view name, std::string& bytes);

}  // namespace tnvx
