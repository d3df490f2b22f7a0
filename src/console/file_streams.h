// What every engine reads from and writes to: lines in, bytes out.
//
// Engines take a LineSource and ByteSinks, never a file name, so the same
// rule runs on a file (LineReader, SafeWriter), on bytes in memory (tests)
// and on standard input or output.
//
// Line rule, the same for every reader of the program: a LF ends a line and a
// CR directly before it belongs to the line end (CR LF and lone LF read
// alike); any other CR is a byte of the line. A Ctrl-Z (26) ends the input:
// the bytes before it on its line still form a line when there are any. A
// last line without a line end is a line. Lines have no length limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tnvx {

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line without its line end. The view stays valid until the next
  // call of Next or Seek. False at the end of the input, and after a failed
  // read (Error() then tells why).
  virtual bool Next(std::string_view& line) = 0;
  // Byte offsets of the last line returned: its first byte, and its line end
  // (the CR of a CR LF, the lone LF, or the end of the input for a last line
  // without one).
  virtual int64_t LineStart() const = 0;
  virtual int64_t LineEnd() const = 0;
  // The next line starts at this byte offset. False + Error() on failure.
  virtual bool Seek(int64_t offset) = 0;
  // 0 while nothing failed; the error number of a failed read (8 when a
  // line does not fit in memory).
  virtual int Error() const = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends bytes. After the first failure nothing more is written and every
  // call returns false; Error() tells why.
  virtual bool Write(std::string_view bytes) = 0;
  virtual int Error() const = 0;
};

// Lines of bytes held in memory (tests, small inputs).
class MemoryLineSource final : public LineSource {
 public:
  explicit MemoryLineSource(std::string_view bytes) : bytes_(bytes) {}
  bool Next(std::string_view& line) override;
  int64_t LineStart() const override { return start_; }
  int64_t LineEnd() const override { return end_; }
  bool Seek(int64_t offset) override;
  int Error() const override { return 0; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  bool ended_ = false;
  int64_t start_ = 0;
  int64_t end_ = 0;
};

// Collects what is written (tests, in-memory results).
class StringSink final : public ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    bytes_.append(bytes);
    return true;
  }
  int Error() const override { return 0; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// One step of the line rule over bytes in memory, shared by every reader so
// they cannot drift apart. Looks for the line that starts at bytes[pos]:
//   kLine      `line` is it (without its line end), `line_end` the offset of
//              its line end, `next` where the following line starts;
//              `ctrl_z` is set when a Ctrl-Z ended the input on this line.
//   kNeedMore  neither a LF nor a Ctrl-Z follows and `complete` is false:
//              read more bytes behind these and ask again.
//   kEnd       nothing is left (also a Ctrl-Z with no byte before it, which
//              sets `ctrl_z`).
// `scanned` lets a reader that asks again after kNeedMore scan only the bytes
// it added: kNeedMore sets it to the bytes after pos already looked at, every
// other answer sets it to 0; pass 0 for a line not looked at before.
enum class LineSplit { kLine, kNeedMore, kEnd };
LineSplit SplitNextLine(std::string_view bytes, size_t pos, bool complete, std::string_view& line,
                        size_t& line_end, size_t& next, bool& ctrl_z, size_t& scanned);
LineSplit SplitNextLine(std::string_view bytes, size_t pos, bool complete, std::string_view& line,
                        size_t& line_end, size_t& next, bool& ctrl_z);

}  // namespace tnvx
