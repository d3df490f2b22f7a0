/*
 * Lets batch commands read lines and write bytes the same way for a named file and for "-". Input
 * and Output hold a file object or a descriptor object, and calls go to the file when there is
 * one. For descriptors, Next cuts lines out of a buffer that ReadMore compacts, grows and fills,
 * while the sink gathers small writes until Flush. Open has to succeed before Source or Sink is
 * used, and Commit is where a failed last write shows.
 */
#include "batch/streams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tnvx::batch {
namespace {

constexpr size_t kBlock = 64 * 1024;

}  // namespace

// On failure the bytes read before it stay in `bytes`.
bool ReadAll(int fd, std::string& bytes) {
  SetDosError(kErrorNone);
  bytes.clear();
  char block[kBlock];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      bytes.append(block, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    SetDosError(ErrnoToDosError(errno));
    return false;
  }
}

// The line is a view into buffer_, good only until the next call, which may move the bytes. False
// means the end or a failed read; Error() tells which.
bool DescriptorLineSource::Next(std::string_view& line) {
  while (!ended_) {
    // Nothing held is not the end while more can come.
    if (pos_ >= size_ && !complete_) {
      if (!ReadMore()) ended_ = true;
      continue;
    }
    size_t line_end = 0, next = 0;
    bool ctrl_z = false;
    const std::string_view held(buffer_.get(), size_);
    switch (SplitNextLine(held, pos_, complete_, line, line_end, next, ctrl_z, scanned_)) {
      case LineSplit::kLine:
        start_ = base_ + static_cast<int64_t>(pos_);
        end_ = base_ + static_cast<int64_t>(line_end);
        pos_ = next;
        // The line before a Ctrl-Z is still handed out; the next call returns false.
        ended_ = ctrl_z;
        return true;
      case LineSplit::kEnd:
        ended_ = true;
        return false;
      case LineSplit::kNeedMore:
        if (!ReadMore()) ended_ = true;
        break;
    }
  }
  return false;
}

bool DescriptorLineSource::ReadMore() {
  // The line handed out last is behind pos_: its bytes may go.
  if (pos_ > 0) {
    std::memmove(buffer_.get(), buffer_.get() + pos_, size_ - pos_);
    size_ -= pos_;
    // Keeps base_ + pos_ the same stream offset after the move.
    base_ += static_cast<int64_t>(pos_);
    pos_ = 0;
  }
  // Room for a block more; a long line once passed, back to two blocks.
  size_t capacity = capacity_;
  // Leaves at least one block free, since a read of length 0 would look like the end. With no line
  // end found, capacity goes 64K, 128K, 256K.
  if (capacity < size_ + kBlock) capacity = size_ + (size_ < kBlock ? kBlock : size_);
  if (capacity > 2 * kBlock && size_ < kBlock) capacity = 2 * kBlock;
  if (capacity != capacity_) {
    char* grown = static_cast<char*>(std::realloc(buffer_.get(), capacity));
    if (grown == nullptr) {
      error_ = kErrorNoMemory;
      SetDosError(error_);
      return false;
    }
    (void)buffer_.release();
    // realloc has already taken over the old block, so buffer_ had to let go of it first or it
    // would be freed twice.
    buffer_.reset(grown);
    capacity_ = capacity;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get() + size_, capacity_ - size_);
    if (n > 0) {
      size_ += static_cast<size_t>(n);
      return true;
    }
    if (n == 0) {
      // True although nothing came: Next still has to split off a last line without a line end.
      complete_ = true;
      return true;
    }
    if (errno == EINTR) continue;
    error_ = ErrnoToDosError(errno);
    SetDosError(error_);
    return false;
  }
}

bool DescriptorLineSource::Seek(int64_t) {
  // A pipe only goes forward.
  error_ = kErrorInvalidParameter;
  SetDosError(error_);
  return false;
}

DescriptorSink::~DescriptorSink() {
  // A failure here goes unreported, so call Flush before.
  Flush();
}

bool DescriptorSink::Write(std::string_view bytes) {
  if (error_ != 0) return false;
  if (held_.size() + bytes.size() <= kBlock) {
    held_.append(bytes);
    return true;
  }
  // Held bytes go first to keep the order. With 60000 held, 5000 more are gathered; another 1000
  // would pass 65536, so the 65000 are flushed and the 1000 written directly.
  return Flush() && WriteAll(bytes);
}

bool DescriptorSink::Flush() {
  if (error_ != 0) return false;
  const bool ok = WriteAll(held_);
  held_.clear();
  return ok;
}

bool DescriptorSink::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = ErrnoToDosError(errno);
      SetDosError(error_);
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool Input::Open(std::string_view name) {
  SetDosError(kErrorNone);
  if (IsStandardStream(name)) {
    standard_ = std::make_unique<DescriptorLineSource>(STDIN_FILENO);
    size_ = -1;
    return true;
  }
  file_ = std::make_unique<LineReader>();
  if (!file_->Open(name)) return false;
  size_ = SizeOfFile(name);
  return true;
}

bool Input::OpenCopy(std::string_view name) {
  if (!IsStandardStream(name)) return Open(name);
  SetDosError(kErrorNone);
  // The copy is read through file_, so IsStandard() is false afterwards even for "-".
  standard_.reset();
  file_ = std::make_unique<LineReader>();
  size_ = -1;
  return file_->OpenCopyOf(STDIN_FILENO, name);
}

LineSource& Input::Source() {
  if (file_) return *file_;
  return *standard_;
}

int64_t Input::Done() const {
  if (file_) return file_->Offset();
  return standard_ ? standard_->LineEnd() : 0;
}

bool Output::Open(std::string_view name) {
  name_ = std::string(name);
  SetDosError(kErrorNone);
  if (IsStandardStream(name)) {
    standard_ = std::make_unique<DescriptorSink>(STDOUT_FILENO);
    return true;
  }
  file_ = std::make_unique<SafeWriter>();
  return file_->Open(name);
}

ByteSink& Output::Sink() {
  if (file_) return *file_;
  return *standard_;
}

int Output::Error() const {
  return file_ ? file_->Error() : standard_->Error();
}

bool Output::Commit() {
  if (file_) return file_->Commit();
  if (standard_->Flush()) return true;
  // Set again because Flush returns early after an older failure, without setting the number.
  SetDosError(standard_->Error());
  return false;
}

// Standard output is flushed in the loop, while the files can still be abandoned; the files are
// committed last.
bool Output::CommitAll(std::span<const std::unique_ptr<Output>> outputs, size_t& failed) {
  std::vector<SafeWriter*> files;
  std::vector<size_t> file_index;
  for (size_t k = 0; k < outputs.size(); ++k) {
    if (outputs[k]->file_) {
      files.push_back(outputs[k]->file_.get());
      file_index.push_back(k);
    } else if (!outputs[k]->Commit()) {
      failed = k;
      for (SafeWriter* f : files) f->Abandon();
      for (size_t j = k + 1; j < outputs.size(); ++j) outputs[j]->Abandon();
      return false;
    }
  }
  size_t failed_file = 0;
  if (SafeWriter::CommitAll(files, &failed_file)) return true;
  // Turns a position among the files into one among the outputs: for file, "-", file the table is
  // {0, 2}, so file 1 is output 2.
  failed = file_index[failed_file];
  return false;
}

bool Output::Replaced() const {
  return file_ && file_->Replaced();
}

void Output::Abandon() {
  if (file_) file_->Abandon();
}

std::string Output::FileName() const {
  return file_ ? file_->Name() : name_;
}

}  // namespace tnvx::batch
