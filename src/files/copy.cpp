#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "files/errors.h"
#include "files/internal.h"
#include "files/operations.h"

namespace tnvx {

using namespace file_internal;

namespace {
constexpr int kMinCopyBuffer = 65;  // the caller's buffer must be longer than 64
}  // namespace

CopyResult CopyFile(std::string_view source, std::string_view destination, int buffer_length,
                    bool keep_source_mode) {
  SetDosError(kErrorNone);
  if (buffer_length < kMinCopyBuffer) {
    Fail(kErrorBufferTooSmall);
    return CopyResult::kBufferTooSmall;
  }
  std::string from;
  struct stat from_st;
  Fd in = OpenNamedForReading(source, from, &from_st);
  if (!in.valid()) return CopyResult::kSourceFailed;

  std::string to, target;
  if (!NamedWriteTarget(destination, to, target) || !CheckReplaceable(target))
    return CopyResult::kTargetRefused;
  // The copy is built beside the destination and only replaces it when
  // complete, so a failure leaves the old destination and no partial file,
  // and copying a file onto itself cannot lose it.
  std::string temp;
  Fd out = CreateTempBeside(target, to, temp);
  if (!out.valid()) {
    FailErrno(errno, to);
    return CopyResult::kCreateFailed;
  }
  const auto size = static_cast<size_t>(buffer_length);
  const auto buf = std::make_unique<char[]>(size);
  CopyResult result = CopyResult::kDone;
  for (;;) {
    const ssize_t n = SysReadFull(in.get(), buf.get(), size, from);
    if (n < 0) {
      FailErrno(errno, from);
      result = CopyResult::kSourceFailed;
      break;
    }
    if (n == 0) break;
    if (!SysWriteAll(out.get(), buf.get(), static_cast<size_t>(n), to)) {
      FailErrno(errno, to);
      result = CopyResult::kWriteFailed;
      break;
    }
  }
  if (result == CopyResult::kDone) {
    const struct timespec times[2] = {from_st.st_atim, from_st.st_mtim};
    if (::futimens(out.get(), times) != 0) {
      FailErrno(errno, to);
      result = CopyResult::kWriteFailed;
    }
  }
  if (result != CopyResult::kDone) {
    out.Reset();
    UnlinkTemp(temp);
    return result;
  }
  // The source's bits are set before the rename, so the copy never shows
  // others more than the source did.
  std::optional<mode_t> mode;
  if (keep_source_mode) mode = from_st.st_mode & 0777;
  if (!PrepareReplacement(out, temp, target, to, mode) || !PutInPlace(temp, target, to))
    return CopyResult::kPlaceFailed;
  if (!SyncDirectory(target)) return CopyResult::kDirectorySyncFailed;
  return CopyResult::kDone;
}

}  // namespace tnvx
