/*
 * Turns errno values into the program's own error numbers, and those numbers into the words shown
 * for them. Both ways end in a general answer, so an unknown value still gives a number or a text.
 * Only the case of a missing file looks beyond the value itself, at the directory on disk.
 */
#include "files/errors.h"

#include <array>
#include <cerrno>
#include <string>
#include <utility>

#include "files/internal.h"
#include "files/names.h"
#include "files/text.h"

namespace tnvx {
namespace {

// Searched from the top by number, so the order does not matter but each number should stand once:
// a second entry would never be reached.
constexpr std::array<std::pair<int, std::string_view>, 24> kWords = {{
    {kErrorNoMemory, "Not enough memory"},
    {kErrorWriteFault, "Disk write error"},
    {kErrorInvalidHandle, "Invalid file handle"},
    {kErrorFileNotFound, "File not found"},
    {kErrorNotRegularFile, "Not a regular file"},
    {kErrorDeviceError, "Disk not formatted"},
    {kErrorAlreadyExists, "File/path already exists"},
    {kErrorDiskFull, "Disk is full"},
    {kErrorPastEnd, "Input past end of file"},
    {kErrorBadName, "Bad file name"},
    {kErrorDirectoryFull, "Directory is full"},
    {kErrorDeviceUnavailable, "Device unavailable"},
    {kErrorWriteProtected, "Permission denied"},
    {kErrorNotReady, "Disk not ready"},
    {kErrorMediaError, "Disk media error"},
    {kErrorAcrossDevices, "Cannot move across file systems"},
    {kErrorAccessDenied, "Access denied"},
    {kErrorPathNotFound, "Path not found"},
    {kErrorInvalidDrive, "Invalid drive spec"},
    {kErrorTooManyHandles, "Too many handles"},
    {kErrorInvalidParameter, "Invalid parameter"},
    {kErrorBufferTooSmall, "Buffer too small"},
    {kErrorReadOnly, "File is read-only"},
    {kErrorOther, "Non-described error"},
}};

}  // namespace

// The words are views of string literals, so they stay valid for the whole run. A number not in
// the table gets the same words as kErrorOther.
std::string_view ErrorWords(int number) {
  for (const auto& [n, words] : kWords)
    if (n == number) return words;
  return "Non-described error";
}

std::string ErrorLine(int number) {
  return "Error" + NumberText(number) + "occurred";
}

int ErrnoToDosError(int err, std::string_view path) {
  switch (err) {
    case 0:
      return kErrorNone;
    case ENOENT: {
      // ENOENT is the same whether the file or a directory on the way is missing, so the directory
      // part is looked up to tell them apart. Without a path, or with no directory in it, the file
      // is taken to be what is missing.
      if (!path.empty()) {
        const std::string dir = DirectoryPart(NormaliseName(path));
        if (!dir.empty() && !file_internal::IsDirectory(ResolveName(dir)))
          return kErrorPathNotFound;
      }
      return kErrorFileNotFound;
    }
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
      return kErrorAccessDenied;
    case EROFS:
      return kErrorWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrorDiskFull;
    case EEXIST:
    case ENOTEMPTY:
      return kErrorAlreadyExists;
    case EXDEV:
      return kErrorAcrossDevices;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyHandles;
    case ENAMETOOLONG:
      return kErrorBadName;
    case EIO:
      return kErrorDeviceError;
    // Here the way to the file is at fault: a part of it is not a directory, or its symbolic links
    // go round or run too deep.
    case ENOTDIR:
    case ELOOP:
      return kErrorPathNotFound;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNoMemory;
    case ENXIO:
    case ENODEV:
      return kErrorDeviceUnavailable;
    default:
      return kErrorOther;
  }
}

}  // namespace tnvx
