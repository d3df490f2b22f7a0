// What a batch command reads and writes: a file named on the command line,
// or "-" for standard input or output.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "files/files.h"

namespace tnvx::batch {

// "-" on the command line: standard input or output.
inline constexpr std::string_view kStandardStream = "-";
inline bool IsStandardStream(std::string_view name) {
  return name == kStandardStream;
}

// Everything a descriptor (standard input) holds; false + the error number.
bool ReadAll(int fd, std::string& bytes);

// Lines read from a descriptor by the program's one line rule (a pipe, a
// terminal, a redirected file). It cannot seek. A line that does not fit in
// memory fails with 8.
class DescriptorLineSource final : public LineSource {
 public:
  explicit DescriptorLineSource(int fd) : fd_(fd) {}
  bool Next(std::string_view& line) override;
  int64_t LineStart() const override { return start_; }
  int64_t LineEnd() const override { return end_; }
  bool Seek(int64_t offset) override;
  int Error() const override { return error_; }

 private:
  bool ReadMore();

  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  int fd_;
  // Grown in place where the system can (realloc of a large block moves
  // pages, not bytes), and never filled before it is read into: a long line
  // costs its own size once.
  std::unique_ptr<char, Free> buffer_;
  size_t capacity_ = 0;
  size_t pos_ = 0;    // the next line starts here
  size_t size_ = 0;   // bytes held
  int64_t base_ = 0;  // offset of buffer_[0] in the stream
  size_t scanned_ = 0;
  bool complete_ = false;  // nothing more to read
  bool ended_ = false;
  int64_t start_ = 0;
  int64_t end_ = 0;
  int error_ = 0;
};

// Bytes to a descriptor, gathered into blocks. After the first failure
// nothing more is written; Error() tells why.
class DescriptorSink final : public ByteSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  ~DescriptorSink() override;
  DescriptorSink(const DescriptorSink&) = delete;
  DescriptorSink& operator=(const DescriptorSink&) = delete;
  bool Write(std::string_view bytes) override;
  int Error() const override { return error_; }
  bool Flush();

 private:
  bool WriteAll(std::string_view bytes);

  int fd_;
  std::string held_;
  int error_ = 0;
};

// The input of a command: a record file or capture through LineReader, or
// standard input for "-".
class Input {
 public:
  // False + the error number.
  bool Open(std::string_view name);
  // The same, standard input for "-" read into a file of its own first, so
  // that it can be read again from any offset (Source().Seek).
  bool OpenCopy(std::string_view name);
  LineSource& Source();
  // Bytes in all (-1 when unknown: standard input) and bytes read so far.
  int64_t Size() const { return size_; }
  int64_t Done() const;
  bool IsStandard() const { return !file_; }

 private:
  std::unique_ptr<LineReader> file_;
  std::unique_ptr<DescriptorLineSource> standard_;
  int64_t size_ = -1;
};

// The output of a command: a file written safely (nothing replaced before
// Commit), or standard output for "-".
class Output {
 public:
  // False + the error number.
  bool Open(std::string_view name);
  ByteSink& Sink();
  int Error() const;  // of the first failed write
  // Replaces the file, or flushes standard output; false + the error number.
  bool Commit();
  // The new content stands under the file's name (after a commit that failed
  // only at the sync of its folder: SafeWriter::Replaced).
  bool Replaced() const;
  // Commits several outputs as one: the files all replaced or none
  // (SafeWriter::CommitAll); false + the error number, `failed` the index of
  // the output that failed.
  static bool CommitAll(std::span<const std::unique_ptr<Output>> outputs, size_t& failed);
  void Abandon();
  // The file that is written (as on disk), or the name as given for
  // standard output.
  std::string FileName() const;
  bool IsStandard() const { return !file_; }

 private:
  std::string name_;
  std::unique_ptr<SafeWriter> file_;
  std::unique_ptr<DescriptorSink> standard_;
};

}  // namespace tnvx::batch
