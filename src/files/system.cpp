/*
 * Works out where the program, its data files and the user's configuration live, and asks the
 * system about free space, write access and programs in PATH. FindInstallation starts from the
 * directory of ProgramPath, or of g_started_as when that is empty, and LocateInstallation compares
 * it with the built layout. SetProgramName fills g_started_as, so it has to run before the first
 * lookup that may need this fallback. Failures come back as an empty string, -1, false or an error
 * number.
 */
#include "files/system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "files/errors.h"
#include "files/internal.h"
#include "files/names.h"

// Where `cmake --install` puts the programs and the data files, relative to
// the prefix; the build sets both.
#ifndef TNVX_PROGRAMS_DIR
#define TNVX_PROGRAMS_DIR "lib/tnvx"
#endif
#ifndef TNVX_DATA_DIR
#define TNVX_DATA_DIR "share/tnvx"
#endif

namespace tnvx {
namespace {

using namespace file_internal;

// The root must survive: "/" stays "/", while "/home/u//" becomes "/home/u". The result is a view
// into the caller's bytes and lives no longer than they do.
std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// A variable that holds an absolute path, else "".
std::string AbsolutePathVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeDirectory() {
  if (std::string home = AbsolutePathVariable("HOME"); !home.empty()) return home;
  // No HOME (a service, a cleaned environment): the account's own.
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the account has no entry, and then only `found` is null. The
  // strings of the entry lie in `buf`, so pw_dir is copied into the returned string before the
  // buffer goes.
  if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// AT_EACCESS tests with the effective user and group, the ones that count when a file is opened;
// plain access would test the real ones.
bool MayAccess(const std::string& path, int how) {
  return ::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0;
}

constexpr char kSelfExe[] = "/proc/self/exe";
// The running program's path as it was started, for systems without kSelfExe.
std::string g_started_as;

}  // namespace

int64_t FreeSpace(std::string_view directory, int64_t* block) {
  SetDosError(kErrorNone);
  std::string dir = ResolveName(directory);
  if (dir.empty()) dir = ".";
  struct statvfs vfs;
  if (::statvfs(dir.c_str(), &vfs) != 0) {
    FailErrno(errno, dir);
    return -1;
  }
  // f_bavail counts blocks of f_frsize bytes, so 1000 blocks of 4096 are 4096000 bytes free.
  const int64_t unit = vfs.f_frsize > 0 ? static_cast<int64_t>(vfs.f_frsize) : 1;
  if (block != nullptr) *block = unit;
  return static_cast<int64_t>(vfs.f_bavail) * unit;
}

std::string CurrentDirectory() {
  SetDosError(kErrorNone);
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    // ERANGE only means that the buffer is too small, so it is doubled and the call repeated; any
    // other error ends the loop.
    if (errno != ERANGE) {
      FailErrno(errno);
      return {};
    }
    buf.resize(buf.size() * 2);
  }
}

std::string ProgramPath() {
  SetDosError(kErrorNone);
  if (AskFaultHook(FileOp::ProgramPath, kSelfExe) != 0) return {};
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    const ssize_t n = ::readlink(kSelfExe, buf.data(), buf.size());
    if (n < 0) return {};
    // readlink adds no NUL and cuts a long path without an error. A result that fills the buffer
    // may be cut, so only a shorter one is accepted.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

void SetProgramName(std::string_view argv0) {
  // Cleared first, so that each early return below leaves no path from an earlier call.
  g_started_as.clear();
  std::string path = FindProgram(argv0);
  if (path.empty()) return;
  if (path[0] != '/') {
    const std::string cwd = CurrentDirectory();
    if (cwd.empty()) return;
    path = cwd + (cwd.back() == '/' ? "" : "/") + path;
  }
  // Links resolved, as the system reports the running program.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
    // realpath allocated this string with malloc. When it returns null instead, the absolute path
    // built above is kept with its links unresolved.
    std::free(real);
  }
  g_started_as = path;
}

std::string FileInDirectory(std::string_view dir, std::string_view name) {
  if (dir.empty()) return {};
  std::string path(dir);
  if (path.back() != '/') path += '/';
  return path.append(name);
}

std::string InstallationDirectory() {
  std::string path = ProgramPath();
  if (path.empty()) path = g_started_as;
  std::string dir = DirectoryPart(path);
  if (dir.size() > 1) dir.pop_back();  // "/" itself stays "/"
  return dir;
}

// The views point at string literals, so the layout stays valid for the whole run.
InstallLayout BuiltLayout() {
  return {TNVX_PROGRAMS_DIR, TNVX_DATA_DIR};
}

Installation LocateInstallation(std::string_view program_dir, const InstallLayout& layout) {
  // The answer for a copy that is not installed: data beside the program and no prefix. Every
  // early return hands it back unchanged.
  Installation where{std::string(program_dir), std::string(program_dir), {}};
  const std::string_view programs = WithoutTrailingSlashes(layout.programs);
  const std::string_view data = WithoutTrailingSlashes(layout.data);
  if (program_dir.empty() || programs.empty() || programs == "/" || data.empty()) return where;
  // Whole directory names only: "xlib/tnvx" is not "lib/tnvx".
  const std::string tail = "/" + std::string(programs);
  if (!program_dir.ends_with(tail)) return where;
  // With programs "lib/tnvx" and data "share/tnvx", "/usr/lib/tnvx" leaves the prefix "/usr" and
  // the data directory "/usr/share/tnvx".
  std::string prefix(program_dir.substr(0, program_dir.size() - tail.size()));
  // "/lib/tnvx" leaves nothing before the tail. An empty prefix would mean not installed, and
  // FileInDirectory would return no path for it.
  if (prefix.empty()) prefix = "/";
  const std::string data_dir = FileInDirectory(prefix, data);
  if (!IsDirectory(data_dir)) return where;
  where.data_dir = data_dir;
  where.prefix = prefix;
  return where;
}

Installation FindInstallation() {
  return LocateInstallation(InstallationDirectory(), BuiltLayout());
}

std::string UserConfigDirectory() {
  if (const std::string xdg = AbsolutePathVariable("XDG_CONFIG_HOME"); !xdg.empty())
    return FileInDirectory(WithoutTrailingSlashes(xdg), "tnvx");
  const std::string home = HomeDirectory();
  if (home.empty()) return {};
  return FileInDirectory(FileInDirectory(WithoutTrailingSlashes(home), ".config"), "tnvx");
}

bool MayReplaceFile(std::string_view path) {
  std::string resolved;
  std::string target;
  if (!NamedWriteTarget(path, resolved, target)) return false;
  std::string dir = DirectoryPart(target);
  if (dir.empty()) dir = ".";
  // A safe write creates its temporary file in the directory and renames it.
  if (!IsDirectory(dir) || !MayAccess(dir, W_OK | X_OK)) return false;
  struct stat st;
  // A target that does not exist yet can be created; any other stat error counts as not
  // replaceable.
  if (::stat(target.c_str(), &st) != 0) return errno == ENOENT;
  return S_ISREG(st.st_mode) && MayAccess(target, W_OK);
}

bool MakeDirectories(std::string_view path, unsigned mode) {
  SetDosError(kErrorNone);
  const std::string whole = NormaliseName(path);
  if (!CheckName(whole)) return false;
  size_t end = 0;
  while (end != std::string::npos) {
    // Searching from end + 1 steps over a leading slash: "/a/b" gives "/a", then "/a/b" when no
    // slash is left and `end` becomes npos. Parents thus come before their children, and those
    // already made stay when a later one fails.
    end = whole.find('/', end + 1);
    const std::string dir = whole.substr(0, end);
    if (dir.empty() || IsDirectory(dir)) continue;
    int err = AskFaultHook(FileOp::MakeDirectory, dir);
    if (err == 0 && ::mkdir(dir.c_str(), static_cast<mode_t>(mode)) != 0) err = errno;
    // Made meanwhile by someone else: as good.
    if (err == EEXIST && IsDirectory(dir)) err = 0;
    if (err != 0) {
      FailErrno(err, dir);
      return false;
    }
  }
  return true;
}

int ProgramFileError(const std::string& path) {
  if (path.empty()) return kErrorFileNotFound;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return errno == EACCES ? kErrorAccessDenied : kErrorFileNotFound;
  // One execute bit for anyone is enough here. Mode 0644 gives not found, while a file executable
  // only by another user goes on to the access test and gives access denied.
  if (!S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) return kErrorFileNotFound;
  if (::access(path.c_str(), X_OK) != 0) return kErrorAccessDenied;
  return kErrorNone;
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
    // An empty part of PATH means the current directory: "/bin::/opt" is searched as "/bin", "."
    // and "/opt".
    std::string dir = path.substr(start, colon == std::string::npos ? colon : colon - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + std::string(name);
    if (ProgramFileError(candidate) == kErrorNone) return candidate;
    struct stat st;
    // Remembered in case no candidate can be run, so the caller gets a path for which
    // ProgramFileError can name the reason.
    if (first_existing.empty() && ::stat(candidate.c_str(), &st) == 0) first_existing = candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return first_existing;
}

}  // namespace tnvx
