#include "files/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "files/errors.h"
#include "files/internal.h"

namespace tnvx {
namespace {

using namespace file_internal;

// Bytes asked of the system per read. The buffer a reader starts with holds
// two, so a whole block can be read behind the start of a line that runs on:
// reads stay at block boundaries of the file.
constexpr size_t kReadBlock = 64 * 1024;
constexpr size_t kStartBuffer = 2 * kReadBlock;
constexpr int kMinCountBuffer = 256;

// A block buffer that grows in place where the system can (realloc of a
// large block moves pages, not bytes), so a long line is held once.
class GrowingBuffer {
 public:
  GrowingBuffer() = default;
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;
  ~GrowingBuffer() { std::free(data_); }

  char* data() const { return data_; }
  size_t capacity() const { return capacity_; }
  // False when the memory cannot be had; the buffer is then as it was.
  bool Resize(size_t capacity) {
    void* p = std::realloc(data_, capacity);
    if (p == nullptr) return false;
    data_ = static_cast<char*>(p);
    capacity_ = capacity;
    return true;
  }
  // Doubles, or failing that grows by a few blocks.
  bool Grow() { return Resize(capacity_ * 2) || Resize(capacity_ + 16 * kReadBlock); }

 private:
  char* data_ = nullptr;
  size_t capacity_ = 0;
};

}  // namespace

struct LineReader::Impl {
  Fd fd;
  std::string path;  // for the fault hook
  GrowingBuffer buf;
  size_t pos = 0;          // first unread byte in buf
  size_t len = 0;          // bytes held in buf
  size_t scanned = 0;      // bytes after pos known to hold no line end (SplitNextLine)
  int64_t buf_offset = 0;  // file offset of buf[0]
  int64_t ctrl_z_at = -1;  // file offset of the Ctrl-Z that ends the input, once met
  bool complete = false;   // the file was read to its end
  bool ended = false;      // no line is left (end of input, Ctrl-Z or failure)
  int error = kErrorNone;
  int64_t start = 0;
  int64_t end = 0;

  // Reads more bytes behind what is held. What is left of the current line
  // moves to the front; a line longer than the buffer makes it grow. A long
  // line once passed, the buffer shrinks back to one block.
  bool Fill() {
    if (pos > 0) {
      const size_t keep = len - pos;
      std::memmove(buf.data(), buf.data() + pos, keep);
      buf_offset += static_cast<int64_t>(pos);
      len = keep;
      pos = 0;
      if (buf.capacity() > kStartBuffer && len < kReadBlock / 2) buf.Resize(kStartBuffer);
    }
    if (len == buf.capacity() && !buf.Grow()) return Failed(kErrorNoMemory);
    const size_t want = std::min(buf.capacity() - len, kReadBlock);
    const ssize_t n = SysRead(fd.get(), buf.data() + len, want, path);
    if (n < 0) return Failed(ErrnoToDosError(errno, path));
    if (n == 0) complete = true;
    len += static_cast<size_t>(n);
    return true;
  }
  bool Failed(int number) {
    error = number;
    ended = true;
    Fail(number);
    return false;
  }
};

LineReader::LineReader() = default;
LineReader::~LineReader() = default;
LineReader::LineReader(LineReader&&) noexcept = default;
LineReader& LineReader::operator=(LineReader&&) noexcept = default;

bool LineReader::Open(std::string_view name) {
  SetDosError(kErrorNone);
  impl_.reset();
  std::string path;
  Fd fd = OpenNamedForReading(name, path);
  if (!fd.valid()) return false;
  auto impl = std::make_unique<Impl>();
  if (!impl->buf.Resize(kStartBuffer)) {
    Fail(kErrorNoMemory);
    return false;
  }
  impl->fd = std::move(fd);
  impl->path = std::move(path);
  impl_ = std::move(impl);
  return true;
}

namespace {

// A new file without a name in the temporary directory; Fd() + errno.
Fd CreateScratchFile() {
  const char* env = std::getenv("TMPDIR");
  const std::string dir = env != nullptr && *env != '\0' ? env : "/tmp";
  Fd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd.valid()) return fd;
  std::string pattern = dir + "/.tnvx-input-XXXXXX";
  fd.Reset(::mkostemp(pattern.data(), O_CLOEXEC));
  if (fd.valid()) ::unlink(pattern.c_str());
  return fd;
}

}  // namespace

bool LineReader::OpenCopyOf(int from, std::string_view name) {
  SetDosError(kErrorNone);
  impl_.reset();
  const std::string path(name);
  if (const int err = AskFaultHook(FileOp::Create, path)) {
    FailErrno(err, path);
    return false;
  }
  Fd fd = CreateScratchFile();
  if (!fd.valid()) {
    FailErrno(errno);
    return false;
  }
  const auto buf = std::make_unique<char[]>(kReadBlock);
  for (;;) {
    const ssize_t n = SysRead(from, buf.get(), kReadBlock, path);
    if (n < 0) {
      FailErrno(errno);
      return false;
    }
    if (n == 0) break;
    if (!SysWriteAll(fd.get(), buf.get(), static_cast<size_t>(n), path)) {
      FailErrno(errno);
      return false;
    }
  }
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) {
    FailErrno(errno);
    return false;
  }
  auto impl = std::make_unique<Impl>();
  if (!impl->buf.Resize(kStartBuffer)) {
    Fail(kErrorNoMemory);
    return false;
  }
  impl->fd = std::move(fd);
  impl->path = path;
  impl_ = std::move(impl);
  return true;
}

bool LineReader::IsOpen() const {
  return impl_ != nullptr;
}

bool LineReader::Next(std::string_view& line) {
  if (!impl_) {
    Fail(kErrorInvalidHandle);
    return false;
  }
  Impl& r = *impl_;
  while (!r.ended) {
    size_t line_end = 0, next = 0;
    bool ctrl_z = false;
    const std::string_view held(r.buf.data(), r.len);
    switch (SplitNextLine(held, r.pos, r.complete, line, line_end, next, ctrl_z, r.scanned)) {
      case LineSplit::kLine:
        r.start = r.buf_offset + static_cast<int64_t>(r.pos);
        r.end = r.buf_offset + static_cast<int64_t>(line_end);
        r.pos = next;
        if (ctrl_z) {
          r.ended = true;
          r.ctrl_z_at = r.end;
        }
        return true;
      case LineSplit::kNeedMore:
        if (!r.Fill()) return false;
        break;
      case LineSplit::kEnd:
        if (ctrl_z) {
          r.ctrl_z_at = r.buf_offset + static_cast<int64_t>(r.pos);
        } else if (!r.complete) {
          if (!r.Fill()) return false;
          break;
        }
        r.ended = true;
        break;
    }
  }
  return false;
}

bool LineReader::NextBlock(LineBlock& block) {
  return NextPiece(block, 0);
}

bool LineReader::NextPiece(LineBlock& block, size_t piece) {
  if (!impl_) {
    Fail(kErrorInvalidHandle);
    return false;
  }
  Impl& r = *impl_;
  r.scanned = 0;
  size_t scanned = 0;  // bytes after pos known to hold no LF
  while (!r.ended) {
    char* held = r.buf.data();
    if (r.complete) {
      if (r.pos == r.len) break;
      block = {held + r.pos, held + r.len, true, false};
      r.pos = r.len;
      r.ended = true;
      return true;
    }
    // Up to the last LF held; the bytes behind it wait for the next read.
    const char* from = held + r.pos + scanned;
    const void* lf = ::memrchr(from, '\n', r.len - r.pos - scanned);
    if (lf != nullptr) {
      const size_t end = static_cast<size_t>(static_cast<const char*>(lf) - held) + 1;
      block = {held + r.pos, held + end, false, false};
      r.pos = end;
      return true;
    }
    scanned = r.len - r.pos;
    if (piece > 0 && scanned > piece) {
      // A CR at the end waits: the LF after it would make it the line end.
      const size_t end = r.len - (held[r.len - 1] == '\r' ? 1 : 0);
      block = {held + r.pos, held + end, false, true};
      r.pos = end;
      return true;
    }
    if (!r.Fill()) return false;
  }
  r.ended = true;
  return false;
}

int64_t LineReader::LineStart() const {
  return impl_ ? impl_->start : 0;
}

int64_t LineReader::LineEnd() const {
  return impl_ ? impl_->end : 0;
}

bool LineReader::Seek(int64_t offset) {
  if (!impl_ || offset < 0) {
    Fail(kErrorInvalidHandle);
    return false;
  }
  Impl& r = *impl_;
  r.error = kErrorNone;
  r.scanned = 0;
  // A Ctrl-Z already met before the offset has ended the input there.
  if (r.ctrl_z_at >= 0 && offset > r.ctrl_z_at) {
    r.ended = true;
    return true;
  }
  r.ended = false;
  if (offset >= r.buf_offset && offset <= r.buf_offset + static_cast<int64_t>(r.len)) {
    r.pos = static_cast<size_t>(offset - r.buf_offset);  // still held: no system call
    return true;
  }
  if (::lseek(r.fd.get(), offset, SEEK_SET) < 0) return r.Failed(ErrnoToDosError(errno, r.path));
  r.pos = r.len = 0;
  r.buf_offset = offset;
  r.complete = false;
  return true;
}

int LineReader::Error() const {
  return impl_ ? impl_->error : kErrorNone;
}

bool LineReader::ReadLine(std::string& line) {
  SetDosError(kErrorNone);
  line.clear();
  std::string_view view;
  if (Next(view)) {
    try {
      line.assign(view);
    } catch (const std::bad_alloc&) {
      impl_->Failed(kErrorNoMemory);
      return false;
    }
    return true;
  }
  if (impl_ && impl_->error == kErrorNone) Fail(kErrorPastEnd);
  return false;
}

int64_t LineReader::Offset() const {
  return impl_ ? impl_->buf_offset + static_cast<int64_t>(impl_->pos) : 0;
}

void LineReader::Close() {
  impl_.reset();
}

int64_t CountLines(std::string_view name) {
  SetDosError(kErrorNone);
  std::string path;
  Fd fd = OpenNamedForReading(name, path);
  if (!fd.valid()) return -1;
  // The line rule on one block at a time. A line that runs past the block is
  // not kept: it counts once, wherever and however it ends.
  const auto buf = std::make_unique<char[]>(kReadBlock);
  size_t len = 0, pos = 0, scanned = 0;
  bool complete = false;
  bool partial = false;  // a line began in an earlier block
  int64_t count = 0;
  for (;;) {
    std::string_view line;
    size_t line_end = 0, next = 0;
    bool ctrl_z = false;
    const LineSplit split = SplitNextLine(std::string_view(buf.get(), len), pos, complete, line,
                                          line_end, next, ctrl_z, scanned);
    if (split == LineSplit::kLine) {
      ++count;
      partial = false;
      if (ctrl_z) return count;
      pos = next;
      continue;
    }
    if (split == LineSplit::kEnd && (complete || ctrl_z)) return count + (partial ? 1 : 0);
    if (split == LineSplit::kNeedMore) partial = true;
    const ssize_t n = SysRead(fd.get(), buf.get(), kReadBlock, path);
    if (n < 0) {
      FailErrno(errno, path);
      return -1;
    }
    complete = n == 0;
    len = static_cast<size_t>(n);
    pos = scanned = 0;
  }
}

int64_t CountFileLines(std::string_view name, int buffer_length) {
  SetDosError(kErrorNone);
  if (buffer_length < kMinCountBuffer) {
    Fail(kErrorBufferTooSmall);
    return -1;
  }
  std::string path;
  Fd fd = OpenNamedForReading(name, path);
  if (!fd.valid()) return -1;
  const auto size = static_cast<size_t>(buffer_length);
  const auto buf = std::make_unique<char[]>(size);
  int64_t count = 0;
  char last_not_lf = '\n';  // '\n' = none seen yet
  for (;;) {
    const ssize_t n = SysRead(fd.get(), buf.get(), size, path);
    if (n < 0) {
      FailErrno(errno, path);
      return -1;
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[static_cast<size_t>(i)];
      if (c == '\r') ++count;
      if (c != '\n') last_not_lf = c;
    }
  }
  if (last_not_lf != '\n' && last_not_lf != '\r') ++count;
  return count;
}

bool ReadWholeFile(std::string_view name, std::string& bytes) {
  SetDosError(kErrorNone);
  bytes.clear();
  std::string path;
  struct stat st;
  Fd fd = OpenNamedForReading(name, path, &st);
  if (!fd.valid()) return false;
  try {
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buf[kReadBlock];
    for (;;) {
      const ssize_t n = SysRead(fd.get(), buf, sizeof buf, path);
      if (n < 0) {
        FailErrno(errno, path);
        bytes.clear();
        return false;
      }
      if (n == 0) return true;
      bytes.append(buf, static_cast<size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    bytes.clear();
    bytes.shrink_to_fit();
    Fail(kErrorNoMemory);
    return false;
  }
}

}  // namespace tnvx
