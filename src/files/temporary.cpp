// Replacing a file through a temporary file beside it, and the registry that
// lets a fatal signal remove the temporary files of writes in progress.
//
// A temporary file gets a hidden name beside its target only once it is
// complete (".NAME.tnvx-N", N a free slot from 0 to 15, else a random word),
// for the rename over the target. Several runs may write one name at once
// (xargs -P, two terminals): each links into a slot of its own, and the last
// rename wins.
//
// A run killed between the link and the rename (kill -9) leaves its complete
// file under the hidden name. Whose file is whose is told by a lock: a run
// holds a shared advisory lock (flock) on its temporary file from the moment
// the file is made until its hidden name is gone, so a hidden file that can be
// locked exclusively belongs to no running process, on this machine or any
// other that shares the folder, in any PID namespace. A later write of the
// same name removes such files before it begins. Where the file system takes
// no locks, nothing is removed.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "files/errors.h"
#include "files/internal.h"
#include "files/names.h"
#include "files/writer.h"

namespace tnvx {
namespace {

using namespace file_internal;

// The signal handler can only walk fixed storage.
constexpr size_t kTempSlots = 16;
char g_temp_paths[kTempSlots][PATH_MAX];
volatile sig_atomic_t g_temp_used[kTempSlots];

// Room for ".", the mark, the slot and the terminating NUL within NAME_MAX.
constexpr size_t kMaxTempBase = 200;
// What follows the target's name in the hidden name of a temporary file: no
// user names a file like that, so only our own files are ever removed.
constexpr std::string_view kHiddenMark = ".tnvx-";
// Hidden names tried in order before random ones; a later run looks at these.
constexpr int kHiddenSlots = 16;

// The locks of our temporary files that have a name, by that name. A
// descriptor of its own keeps the lock after the file's own is closed.
std::vector<std::pair<std::string, Fd>>& Holds() {
  static std::vector<std::pair<std::string, Fd>> holds;
  return holds;
}

void RememberTemp(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (size_t i = 0; i < kTempSlots; ++i) {
    if (g_temp_used[i]) continue;
    std::memcpy(g_temp_paths[i], path.c_str(), path.size() + 1);
    g_temp_used[i] = 1;
    return;
  }
}

// Our temporary file `path` is open on `fd`: it is remembered for a fatal
// signal, and its lock is kept until it is forgotten.
void Hold(const std::string& path, int fd) {
  RememberTemp(path);
  Holds().emplace_back(path, Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)));
}

// The file's name is gone (renamed or removed): so may its lock be.
void ForgetTemp(const std::string& path) {
  for (size_t i = 0; i < kTempSlots; ++i)
    if (g_temp_used[i] && path == g_temp_paths[i]) g_temp_used[i] = 0;
  auto& holds = Holds();
  for (auto it = holds.begin(); it != holds.end(); ++it) {
    if (it->first == path) {
      holds.erase(it);
      return;
    }
  }
}

mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The mode a replacement should get: an existing file's own, else what a
// newly created file would get.
mode_t ReplacementMode(const std::string& target, uid_t* uid, gid_t* gid) {
  struct stat st;
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    *uid = st.st_uid;
    *gid = st.st_gid;
    return st.st_mode & 07777;
  }
  return 0666 & ~CurrentUmask();
}

// Some file systems cannot sync a directory; that is no failure of ours.
bool SyncUnsupported(int err) {
  return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP || err == EROFS;
}

// ".NAME.tnvx-" beside the target, its directory included.
std::string HiddenPrefix(const std::string& target) {
  std::string base = FileNamePart(target);
  if (base.size() > kMaxTempBase) base.resize(kMaxTempBase);
  return DirectoryPart(target) + "." + base + std::string(kHiddenMark);
}

// The hidden name of try `attempt`: the slots first, then random words.
std::string HiddenName(const std::string& prefix, int attempt) {
  if (attempt < kHiddenSlots) return prefix + std::to_string(attempt);
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[8] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    const auto seed =
        static_cast<unsigned>(::getpid()) * 2654435761u + static_cast<unsigned>(attempt);
    for (size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>(seed >> (i * 3));
  }
  std::string name = prefix + "r";
  for (const unsigned char b : bytes) name += kLetters[b % (sizeof kLetters - 1)];
  return name;
}

constexpr int kHiddenAttempts = kHiddenSlots + 64;

// Takes a shared lock on the file open on `fd`. Only a run removing a killed
// run's file holds an exclusive one, and only for a moment; a lock held longer
// by someone else is waited for a little, then done without.
void LockShared(int fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK) return;
    ::usleep(1000);
  }
}

// True when the name `path` still stands for the file open on `fd`.
bool NameIsFile(const std::string& path, int fd) {
  struct stat by_name, by_fd;
  return ::lstat(path.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 &&
         by_name.st_dev == by_fd.st_dev && by_name.st_ino == by_fd.st_ino;
}

// Removes the hidden files beside `target` that a killed run left: those
// nobody holds a lock on. A file that cannot be opened or locked is kept.
void RemoveLeftTemporaries(const std::string& target) {
  const std::string prefix = HiddenPrefix(target);
  for (int slot = 0; slot < kHiddenSlots; ++slot) {
    const std::string path = prefix + std::to_string(slot);
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) continue;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // a live run's, or no locks here
    // Renamed away and the slot taken again meanwhile: that file is not the one locked.
    if (!NameIsFile(path, fd.get())) continue;
    if (AskFaultHook(FileOp::Remove, path) != 0) continue;
    ::unlink(path.c_str());
  }
}

// A new hidden file beside `target` for a system without files that are
// named later: created in a free slot and locked. Fd() + errno on failure.
Fd CreateHiddenBeside(const std::string& target, std::string& name) {
  const std::string prefix = HiddenPrefix(target);
  for (int attempt = 0; attempt < kHiddenAttempts; ++attempt) {
    name = HiddenName(prefix, attempt);
    Fd fd(::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      break;
    }
    LockShared(fd.get());
    // A later run may have taken it for a killed run's between the create
    // and the lock, and removed it: then another slot.
    if (!NameIsFile(name, fd.get())) continue;
    return fd;
  }
  name.clear();
  return Fd();
}

// Whether files without a name can be made and named later: the kernel's
// O_TMPFILE, and /proc to name them through.
bool CanNameLater() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

}  // namespace

void RemoveTemporaryFiles() {
  for (size_t i = 0; i < kTempSlots; ++i)
    if (g_temp_used[i]) {
      ::unlink(g_temp_paths[i]);
      g_temp_used[i] = 0;
    }
}

namespace file_internal {

Fd CreateTempBeside(const std::string& target, const std::string& hook_name,
                    std::string& temp_path) {
  if (const int err = AskFaultHook(FileOp::Create, hook_name)) {
    errno = err;
    return Fd();
  }
  temp_path.clear();
  RemoveLeftTemporaries(target);
  // A file without a name in the target's directory: until it is complete
  // nothing of it carries a name, so not even a kill -9 leaves a partial
  // file behind. Where the file system cannot, a hidden named file instead.
  if (CanNameLater()) {
    const std::string dir = DirectoryPart(target);
    Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.valid()) {
      LockShared(fd.get());
      return fd;
    }
  }
  Fd fd = CreateHiddenBeside(target, temp_path);
  if (fd.valid()) Hold(temp_path, fd.get());
  return fd;
}

void UnlinkTemp(const std::string& path) {
  if (path.empty()) return;  // a file without a name goes with its descriptor
  ::unlink(path.c_str());
  ForgetTemp(path);
}

bool NameTempBeside(int fd, const std::string& target, std::string& name) {
  const std::string from = "/proc/self/fd/" + std::to_string(fd);
  const std::string prefix = HiddenPrefix(target);
  for (int attempt = 0; attempt < kHiddenAttempts; ++attempt) {
    name = HiddenName(prefix, attempt);
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      Hold(name, fd);
      return true;
    }
    if (errno != EEXIST) break;  // taken: the next slot
  }
  name.clear();
  return false;
}

bool BackUpBeside(const std::string& target, std::string& name, bool& existed) {
  name.clear();
  // Another run may replace the target at any moment; then its old file has
  // no name left to link, and the new one is taken.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    Fd fd(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid() && errno == EACCES)
      fd.Reset(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
      existed = false;
      return errno == ENOENT;
    }
    existed = true;
    LockShared(fd.get());
    if (NameTempBeside(fd.get(), target, name)) return true;
    if (errno != ENOENT) return false;
  }
  return false;
}

bool PutBack(std::string& backup, const std::string& target) {
  if (::rename(backup.c_str(), target.c_str()) != 0) return false;
  ForgetTemp(backup);
  backup.clear();
  return true;
}

bool PrepareReplacement(Fd& fd, std::string& temp, const std::string& target,
                        const std::string& hook_name, std::optional<mode_t> mode) {
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  const mode_t target_mode = ReplacementMode(target, &uid, &gid);
  if (uid != static_cast<uid_t>(-1) && ::fchown(fd.get(), uid, gid) != 0) {
    // Not the owner's to give: the copy stays ours, as a plain write would.
  }
  bool ok = ::fchmod(fd.get(), mode.value_or(target_mode)) == 0 && SysSync(fd.get(), hook_name);
  // Complete and on disk: now the file may have a name.
  if (ok && temp.empty()) ok = NameTempBeside(fd.get(), target, temp);
  int err = ok ? 0 : errno;
  const int close_fault = ok ? AskFaultHook(FileOp::Close, hook_name) : 0;
  if ((fd.Close() != 0 || close_fault != 0) && ok) {
    ok = false;
    err = close_fault != 0 ? close_fault : errno;
  }
  if (!ok) {
    UnlinkTemp(temp);
    temp.clear();
    FailErrno(err, hook_name);
  }
  return ok;
}

bool PutInPlace(std::string& temp, const std::string& target, const std::string& hook_name) {
  int err = AskFaultHook(FileOp::Rename, hook_name);
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    UnlinkTemp(temp);
    temp.clear();
    FailErrno(err, hook_name);
    return false;
  }
  ForgetTemp(temp);
  temp.clear();
  return true;
}

// After a rename the directory entry is only safe once the directory is synced.
bool SyncDirectory(const std::string& target) {
  std::string dir = DirectoryPart(target);
  if (dir.empty()) dir = ".";
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return true;  // a directory we may not read cannot be synced by us
  if (SysSync(fd.get(), dir) || SyncUnsupported(errno)) return true;
  FailErrno(errno, target);
  return false;
}

bool FinishReplacement(Fd& fd, std::string& temp, const std::string& target,
                       const std::string& hook_name, std::optional<mode_t> mode) {
  return PrepareReplacement(fd, temp, target, hook_name, mode) &&
         PutInPlace(temp, target, hook_name) && SyncDirectory(target);
}

}  // namespace file_internal
}  // namespace tnvx
