#include "files/system.h"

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

namespace tnvx {
namespace {

using namespace file_internal;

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
  const int64_t unit = vfs.f_frsize > 0 ? static_cast<int64_t>(vfs.f_frsize) : 1;
  if (block != nullptr) *block = unit;
  return static_cast<int64_t>(vfs.f_bavail) * unit;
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
  if (AskFaultHook(FileOp::ProgramPath, kSelfExe) != 0) return {};
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    const ssize_t n = ::readlink(kSelfExe, buf.data(), buf.size());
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
  // Links resolved, as the system reports the running program.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    path = real;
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

int ProgramFileError(const std::string& path) {
  if (path.empty()) return kErrorFileNotFound;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return errno == EACCES ? kErrorAccessDenied : kErrorFileNotFound;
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
    std::string dir = path.substr(start, colon == std::string::npos ? colon : colon - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + std::string(name);
    if (ProgramFileError(candidate) == kErrorNone) return candidate;
    struct stat st;
    if (first_existing.empty() && ::stat(candidate.c_str(), &st) == 0) first_existing = candidate;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return first_existing;
}

}  // namespace tnvx
