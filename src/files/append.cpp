#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/errors.h"
#include "files/internal.h"
#include "files/writer.h"

namespace tnvx {

using namespace file_internal;

bool AppendToFile(std::string_view name, std::string_view bytes) {
  SetDosError(kErrorNone);
  std::string path, target;  // target: through a link, the file it points to
  if (!NamedWriteTarget(name, path, target)) return false;
  struct stat st;
  const bool existed = ::stat(target.c_str(), &st) == 0;
  Fd fd = OpenRegular(target, path, O_WRONLY | O_CREAT | O_APPEND,
                      existed ? FileOp::Open : FileOp::Create, &st);
  if (!fd.valid()) return false;
  const off_t old_length = st.st_size;
  int err = 0;
  if (!SysWriteAll(fd.get(), bytes.data(), bytes.size(), path) || !SysSync(fd.get(), path)) {
    err = errno;
  } else if (const int fault = AskFaultHook(FileOp::Close, path); fd.Close() != 0 || fault != 0) {
    err = fault != 0 ? fault : errno;
  } else {
    return true;
  }
  FailErrno(err, path);
  // Never leave half of what was appended.
  if (!existed) {
    ::unlink(target.c_str());
    return false;
  }
  int cut = AskFaultHook(FileOp::Truncate, path);
  if (cut == 0 && (fd.valid() ? ::ftruncate(fd.get(), old_length)
                              : ::truncate(target.c_str(), old_length)) != 0) {
    cut = errno;
  }
  if (cut == 0 && fd.valid() && !SysSync(fd.get(), path)) cut = errno;
  // The file now holds part of the append: that is what the user must hear.
  if (cut != 0) FailErrno(cut, path);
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
  if (!existed_) {
    if (::unlink(target_.c_str()) == 0 || errno == ENOENT) return true;
    FailErrno(errno, path_);
    return false;
  }
  int err = AskFaultHook(FileOp::Truncate, path_);
  if (err == 0) {
    Fd fd(SysOpen(target_, O_WRONLY, FileOp::Open));
    if (!fd.valid() || ::ftruncate(fd.get(), length_) != 0 || !SysSync(fd.get(), path_))
      err = errno;
  }
  if (err == 0) return true;
  FailErrno(err, path_);
  return false;
}

}  // namespace tnvx
