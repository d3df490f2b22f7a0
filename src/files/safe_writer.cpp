#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/errors.h"
#include "files/internal.h"
#include "files/writer.h"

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
  bool in_place = false;     // the new content stands under the name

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
  // Also a temporary file already prepared (closed and named) for a commit.
  void Drop() {
    fd.Reset();
    UnlinkTemp(temp);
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
  w.in_place = false;
  if (!NamedWriteTarget(name, w.name, w.target) || !CheckReplaceable(w.target)) return false;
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
  if (!PrepareReplacement(w.fd, w.temp, w.target, w.name) || !PutInPlace(w.temp, w.target, w.name))
    return false;
  w.in_place = true;
  return SyncDirectory(w.target);
}

bool SafeWriter::CommitAll(std::span<SafeWriter* const> writers, size_t* failed) {
  SetDosError(kErrorNone);
  const auto failed_at = [&](size_t k) {
    if (failed != nullptr) *failed = k;
  };
  const auto drop_all = [&] {
    for (SafeWriter* w : writers) w->Abandon();
  };
  // Every file complete, synced and named beside its target first.
  for (size_t k = 0; k < writers.size(); ++k) {
    SafeWriter* w = writers[k];
    failed_at(k);
    if (!w->IsOpen()) {
      drop_all();
      Fail(kErrorInvalidHandle);
      return false;
    }
    Impl& i = *w->impl_;
    if (!i.Flush()) {
      drop_all();
      Fail(i.failure);
      return false;
    }
    if (!PrepareReplacement(i.fd, i.temp, i.target, i.name)) {
      const int error = DosErrorNumber();
      drop_all();
      SetDosError(error);
      return false;
    }
  }
  // The old files keep a second name until every new one is in place, so a
  // rename failing part-way can put back the ones replaced before it. One
  // file needs none: when its rename fails, nothing was replaced.
  std::vector<std::string> backups(writers.size());
  std::vector<bool> existed(writers.size());
  const auto remove_backups = [&] {
    for (std::string& b : backups) UnlinkTemp(b);
  };
  for (size_t k = 0; writers.size() > 1 && k < writers.size(); ++k) {
    const std::string& target = writers[k]->impl_->target;
    failed_at(k);
    bool was = false;
    if (!BackUpBeside(target, backups[k], was)) {
      const int error = ErrnoToDosError(errno, target);
      remove_backups();
      drop_all();
      SetDosError(error);
      return false;
    }
    existed[k] = was;
  }
  for (size_t k = 0; k < writers.size(); ++k) {
    Impl& i = *writers[k]->impl_;
    failed_at(k);
    if (PutInPlace(i.temp, i.target, i.name)) {
      i.in_place = true;
      continue;
    }
    const int error = DosErrorNumber();
    for (size_t j = 0; j < k; ++j) {
      Impl& done = *writers[j]->impl_;
      if (existed[j]) {
        if (PutBack(backups[j], done.target)) done.in_place = false;
      } else if (::unlink(done.target.c_str()) == 0) {
        done.in_place = false;
      }
    }
    remove_backups();
    drop_all();
    SetDosError(error);
    return false;
  }
  remove_backups();
  for (size_t k = 0; k < writers.size(); ++k) {
    failed_at(k);
    if (!SyncDirectory(writers[k]->impl_->target)) return false;
  }
  return true;
}

void SafeWriter::Abandon() {
  if (impl_) impl_->Drop();
}

bool SafeWriter::Replaced() const {
  return impl_ && impl_->in_place;
}

const std::string& SafeWriter::Name() const {
  static const std::string kNone;
  return impl_ ? impl_->name : kNone;
}

}  // namespace tnvx
