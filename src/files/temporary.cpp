// Replacing a file through a temporary file beside it, and the registry that
// lets a fatal signal remove the temporary files of writes in progress.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// Room for ".", the suffix and the terminating NUL within NAME_MAX.
constexpr size_t kMaxTempBase = 200;

void RememberTemp(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (size_t i = 0; i < kTempSlots; ++i) {
    if (g_temp_used[i]) continue;
    std::memcpy(g_temp_paths[i], path.c_str(), path.size() + 1);
    g_temp_used[i] = 1;
    return;
  }
}

void ForgetTemp(const std::string& path) {
  for (size_t i = 0; i < kTempSlots; ++i)
    if (g_temp_used[i] && path == g_temp_paths[i]) g_temp_used[i] = 0;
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

}  // namespace

void RemoveTemporaryFiles() {
  for (size_t i = 0; i < kTempSlots; ++i)
    if (g_temp_used[i]) {
      ::unlink(g_temp_paths[i]);
      g_temp_used[i] = 0;
    }
}

namespace file_internal {

namespace {

// A new hidden file beside `target` (".<name>.XXXXXX"), open; its name in
// `name`. Fd() + errno on failure.
Fd CreateHiddenBeside(const std::string& target, std::string& name) {
  std::string base = FileNamePart(target);
  if (base.size() > kMaxTempBase) base.resize(kMaxTempBase);
  const std::string pattern = DirectoryPart(target) + "." + base + ".XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  Fd fd(::mkostemp(buf.data(), O_CLOEXEC));
  if (fd.valid()) name.assign(buf.data());
  return fd;
}

// A free hidden name beside `target`: made by creating a file of that name
// and removing it again, for a link to take.
bool ReserveNameBeside(const std::string& target, std::string& name) {
  if (!CreateHiddenBeside(target, name).valid()) return false;
  ::unlink(name.c_str());
  return true;
}

// Whether files without a name can be made and named later: the kernel's
// O_TMPFILE, and /proc to name them through.
bool CanNameLater() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

}  // namespace

Fd CreateTempBeside(const std::string& target, const std::string& hook_name,
                    std::string& temp_path) {
  if (const int err = AskFaultHook(FileOp::Create, hook_name)) {
    errno = err;
    return Fd();
  }
  temp_path.clear();
  // A file without a name in the target's directory: until it is complete
  // nothing of it carries a name, so not even a kill -9 leaves a partial
  // file behind. Where the file system cannot, a hidden named file instead.
  if (CanNameLater()) {
    const std::string dir = DirectoryPart(target);
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) return Fd(fd);
  }
  Fd fd = CreateHiddenBeside(target, temp_path);
  if (fd.valid()) RememberTemp(temp_path);
  return fd;
}

void UnlinkTemp(const std::string& path) {
  if (path.empty()) return;  // a file without a name goes with its descriptor
  ::unlink(path.c_str());
  ForgetTemp(path);
}

bool LinkBeside(const std::string& from, const std::string& target, bool follow,
                std::string& name) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (!ReserveNameBeside(target, name)) return false;
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), follow ? AT_SYMLINK_FOLLOW : 0) ==
        0) {
      RememberTemp(name);
      return true;
    }
    if (errno != EEXIST) break;  // taken in between: another name
  }
  name.clear();
  return false;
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
  if (ok && temp.empty())
    ok = LinkBeside("/proc/self/fd/" + std::to_string(fd.get()), target, true, temp);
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
