/*
 * Works on regular files through bare descriptors: OpenHandle resolves a name, opens the file and
 * hands out a number of 5 or more, which the other calls take until CloseHandle gives it up.
 * Reading, writing, seeking and the end test share the descriptor's file position, so each starts
 * where the last one left it. A map from handle to path supplies the names the fault hook is told.
 */
#include "files/handles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "files/errors.h"
#include "files/internal.h"
#include "files/names.h"
#include "files/streams.h"

namespace tnvx {
namespace {

using namespace file_internal;
using line_rule::kCtrlZ;

// Handles 0-4 are the standard devices; ours start above them.
constexpr int kFirstHandle = 5;
// The line end ReadHandleLine steps over: the CR and the byte after it.
constexpr off_t kLineEndLength = 2;

// Names of open handles, for the fault hook.
std::map<int, std::string> g_handle_names;

const std::string& HandleName(int handle) {
  static const std::string kUnknown;
  const auto it = g_handle_names.find(handle);
  return it == g_handle_names.end() ? kUnknown : it->second;
}

}  // namespace

int OpenHandle(std::string_view name) {
  SetDosError(kErrorNone);
  const std::string path = ResolveName(name);
  if (!CheckName(path)) return -1;
  Fd fd = OpenRegular(path, path, O_RDWR, FileOp::Open);
  if (!fd.valid()) return -1;
  // The duplicate gets the lowest free number from 5 up; the first descriptor closes itself when
  // fd goes out of scope.
  const int handle = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, kFirstHandle);
  if (handle < 0) {
    FailErrno(errno, path);
    return -1;
  }
  g_handle_names[handle] = path;
  return handle;
}

bool CloseHandle(int handle) {
  SetDosError(kErrorNone);
  if (handle < kFirstHandle) {
    Fail(kErrorInvalidHandle);
    return false;
  }
  // Forgotten before the close, whose result does not matter here: the system may give the number
  // to another file.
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
    Fail(kErrorBufferTooSmall);
    return {};
  }
  const off_t start = ::lseek(handle, 0, SEEK_CUR);
  if (start < 0) {
    FailErrno(errno);
    return {};
  }
  std::string buf(static_cast<size_t>(buffer_length), '\0');
  const ssize_t n = SysReadFull(handle, buf.data(), buf.size(), HandleName(handle));
  if (n < 0) {
    FailErrno(errno);
    return {};
  }
  if (n == 0) {
    Fail(kErrorPastEnd);
    return {};
  }
  buf.resize(static_cast<size_t>(n));
  const size_t cr = buf.find('\r');
  if (cr != std::string::npos) {
    buf.resize(cr);
    // The read usually ran past the line, so the position is set back. From start 100, "AB\r\nC"
    // has its CR at 2 and the next call begins at 104, on the "C".
    if (::lseek(handle, start + static_cast<off_t>(cr) + kLineEndLength, SEEK_SET) < 0) {
      FailErrno(errno);
    }
  } else if (n == buffer_length) {
    // The full buffer is still returned, and the position stays behind it, so the next call goes
    // on within the same line.
    Fail(kErrorBufferTooSmall);
  }
  // Drops one Ctrl-Z at the end of the text, whether a CR or the end of the file followed it.
  if (!buf.empty() && buf.back() == kCtrlZ) buf.pop_back();
  return buf;
}

bool ReadBlock(int handle, std::string& buffer) {
  SetDosError(kErrorNone);
  if (buffer.empty()) {
    Fail(kErrorBufferTooSmall);
    return false;
  }
  const ssize_t n = SysReadFull(handle, buffer.data(), buffer.size(), HandleName(handle));
  if (n < 0) {
    FailErrno(errno);
    return false;
  }
  if (static_cast<size_t>(n) < buffer.size()) {
    // The caller keeps the bytes that were there, none at the very end, although the result is
    // false.
    buffer.resize(static_cast<size_t>(n));
    Fail(kErrorPastEnd);
    return false;
  }
  return true;
}

bool WriteBlock(int handle, std::string_view data) {
  SetDosError(kErrorNone);
  if (data.empty()) {
    Fail(kErrorBufferTooSmall);
    return false;
  }
  const std::string& path = HandleName(handle);
  if (!SysWriteAll(handle, data.data(), data.size(), path)) {
    FailErrno(errno, path);
    return false;
  }
  return true;
}

bool SeekHandle(int handle, int64_t position) {
  SetDosError(kErrorNone);
  if (handle == 0) {
    Fail(kErrorInvalidHandle);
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
  const off_t pos = ::lseek(handle, 0, SEEK_CUR);
  if (pos < 0 || ::fstat(handle, &st) != 0) {
    // A failure counts as the end, so a loop that reads until the end stops.
    FailErrno(errno);
    return true;
  }
  return pos >= st.st_size;
}

}  // namespace tnvx
