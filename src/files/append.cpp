/*
 * Appends bytes to a file and, when a step fails, tries to put the file back to its earlier
 * length, or removes it if the append created it. A stream goes through Open, any number of Write
 * calls and then Commit, which alone flushes the last held bytes and syncs them. Failures in
 * writing, syncing or closing go through Fail to CutBack, and both CutBack and AppendRun::Undo
 * rely on PutBack. AppendRun keeps no descriptor: it notes the file's state in Begin and restores
 * it by path in Undo.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "files/errors.h"
#include "files/internal.h"
#include "files/writer.h"

namespace tnvx {

using namespace file_internal;

bool AppendToFile(std::string_view name, std::string_view bytes) {
  AppendStream append;
  return append.Open(name) && append.Write(bytes) && append.Commit();
}

namespace {
constexpr size_t kAppendBlock = 64 * 1024;

// Puts the file an append went to back as it was: removed when the append
// made it, else cut back to `length` and synced, through `fd` when it is
// open. 0, or the errno of what failed.
int PutBack(const std::string& path, const std::string& target, bool existed, int64_t length,
            int fd) {
  // A file that is already gone counts as success, since its absence is the state wanted.
  if (!existed) return ::unlink(target.c_str()) == 0 || errno == ENOENT ? 0 : errno;
  if (const int fault = AskFaultHook(FileOp::Truncate, path)) return fault;
  Fd opened;
  if (fd < 0) {
    opened = Fd(SysOpen(target, O_WRONLY, FileOp::Open));
    if (!opened.valid()) return errno;
    fd = opened.get();
  }
  if (::ftruncate(fd, length) != 0 || !SysSync(fd, path)) return errno;
  return 0;
}
}  // namespace

AppendStream::AppendStream() = default;

// A stream still open here was not committed, so what it wrote is taken back.
AppendStream::~AppendStream() {
  if (fd_.valid()) CutBack();
}

bool AppendStream::Open(std::string_view name) {
  SetDosError(kErrorNone);
  Abandon();
  error_ = 0;
  held_size_ = 0;
  if (!NamedWriteTarget(name, path_, target_)) return false;
  struct stat st;
  // Asked before the open, because O_CREAT would make the file and hide whether it was there.
  existed_ = ::stat(target_.c_str(), &st) == 0;
  fd_ = OpenRegular(target_, path_, O_WRONLY | O_CREAT | O_APPEND,
                    existed_ ? FileOp::Open : FileOp::Create, &st);
  if (!fd_.valid()) {
    error_ = DosErrorNumber();
    return false;
  }
  length_ = static_cast<int64_t>(st.st_size);
  if (!held_) held_ = std::make_unique<char[]>(kAppendBlock);
  return true;
}

bool AppendStream::Write(std::string_view bytes) {
  if (error_ != 0 || !fd_.valid()) return false;
  // With 60000 bytes held, 6000 more would make 66000, over the 65536 that fit: the 60000 are
  // written first and the 6000 become the new held bytes.
  if (held_size_ + bytes.size() <= kAppendBlock) {
    if (!bytes.empty()) std::memcpy(held_.get() + held_size_, bytes.data(), bytes.size());
    held_size_ += bytes.size();
    return true;
  }
  if (!WriteHeld()) return false;
  // A piece that would fill the block goes straight to the file; the held bytes went before it, so
  // the order stays.
  if (bytes.size() >= kAppendBlock) {
    if (!SysWriteAll(fd_.get(), bytes.data(), bytes.size(), path_)) return Fail(errno);
    return true;
  }
  std::memcpy(held_.get(), bytes.data(), bytes.size());
  held_size_ = bytes.size();
  return true;
}

bool AppendStream::WriteHeld() {
  const size_t size = std::exchange(held_size_, 0);
  if (size != 0 && !SysWriteAll(fd_.get(), held_.get(), size, path_)) return Fail(errno);
  return true;
}

bool AppendStream::Commit() {
  SetDosError(kErrorNone);
  if (error_ != 0 || !fd_.valid()) {
    SetDosError(error_);
    return false;
  }
  if (!WriteHeld()) return false;
  if (!SysSync(fd_.get(), path_)) return Fail(errno);
  const int fault = AskFaultHook(FileOp::Close, path_);
  // Close runs before the hook's fault is looked at, so the descriptor is closed even when a fault
  // is reported.
  if (fd_.Close() != 0 || fault != 0) return Fail(fault != 0 ? fault : errno);
  return true;
}

bool AppendStream::Fail(int err) {
  FailErrno(err, path_);
  error_ = DosErrorNumber();
  CutBack();
  // Set again after the cut; if that failed too, error_ now holds its error instead of the first
  // one.
  SetDosError(error_);
  return false;
}

bool AppendStream::Abandon() {
  SetDosError(kErrorNone);
  if (!fd_.valid()) return true;
  return CutBack();
}

bool AppendStream::CutBack() {
  held_size_ = 0;
  // Never leave part of the append.
  if (!existed_) fd_.Reset();
  const int cut = PutBack(path_, target_, existed_, length_, fd_.valid() ? fd_.get() : -1);
  fd_.Reset();
  // The file now holds part of the append: that is what the user must hear.
  if (cut == 0) return true;
  FailErrno(cut, path_);
  error_ = DosErrorNumber();
  return false;
}

bool AppendRun::Begin(std::string_view name) {
  SetDosError(kErrorNone);
  if (!NamedWriteTarget(name, path_, target_)) return false;
  struct stat st;
  existed_ = ::stat(target_.c_str(), &st) == 0;
  length_ = existed_ ? static_cast<int64_t>(st.st_size) : 0;
  return true;
}

bool AppendRun::Undo() {
  SetDosError(kErrorNone);
  const int err = PutBack(path_, target_, existed_, length_, -1);
  if (err == 0) return true;
  FailErrno(err, path_);
  return false;
}

}  // namespace tnvx
