/*
 * Puts the fault hook and the EINTR retry around the system calls, and builds on them the checks
 * that decide which files may be opened or replaced. The Sys functions report through errno; the
 * opening and checking functions turn that into the program's error number. A user's name passes
 * through ResolveName and CheckName before OpenRegular opens it, or before WriteTarget follows its
 * links for a write. Name resolving in turn uses the directory lookup at the end.
 */
#include "files/internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "files/errors.h"
#include "files/names.h"
#include "files/text.h"

namespace tnvx {
namespace {

FaultHook g_hook;

// More links than this in a row is taken as a loop, as the system does.
constexpr int kMaxLinks = 40;

}  // namespace

void SetFaultHook(FaultHook hook) {
  g_hook = std::move(hook);
}

int AskFaultHook(FileOp op, const std::string& path) {
  if (!g_hook) return 0;
  // One call at a time: the exports reach the file layer from two threads.
  static std::mutex calls;
  // Held while the hook runs, and the mutex is not recursive: a hook that itself calls something
  // that asks the hook would lock up.
  const std::lock_guard lock(calls);
  return g_hook(op, path);
}

namespace file_internal {

void Fail(int number) {
  SetDosError(number);
}

void FailErrno(int err, std::string_view path) {
  SetDosError(ErrnoToDosError(err, path));
}

void FailDirectoryErrno(int err, std::string_view path) {
  SetDosError(err == ENOENT ? kErrorPathNotFound : ErrnoToDosError(err, path));
}

int SysOpen(const std::string& path, int flags, FileOp op, mode_t mode) {
  return SysOpenAs(path, path, flags, op, mode);
}

int SysOpenAs(const std::string& path, const std::string& hook_name, int flags, FileOp op,
              mode_t mode) {
  // Asked once, ahead of the retry loop, so an EINTR from the hook is returned as a failure and
  // not retried.
  if (const int err = AskFaultHook(op, hook_name)) {
    errno = err;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

ssize_t SysRead(int fd, char* data, size_t size, const std::string& path) {
  if (const int err = AskFaultHook(FileOp::Read, path)) {
    errno = err;
    return -1;
  }
  ssize_t n;
  do {
    n = ::read(fd, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t SysPread(int fd, char* data, size_t size, int64_t offset, const std::string& path) {
  if (const int err = AskFaultHook(FileOp::Read, path)) {
    errno = err;
    return -1;
  }
  ssize_t n;
  do {
    n = ::pread(fd, data, size, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t SysReadFull(int fd, char* data, size_t size, const std::string& path) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = SysRead(fd, data + done, size - done, path);
    // Bytes already read are not reported when a later read fails, though the file position has
    // moved past them.
    if (n < 0) return -1;
    // Only a read of 0 bytes proves the end. A 10-byte file read into 16 bytes takes two reads, 10
    // and then 0, and the hook is asked for both.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool SysWriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    if (const int err = AskFaultHook(FileOp::Write, path)) {
      errno = err;
      return false;
    }
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      // A write that returns 0 sets no errno; ENOSPC makes it error 61.
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool SysSync(int fd, const std::string& what) {
  if (const int err = AskFaultHook(FileOp::Sync, what)) {
    errno = err;
    return false;
  }
  return ::fsync(fd) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  // An empty path is the current directory, which is what DirectoryPart gives for a name without a
  // slash.
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CheckName(const std::string& name) {
  // PATH_MAX counts the closing NUL, so the longest name accepted has PATH_MAX - 1 bytes.
  if (name.empty() || name.size() >= PATH_MAX) {
    Fail(kErrorBadName);
    return false;
  }
  return true;
}

namespace {

// 0 for a regular file, else the error number that refuses it.
int RefusalOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return kErrorNone;
  return S_ISDIR(st.st_mode) ? kErrorAccessDenied : kErrorNotRegularFile;
}

}  // namespace

Fd OpenRegular(const std::string& path, const std::string& hook_name, int flags, FileOp op,
               struct stat* st_out) {
  struct stat st;
  // Looked at before it is opened: opening a device can have effects of its own.
  if (::stat(path.c_str(), &st) == 0 && RefusalOf(st) != kErrorNone) {
    Fail(RefusalOf(st));
    return Fd();
  }
  // Non-blocking, so a FIFO put in its place meanwhile cannot make us wait.
  Fd fd(SysOpenAs(path, hook_name, flags | O_NONBLOCK, op));
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    // Mapped with the name the hook was told, so a missing file gives 53 or 76 by the directory of
    // that name, not of the link's target.
    FailErrno(errno, hook_name);
    return Fd();
  }
  // Asked again of the open descriptor, because another file may have taken the name since the
  // first look.
  if (RefusalOf(st) != kErrorNone) {
    Fail(RefusalOf(st));
    return Fd();
  }
  const int status_flags = ::fcntl(fd.get(), F_GETFL);
  // Non-blocking mode was wanted for the open alone; callers get a descriptor with ordinary
  // blocking reads and writes.
  if (status_flags >= 0) ::fcntl(fd.get(), F_SETFL, status_flags & ~O_NONBLOCK);
  if (st_out != nullptr) *st_out = st;
  return fd;
}

Fd OpenRegularForReading(const std::string& path, struct stat* st) {
  return OpenRegular(path, path, O_RDONLY, FileOp::Open, st);
}

Fd OpenNamedForReading(std::string_view name, std::string& path, struct stat* st) {
  path = ResolveName(name);
  if (!CheckName(path)) return Fd();
  return OpenRegularForReading(path, st);
}

bool WriteTarget(const std::string& path, std::string& target) {
  target = path;
  // Forty links in a row still reach their file, since the last pass finds it is no link; a
  // forty-first ends the loop with ELOOP.
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    // Some file systems give a link's size as 0, hence PATH_MAX then. The spare byte shows
    // truncation: readlink cuts silently, so a completely filled buffer means the link has grown.
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) return true;  // changed meanwhile
    link.resize(static_cast<size_t>(n));
    // A relative link counts from the directory that holds it: "a/b" pointing to "../c" becomes
    // "a/../c". An absolute one replaces the whole path.
    target = link[0] == '/' ? link : DirectoryPart(target) + link;
  }
  FailErrno(ELOOP, path);
  return false;
}

bool NamedWriteTarget(std::string_view name, std::string& path, std::string& target) {
  path = ResolveName(name);
  return CheckName(path) && WriteTarget(path, target);
}

bool CheckReplaceable(const std::string& target) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return true;  // a new file
  if (const int refusal = RefusalOf(st)) {
    Fail(refusal);
    return false;
  }
  // AT_EACCESS tests the effective user, the one the system checks when a file is opened. Only
  // EACCES means 87; other failures, such as a read-only file system, do not refuse the file here.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
    Fail(kErrorReadOnly);
    return false;
  }
  // In a sticky folder (as /tmp is) only the file's owner, the folder's owner
  // or root may rename over a file. The rename would be refused after all the
  // work, and with several files the old file's second name could not be
  // removed again: refused now, as the rename would be.
  const uid_t user = ::geteuid();
  struct stat dir_st;
  const std::string dir = DirectoryPart(target);
  if (user != 0 && st.st_uid != user && ::stat(dir.empty() ? "." : dir.c_str(), &dir_st) == 0 &&
      (dir_st.st_mode & S_ISVTX) != 0 && dir_st.st_uid != user) {
    FailErrno(EPERM, target);
    return false;
  }
  return true;
}

bool ReadDirectory(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> guard(d, ::closedir);
  // readdir returns null both at the end and on failure. Only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
    errno = 0;
  }
  return errno == 0;
}

bool NameLess(const std::string& a, const std::string& b) {
  const std::string la = ToLower(a);
  const std::string lb = ToLower(b);
  // The byte comparison settles names that differ in case alone, so two different names never tie:
  // "README" sorts before "readme".
  return la != lb ? la < lb : a < b;
}

std::string FindNoCase(const std::string& dir, const std::string& name) {
  std::vector<std::string> names;
  if (!ReadDirectory(dir, names)) return {};
  std::string best;
  for (const std::string& n : names) {
    // The smallest match wins, whatever order the directory lists its entries in: "readme" finds
    // "README" rather than "Readme" when both exist.
    if (EqualsNoCase(n, name) && (best.empty() || NameLess(n, best))) best = n;
  }
  return best;
}

}  // namespace file_internal
}  // namespace tnvx
