#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "console/text.h"

namespace tnvx {

namespace {

FaultHook g_hook;
constexpr char kSelfExe[] = "/proc/self/exe";
// The running program's path as it was started, for systems without kSelfExe.
std::string g_started_as;
// Names of open handles, so injected write faults can name the file.
std::map<int, std::string> g_handle_names;

constexpr char kCtrlZ = 26;
constexpr size_t kLineBlock = 64 * 1024;
constexpr size_t kWriteBlock = 64 * 1024;

void Fail(int number) {
  SetDosError(number);
}
void FailErrno(int err, std::string_view path = {}) {
  SetDosError(ErrnoToDosError(err, path));
}

// The hook's answer for an operation: 0 to go ahead, else the errno to fail with.
int Fault(FileOp op, const std::string& path) {
  return g_hook ? g_hook(op, path) : 0;
}

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // close() with its result; the descriptor is gone either way.
  int Close() {
    int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return rc;
  }

 private:
  int fd_ = -1;
};

int SysOpen(const std::string& path, int flags, FileOp op, mode_t mode = 0666) {
  if (int err = Fault(op, path)) {
    errno = err;
    return -1;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all of data; false with errno on failure. A write that makes no
// progress counts as a full disk.
bool SysWriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    if (int err = Fault(FileOp::Write, path)) {
      errno = err;
      return false;
    }
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads up to size bytes, retrying short reads until end of file.
ssize_t SysReadFull(int fd, char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Write failures: a file that cannot grow (no space, quota, size limit) is a full disk.
void FailWrite(int err, std::string_view path) {
  Fail(err == EFBIG ? 61 : ErrnoToDosError(err, path));
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empty names and names the system cannot take are refused before it is asked.
bool CheckName(const std::string& name) {
  if (name.empty() || name.size() >= PATH_MAX) {
    Fail(64);
    return false;
  }
  return true;
}

// An existing file the user may not write is refused, as a plain create
// would refuse it: replacing it through a temporary file and a rename would
// get round its protection.
bool RefuseReadOnly(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES) return false;
  Fail(87);
  return true;
}

// Entries of a directory (without "." and ".."); false with errno on failure.
bool ReadDirectory(const std::string& dir, std::vector<std::string>& names) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> guard(d, ::closedir);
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
  std::string la = ToLower(a);
  std::string lb = ToLower(b);
  return la != lb ? la < lb : a < b;
}

// An entry of dir whose name equals `name` without regard to case; "" if none.
std::string FindNoCase(const std::string& dir, const std::string& name) {
  std::vector<std::string> names;
  if (!ReadDirectory(dir, names)) return {};
  std::string best;
  for (const std::string& n : names) {
    if (EqualsNoCase(n, name) && (best.empty() || NameLess(n, best))) best = n;
  }
  return best;
}

// Matching of a directory search. Hidden names (leading dot, such as our own
// temporary files) only match a pattern that starts with a dot.
struct Match {
  std::string name;
  bool is_dir;
  int64_t size;
};

bool Search(std::string_view spec, bool with_dirs, std::vector<Match>& out) {
  std::string name = NormaliseName(spec);
  if (!CheckName(name)) return false;
  std::string resolved = ResolveName(name);
  std::string dir;
  std::string pattern;
  struct stat st;
  if (!HasWildcards(FileNamePart(resolved))) {
    if (::stat(resolved.c_str(), &st) != 0) {
      int err = errno;
      if (err == ENOENT && !IsDirectory(DirectoryPart(resolved))) {
        Fail(76);
        return false;
      }
      if (err == ENOENT || err == ENOTDIR) return true;  // no match is not an error
      FailErrno(err, resolved);
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      out.push_back({FileNamePart(resolved), false, static_cast<int64_t>(st.st_size)});
      return true;
    }
    if (!with_dirs) return true;
    // A directory given to a listing lists what it holds.
    dir = resolved + "/";
    pattern = "*";
  } else {
    dir = DirectoryPart(resolved);
    pattern = FileNamePart(resolved);
  }
  std::vector<std::string> names;
  if (!ReadDirectory(dir, names)) {
    int err = errno;
    Fail(err == ENOENT ? 76 : ErrnoToDosError(err, dir));
    return false;
  }
  for (const std::string& n : names) {
    if (n[0] == '.' && pattern[0] != '.') continue;
    if (!WildcardMatch(pattern, n)) continue;
    if (::stat((dir + n).c_str(), &st) != 0) continue;  // vanished or dangling link
    bool is_dir = S_ISDIR(st.st_mode);
    if (is_dir ? !with_dirs : !S_ISREG(st.st_mode)) continue;
    out.push_back({n, is_dir, is_dir ? 0 : static_cast<int64_t>(st.st_size)});
  }
  std::sort(out.begin(), out.end(),
            [](const Match& a, const Match& b) { return NameLess(a.name, b.name); });
  return true;
}

mode_t CurrentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Temporary files being written, so a fatal signal can remove them: the
// handler can only walk fixed storage.
constexpr size_t kTempSlots = 16;
char g_temp_paths[kTempSlots][PATH_MAX];
volatile sig_atomic_t g_temp_used[kTempSlots];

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

void UnlinkTemp(const std::string& path) {
  ::unlink(path.c_str());
  ForgetTemp(path);
}

// Creates a temporary file beside `target` (same directory, so a rename can
// replace it); the hook sees the creation as a creation of `target`.
Fd CreateTempBeside(const std::string& target, std::string& temp_path) {
  if (int err = Fault(FileOp::Create, target)) {
    errno = err;
    return Fd();
  }
  std::string base = FileNamePart(target);
  if (base.size() > 200) base.resize(200);  // room for the suffix within NAME_MAX
  std::string tmpl = DirectoryPart(target) + "." + base + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return Fd();
  temp_path.assign(buf.data());
  RememberTemp(temp_path);
  return Fd(fd);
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

void SyncDirectoryOf(const std::string& path) {
  std::string dir = DirectoryPart(path);
  Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// Gives a finished temporary file its mode (and owner, where an existing
// file had one), flushes it and renames it over target. On failure the
// temporary file is removed and the error number set.
bool FinishReplacement(Fd& fd, const std::string& temp, const std::string& target) {
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  mode_t mode = ReplacementMode(target, &uid, &gid);
  if (uid != static_cast<uid_t>(-1) && ::fchown(fd.get(), uid, gid) != 0) {
    // Not the owner's to give: the copy stays ours, as a plain write would.
  }
  bool ok = ::fchmod(fd.get(), mode) == 0;
  if (ok && ::fsync(fd.get()) != 0) ok = false;
  int err = ok ? 0 : errno;
  if (fd.Close() != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) {
    if (int fault = Fault(FileOp::Rename, target)) {
      ok = false;
      err = fault;
    } else if (::rename(temp.c_str(), target.c_str()) != 0) {
      ok = false;
      err = errno;
    }
  }
  if (!ok) {
    UnlinkTemp(temp);
    FailWrite(err, target);
    return false;
  }
  ForgetTemp(temp);
  SyncDirectoryOf(target);
  return true;
}

}  // namespace

void RemoveTemporaryFiles() {
  for (size_t i = 0; i < kTempSlots; ++i)
    if (g_temp_used[i]) {
      ::unlink(g_temp_paths[i]);
      g_temp_used[i] = 0;
    }
}

void SetFaultHook(FaultHook hook) {
  g_hook = std::move(hook);
}

// ---- names -----------------------------------------------------------------

std::string NormaliseName(std::string_view name) {
  std::string out = TrimRight(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string ResolveName(std::string_view name) {
  std::string n = NormaliseName(name);
  struct stat st;
  if (n.empty() || ::lstat(n.c_str(), &st) == 0) return n;
  // Walk the components: each one that does not exist as typed is looked up
  // without regard to case; from the first one found in neither way on, the
  // rest stays as typed (so a new file keeps the name it was given).
  std::string out = n[0] == '/' ? "/" : "";
  size_t pos = 0;
  bool lost = false;
  while (pos < n.size()) {
    size_t slash = n.find('/', pos);
    bool last = slash == std::string::npos;
    std::string part = n.substr(pos, last ? std::string::npos : slash - pos);
    pos = last ? n.size() : slash + 1;
    if (part.empty()) continue;
    if (!lost && part != "." && part != ".." && !HasWildcards(part) &&
        ::lstat((out + part).c_str(), &st) != 0) {
      std::string found = FindNoCase(out, part);
      if (found.empty()) {
        lost = true;
      } else {
        part = found;
      }
    }
    out += part;
    if (!last) out += '/';
  }
  return out;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

namespace {

bool GlobNoCase(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || lower(p[pi]) == lower(s[si]))) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (GlobNoCase(pattern, name)) return true;
  // "X.*" also takes a name without any extension, as "*.*" takes every name.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return GlobNoCase(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

std::string DirectoryPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileNamePart(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// ---- queries ---------------------------------------------------------------

bool FileExists(std::string_view spec) {
  SetDosError(kErrorNone);
  std::vector<Match> found;
  return Search(spec, false, found) && !found.empty();
}

int FileCount(std::string_view spec) {
  SetDosError(kErrorNone);
  std::vector<Match> found;
  if (!Search(spec, false, found)) return 0;
  return static_cast<int>(found.size());
}

std::vector<std::string> ReadNames(std::string_view spec) {
  SetDosError(kErrorNone);
  std::vector<Match> found;
  std::vector<std::string> names;
  if (!Search(spec, false, found)) return names;
  for (Match& m : found) names.push_back(std::move(m.name));
  return names;
}

std::vector<DirEntry> ListDirectory(std::string_view spec) {
  SetDosError(kErrorNone);
  std::vector<Match> found;
  std::vector<DirEntry> entries;
  if (!Search(spec, true, found)) return entries;
  for (Match& m : found) entries.push_back({std::move(m.name), m.is_dir, m.size});
  return entries;
}

int64_t SizeOfFile(std::string_view name) {
  SetDosError(kErrorNone);
  std::vector<Match> found;
  if (!Search(name, false, found)) return -1;
  if (found.empty()) {
    Fail(53);
    return -1;
  }
  return found.front().size;
}

int64_t CountFileLines(std::string_view name, int buffer_length) {
  SetDosError(kErrorNone);
  if (buffer_length < 256) {
    Fail(83);
    return -1;
  }
  std::string path = ResolveName(name);
  if (!CheckName(path)) return -1;
  Fd fd(SysOpen(path, O_RDONLY, FileOp::Open));
  if (fd.get() < 0) {
    FailErrno(errno, path);
    return -1;
  }
  std::vector<char> buf(static_cast<size_t>(buffer_length));
  int64_t count = 0;
  char last_not_lf = '\n';  // '\n' = none seen yet
  for (;;) {
    ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno(errno, path);
      return -1;
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      char c = buf[static_cast<size_t>(i)];
      if (c == '\r') ++count;
      if (c != '\n') last_not_lf = c;
    }
  }
  if (last_not_lf != '\n' && last_not_lf != '\r') ++count;
  return count;
}

int64_t FreeSpace(std::string_view directory) {
  SetDosError(kErrorNone);
  std::string dir = ResolveName(directory);
  if (dir.empty()) dir = ".";
  struct statvfs vfs;
  if (::statvfs(dir.c_str(), &vfs) != 0) {
    FailErrno(errno, dir);
    return -1;
  }
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

std::string CurrentDirectory() {
  SetDosError(kErrorNone);
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno != ERANGE) {
      FailErrno(errno);
      return {};
    }
    buf.resize(buf.size() * 2);
  }
}

std::string ProgramPath() {
  SetDosError(kErrorNone);
  if (Fault(FileOp::ProgramPath, kSelfExe) != 0) return {};
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    ssize_t n = ::readlink(kSelfExe, buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

void SetProgramName(std::string_view argv0) {
  g_started_as.clear();
  std::string path = FindProgram(argv0);
  if (path.empty()) return;
  if (path[0] != '/') {
    const std::string cwd = CurrentDirectory();
    if (cwd.empty()) return;
    path = cwd + (cwd.back() == '/' ? "" : "/") + path;
  }
  // Links resolved, as the system would report the running program.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  g_started_as = path;
}

std::string InstallationDirectory() {
  std::string path = ProgramPath();
  if (path.empty()) path = g_started_as;
  std::string dir = DirectoryPart(path);
  if (dir.size() > 1) dir.pop_back();  // "/" itself stays "/"
  return dir;
}

std::string FindProgram(std::string_view name) {
  if (name.empty()) return {};
  if (name.find('/') != std::string_view::npos) return std::string(name);
  const char* env = std::getenv("PATH");
  const std::string path = env != nullptr && *env != '\0' ? env : "/bin:/usr/bin";
  std::string first_existing;
  size_t start = 0;
  for (;;) {
    const size_t colon = path.find(':', start);
    std::string dir = path.substr(start, colon == std::string::npos ? colon : colon - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + std::string(name);
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0) {
      if (S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0 && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
      if (first_existing.empty()) first_existing = candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return first_existing;
}

// ---- operations --------------------------------------------------------------

bool ChangeDir(std::string_view path) {
  SetDosError(kErrorNone);
  std::string dir = ResolveName(path);
  if (!CheckName(dir)) return false;
  int err = Fault(FileOp::ChangeDir, dir);
  if (err == 0 && ::chdir(dir.c_str()) != 0) err = errno;
  if (err != 0) {
    Fail(err == ENOENT ? 76 : ErrnoToDosError(err, dir));
    return false;
  }
  return true;
}

bool RenameFile(std::string_view old_name, std::string_view new_name) {
  SetDosError(kErrorNone);
  std::string from = ResolveName(old_name);
  std::string typed = NormaliseName(new_name);
  if (!CheckName(from) || !CheckName(typed)) return false;
  struct stat from_st;
  if (::lstat(from.c_str(), &from_st) != 0) {
    FailErrno(errno, from);
    return false;
  }
  // The new name keeps its spelling; only its directory is looked up.
  std::string to_dir = DirectoryPart(typed);
  if (!to_dir.empty()) to_dir = ResolveName(to_dir);
  if (!to_dir.empty() && to_dir.back() != '/') to_dir += '/';
  std::string to = to_dir + FileNamePart(typed);
  if (!IsDirectory(to_dir)) {
    Fail(76);
    return false;
  }
  // A name that differs only in case counts as taken, unless it is the file
  // being renamed (a change of case).
  struct stat to_st;
  std::string taken = FindNoCase(to_dir, FileNamePart(typed));
  if (!taken.empty() && ::lstat((to_dir + taken).c_str(), &to_st) == 0 &&
      (to_st.st_dev != from_st.st_dev || to_st.st_ino != from_st.st_ino)) {
    Fail(58);
    return false;
  }
  if (int err = Fault(FileOp::Rename, to)) {
    FailErrno(err, to);
    return false;
  }
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
    // No atomic no-replace here: link and unlink, or, where the file system
    // has no links, check and rename.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    err = errno;
    if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP) {
      if (::lstat(to.c_str(), &to_st) == 0) {
        err = EEXIST;
      } else {
        err = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
      }
    }
    if (err == 0) return true;
  }
  Fail(err == ENOENT ? 76 : ErrnoToDosError(err, to));
  return false;
}

bool DeleteFile(std::string_view name) {
  SetDosError(kErrorNone);
  std::string path = ResolveName(name);
  if (!CheckName(path)) return false;
  int err = Fault(FileOp::Remove, path);
  if (err == 0 && ::unlink(path.c_str()) != 0) err = errno;
  if (err != 0) {
    FailErrno(err, path);
    return false;
  }
  return true;
}

bool CreateEmptyFile(std::string_view name) {
  SetDosError(kErrorNone);
  std::string path = ResolveName(name);
  if (!CheckName(path) || RefuseReadOnly(path)) return false;
  Fd fd(SysOpen(path, O_WRONLY | O_CREAT | O_TRUNC, FileOp::Create));
  if (fd.get() < 0 || fd.Close() != 0) {
    FailErrno(errno, path);
    return false;
  }
  return true;
}

int CopyFile(std::string_view source, std::string_view destination, int buffer_length) {
  SetDosError(kErrorNone);
  if (buffer_length <= 64) {
    Fail(83);
    return 0;
  }
  std::string from = ResolveName(source);
  if (!CheckName(from)) return 1;
  Fd in(SysOpen(from, O_RDONLY, FileOp::Open));
  struct stat from_st;
  if (in.get() < 0 || ::fstat(in.get(), &from_st) != 0) {
    FailErrno(errno, from);
    return 1;
  }
  if (S_ISDIR(from_st.st_mode)) {
    Fail(75);
    return 1;
  }
  std::string to = ResolveName(destination);
  if (!CheckName(to)) return 2;
  if (IsDirectory(to)) {
    Fail(75);
    return 2;
  }
  if (RefuseReadOnly(to)) return 2;
  // The copy is built beside the destination and only replaces it when
  // complete, so a failure leaves the old destination and no partial file,
  // and copying a file onto itself cannot lose it.
  std::string temp;
  Fd out = CreateTempBeside(to, temp);
  if (out.get() < 0) {
    FailErrno(errno, to);
    return 2;
  }
  std::vector<char> buf(static_cast<size_t>(buffer_length));
  for (;;) {
    ssize_t n = SysReadFull(in.get(), buf.data(), buf.size());
    if (n < 0) {
      FailErrno(errno, from);
      break;
    }
    if (n == 0) break;
    if (!SysWriteAll(out.get(), buf.data(), static_cast<size_t>(n), to)) {
      FailWrite(errno, to);
      break;
    }
  }
  if (!DosError()) {
    struct timespec times[2] = {from_st.st_atim, from_st.st_mtim};
    if (::futimens(out.get(), times) != 0) FailErrno(errno, to);
  }
  if (DosError()) {
    out.Reset();
    UnlinkTemp(temp);
    return 2;
  }
  FinishReplacement(out, temp, to);
  return 2;
}

// ---- reading -----------------------------------------------------------------

struct LineReader::Impl {
  Fd fd;
  std::vector<char> buf = std::vector<char>(kLineBlock);
  size_t pos = 0;          // first unread byte in buf
  size_t len = 0;          // bytes held in buf
  int64_t buf_offset = 0;  // file offset of buf[0]
  bool complete = false;   // the file was read to its end
  bool ended = false;      // no line is left (end of input, Ctrl-Z or failure)
  int error = 0;
  int64_t start = 0;
  int64_t end = 0;

  // Reads more bytes behind what is held, moving or growing the buffer so
  // that a line crossing a block is joined once. False + error on failure.
  bool Fill() {
    if (pos > 0) {
      std::memmove(buf.data(), buf.data() + pos, len - pos);
      buf_offset += static_cast<int64_t>(pos);
      len -= pos;
      pos = 0;
    }
    if (len == buf.size()) {
      try {
        buf.resize(buf.size() * 2);
      } catch (const std::bad_alloc&) {
        return Failed(8);
      }
    }
    ssize_t n;
    do {
      n = ::read(fd.get(), buf.data() + len, buf.size() - len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Failed(ErrnoToDosError(errno));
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
  std::string path = ResolveName(name);
  if (!CheckName(path)) return false;
  Fd fd(SysOpen(path, O_RDONLY, FileOp::Open));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    FailErrno(errno, path);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    Fail(75);
    return false;
  }
  impl_ = std::make_unique<Impl>();
  impl_->fd = std::move(fd);
  return true;
}

bool LineReader::IsOpen() const {
  return impl_ != nullptr;
}

bool LineReader::Next(std::string_view& line) {
  if (!impl_) {
    Fail(52);
    return false;
  }
  Impl& r = *impl_;
  while (!r.ended) {
    size_t line_end = 0, next = 0;
    bool ctrl_z = false;
    const std::string_view held(r.buf.data(), r.len);
    switch (SplitNextLine(held, r.pos, r.complete, line, line_end, next, ctrl_z)) {
      case LineSplit::kLine:
        r.start = r.buf_offset + static_cast<int64_t>(r.pos);
        r.end = r.buf_offset + static_cast<int64_t>(line_end);
        r.pos = next;
        if (ctrl_z) r.ended = true;
        return true;
      case LineSplit::kNeedMore:
        if (!r.Fill()) return false;
        break;
      case LineSplit::kEnd:
        if (!r.complete && !ctrl_z) {
          if (!r.Fill()) return false;
          break;
        }
        r.ended = true;
        break;
    }
  }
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
    Fail(52);
    return false;
  }
  Impl& r = *impl_;
  if (::lseek(r.fd.get(), offset, SEEK_SET) < 0) return r.Failed(ErrnoToDosError(errno));
  r.pos = r.len = 0;
  r.buf_offset = offset;
  r.complete = r.ended = false;
  r.error = 0;
  return true;
}

int LineReader::Error() const {
  return impl_ ? impl_->error : 0;
}

bool LineReader::ReadLine(std::string& line) {
  SetDosError(kErrorNone);
  line.clear();
  std::string_view view;
  if (Next(view)) {
    line.assign(view);
    return true;
  }
  if (impl_ && impl_->error == 0) Fail(62);
  return false;
}

int64_t LineReader::Offset() const {
  return impl_ ? impl_->buf_offset + static_cast<int64_t>(impl_->pos) : 0;
}

void LineReader::Close() {
  impl_.reset();
}

bool ReadWholeFile(std::string_view name, std::string& bytes) {
  SetDosError(kErrorNone);
  bytes.clear();
  std::string path = ResolveName(name);
  if (!CheckName(path)) return false;
  Fd fd(SysOpen(path, O_RDONLY, FileOp::Open));
  if (fd.get() < 0) {
    FailErrno(errno, path);
    return false;
  }
  char buf[kLineBlock];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno(errno, path);
      bytes.clear();
      return false;
    }
    if (n == 0) return true;
    bytes.append(buf, static_cast<size_t>(n));
  }
}

// ---- writing -----------------------------------------------------------------

struct SafeWriter::Impl {
  std::string name;
  std::string temp;
  Fd fd;
  std::string pending;  // bytes not yet handed to the system
  int failure = 0;      // error number of the first failed write

  bool Flush() {
    if (failure != 0) return false;
    if (!SysWriteAll(fd.get(), pending.data(), pending.size(), name)) {
      FailWrite(errno, name);
      failure = DosErrorNumber();
      return false;
    }
    pending.clear();
    return true;
  }
  void Drop() {
    if (fd.get() >= 0) {
      fd.Reset();
      UnlinkTemp(temp);
    }
    temp.clear();
    pending.clear();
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
  impl_->Drop();
  impl_->failure = 0;
  impl_->name = ResolveName(name);
  if (!CheckName(impl_->name)) return false;
  if (IsDirectory(impl_->name)) {
    Fail(75);
    return false;
  }
  if (RefuseReadOnly(impl_->name)) return false;
  impl_->fd = CreateTempBeside(impl_->name, impl_->temp);
  if (impl_->fd.get() < 0) {
    FailErrno(errno, impl_->name);
    return false;
  }
  return true;
}

bool SafeWriter::IsOpen() const {
  return impl_ && impl_->fd.get() >= 0;
}

bool SafeWriter::Write(std::string_view bytes) {
  SetDosError(kErrorNone);
  if (!IsOpen()) {
    Fail(52);
    return false;
  }
  if (impl_->failure != 0) {
    Fail(impl_->failure);
    return false;
  }
  impl_->pending.append(bytes);
  return impl_->pending.size() < kWriteBlock || impl_->Flush();
}

int SafeWriter::Error() const {
  return impl_ ? impl_->failure : 0;
}

bool SafeWriter::Failed() const {
  return impl_ && impl_->failure != 0;
}

bool SafeWriter::Commit() {
  SetDosError(kErrorNone);
  if (!IsOpen()) {
    Fail(52);
    return false;
  }
  if (!impl_->Flush()) {
    Fail(impl_->failure);
    impl_->Drop();
    return false;
  }
  bool ok = FinishReplacement(impl_->fd, impl_->temp, impl_->name);
  impl_->temp.clear();
  impl_->pending.clear();
  return ok;
}

void SafeWriter::Abandon() {
  if (impl_) impl_->Drop();
}

const std::string& SafeWriter::Name() const {
  static const std::string kNone;
  return impl_ ? impl_->name : kNone;
}

bool AppendToFile(std::string_view name, std::string_view bytes) {
  SetDosError(kErrorNone);
  std::string path = ResolveName(name);
  if (!CheckName(path)) return false;
  struct stat st;
  bool existed = ::stat(path.c_str(), &st) == 0;
  Fd fd(SysOpen(path, O_WRONLY | O_CREAT | O_APPEND, existed ? FileOp::Open : FileOp::Create));
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    FailErrno(errno, path);
    return false;
  }
  off_t old_length = st.st_size;
  int err = 0;
  if (!SysWriteAll(fd.get(), bytes.data(), bytes.size(), path) || ::fsync(fd.get()) != 0) {
    err = errno;
  } else if (fd.Close() != 0) {
    err = errno;
  } else {
    return true;
  }
  FailWrite(err, path);
  // Never leave half of what was appended.
  if (!existed) {
    ::unlink(path.c_str());
  } else if (fd.get() >= 0 ? ::ftruncate(fd.get(), old_length) != 0
                           : ::truncate(path.c_str(), old_length) != 0) {
    // Nothing more can be done here; the error number already tells.
  }
  return false;
}

// ---- handle primitives -----------------------------------------------------------

int OpenHandle(std::string_view name) {
  SetDosError(kErrorNone);
  std::string path = ResolveName(name);
  if (!CheckName(path)) return -1;
  Fd fd(SysOpen(path, O_RDWR, FileOp::Open));
  if (fd.get() < 0) {
    FailErrno(errno, path);
    return -1;
  }
  // Handles 0-4 are the standard devices; ours start above them.
  int handle = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 5);
  if (handle < 0) {
    FailErrno(errno, path);
    return -1;
  }
  g_handle_names[handle] = path;
  return handle;
}

bool CloseHandle(int handle) {
  SetDosError(kErrorNone);
  if (handle <= 4) {
    Fail(52);
    return false;
  }
  g_handle_names.erase(handle);
  if (::close(handle) != 0) {
    FailErrno(errno);
    return false;
  }
  return true;
}

std::string ReadHandleLine(int handle, int buffer_length) {
  SetDosError(kErrorNone);
  if (buffer_length <= 0) {
    Fail(83);
    return {};
  }
  off_t start = ::lseek(handle, 0, SEEK_CUR);
  if (start < 0) {
    FailErrno(errno);
    return {};
  }
  std::string buf(static_cast<size_t>(buffer_length), '\0');
  ssize_t n = SysReadFull(handle, buf.data(), buf.size());
  if (n < 0) {
    FailErrno(errno);
    return {};
  }
  if (n == 0) {
    Fail(62);
    return {};
  }
  buf.resize(static_cast<size_t>(n));
  size_t cr = buf.find('\r');
  if (cr != std::string::npos) {
    buf.resize(cr);
    // The line end is the CR and the byte after it.
    if (::lseek(handle, start + static_cast<off_t>(cr) + 2, SEEK_SET) < 0) FailErrno(errno);
  } else if (n == buffer_length) {
    Fail(83);
  }
  if (!buf.empty() && buf.back() == kCtrlZ) buf.pop_back();
  return buf;
}

bool ReadBlock(int handle, std::string& buffer) {
  SetDosError(kErrorNone);
  if (buffer.empty()) {
    Fail(83);
    return false;
  }
  ssize_t n = SysReadFull(handle, buffer.data(), buffer.size());
  if (n < 0) {
    FailErrno(errno);
    return false;
  }
  if (static_cast<size_t>(n) < buffer.size()) {
    buffer.resize(static_cast<size_t>(n));
    Fail(62);
    return false;
  }
  return true;
}

bool WriteBlock(int handle, std::string_view data) {
  SetDosError(kErrorNone);
  if (data.empty()) {
    Fail(83);
    return false;
  }
  auto it = g_handle_names.find(handle);
  const std::string path = it == g_handle_names.end() ? std::string() : it->second;
  if (!SysWriteAll(handle, data.data(), data.size(), path)) {
    FailWrite(errno, path);
    return false;
  }
  return true;
}

bool SeekHandle(int handle, int64_t position) {
  SetDosError(kErrorNone);
  if (handle == 0) {
    Fail(52);
    return false;
  }
  if (::lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0) {
    FailErrno(errno);
    return false;
  }
  return true;
}

int64_t HandleLength(int handle) {
  SetDosError(kErrorNone);
  struct stat st;
  if (::fstat(handle, &st) != 0) {
    FailErrno(errno);
    return -1;
  }
  return static_cast<int64_t>(st.st_size);
}

bool HandleAtEnd(int handle) {
  SetDosError(kErrorNone);
  struct stat st;
  off_t pos = ::lseek(handle, 0, SEEK_CUR);
  if (pos < 0 || ::fstat(handle, &st) != 0) {
    FailErrno(errno);
    return true;
  }
  return pos >= st.st_size;
}

}  // namespace tnvx
