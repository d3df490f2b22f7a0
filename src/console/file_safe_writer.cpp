#include <cerrno>
#include <cstring>
#include <memory>

#include "console/file_errors.h"
#include "console/file_internal.h"
#include "console/file_names.h"
#include "console/file_writer.h"

namespace tnvx {
namespace {

using namespace file_internal;

// Bytes gathered before they go to the system in one write.
constexpr size_t kWriteBlock = 64 * 1024;

}  // namespace

struct SafeWriter::Impl {
  std::string name;    // final name, as resolved (a link stays the link)
  std::string target;  // the file replaced: where the link points
  std::string temp;
  Fd fd;
  std::unique_ptr<char[]> buf = std::make_unique<char[]>(kWriteBlock);
  size_t used = 0;           // bytes held in buf
  int failure = kErrorNone;  // error number of the first failed write

  bool WriteOut(const char* data, size_t size) {
    if (SysWriteAll(fd.get(), data, size, name)) return true;
    FailErrno(errno, name);
    failure = DosErrorNumber();
    return false;
  }
  bool Flush() {
    if (failure != kErrorNone) return false;
    const size_t size = std::exchange(used, 0);
    return WriteOut(buf.get(), size);
  }
  void Drop() {
    if (fd.valid()) {
      fd.Reset();
      UnlinkTemp(temp);
    }
    temp.clear();
    used = 0;
  }
  ~Impl() { Drop(); }
};

SafeWriter::SafeWriter() : impl_(std::make_unique<Impl>()) {}
SafeWriter::~SafeWriter() = default;
SafeWriter::SafeWriter(SafeWriter&&) noexcept = default;
SafeWriter& SafeWriter::operator=(SafeWriter&&) noexcept = default;

bool SafeWriter::Open(std::string_view name) {
  SetDosError(kErrorNone);
  if (!impl_) impl_ = std::make_unique<Impl>();
  Impl& w = *impl_;
  w.Drop();
  w.failure = kErrorNone;
  w.name = ResolveName(name);
  if (!CheckName(w.name) || !WriteTarget(w.name, w.target) || !CheckReplaceable(w.target)) {
    return false;
  }
  w.fd = CreateTempBeside(w.target, w.name, w.temp);
  if (!w.fd.valid()) {
    FailErrno(errno, w.name);
    return false;
  }
  return true;
}

bool SafeWriter::IsOpen() const {
  return impl_ && impl_->fd.valid();
}

bool SafeWriter::Write(std::string_view bytes) {
  SetDosError(kErrorNone);
  if (!IsOpen()) {
    Fail(kErrorInvalidHandle);
    return false;
  }
  Impl* w = impl_.get();
  if (w->failure != kErrorNone) {
    Fail(w->failure);
    return false;
  }
  if (w->used + bytes.size() < kWriteBlock) {
    std::memcpy(w->buf.get() + w->used, bytes.data(), bytes.size());
    w->used += bytes.size();
    return true;
  }
  // The file is written in whole blocks, at offsets that are multiples of a
  // block: a write that ends inside a page makes the system handle that page
  // twice. Fill the block held and send it; whole blocks of what is left go
  // straight to the file, the rest starts the next block.
  if (w->used > 0) {
    const size_t room = kWriteBlock - w->used;
    std::memcpy(w->buf.get() + w->used, bytes.data(), room);
    w->used = kWriteBlock;
    bytes.remove_prefix(room);
    if (!w->Flush()) return false;
  }
  const size_t whole = bytes.size() - bytes.size() % kWriteBlock;
  if (whole > 0 && !w->WriteOut(bytes.data(), whole)) return false;
  bytes.remove_prefix(whole);
  std::memcpy(w->buf.get(), bytes.data(), bytes.size());
  w->used = bytes.size();
  return true;
}

int SafeWriter::Error() const {
  return impl_ ? impl_->failure : kErrorNone;
}

bool SafeWriter::Failed() const {
  return impl_ && impl_->failure != kErrorNone;
}

bool SafeWriter::Flush() {
  SetDosError(kErrorNone);
  if (!IsOpen()) {
    Fail(kErrorInvalidHandle);
    return false;
  }
  if (impl_->Flush()) return true;
  Fail(impl_->failure);
  return false;
}

bool SafeWriter::Commit() {
  SetDosError(kErrorNone);
  if (!IsOpen()) {
    Fail(kErrorInvalidHandle);
    return false;
  }
  Impl& w = *impl_;
  if (!w.Flush()) {
    Fail(w.failure);
    w.Drop();
    return false;
  }
  const bool ok = FinishReplacement(w.fd, w.temp, w.target, w.name);
  w.temp.clear();
  return ok;
}

void SafeWriter::Abandon() {
  if (impl_) impl_->Drop();
}

const std::string& SafeWriter::Name() const {
  static const std::string kNone;
  return impl_ ? impl_->name : kNone;
}

}  // namespace tnvx
