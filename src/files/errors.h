// The program's error numbers, their words, and the one process-wide error
// number that every file primitive sets.
//
// Every primitive clears the error number when it starts and sets it when it
// fails; callers read DosErrorNumber() right after the call they check.
#pragma once

#include <string>
#include <string_view>

namespace tnvx {

// The numbers are what the user reads in "Error 61 occurred": they never change.
enum ErrorNumber : int {
  kErrorNone = 0,
  kErrorNoMemory = 8,            // a line or a file too long to hold in memory
  kErrorWriteFault = 25,         // device write fault
  kErrorInvalidHandle = 52,      // also a handle of the standard devices
  kErrorFileNotFound = 53,       // also a search that finds no further file
  kErrorNotRegularFile = 54,     // a FIFO, device or socket where a file is needed
  kErrorDeviceError = 57,        // any other device-level failure (EIO)
  kErrorAlreadyExists = 58,      // rename onto an existing name
  kErrorDiskFull = 61,           // also a quota or a file size limit
  kErrorPastEnd = 62,            // input past end of file
  kErrorBadName = 64,            // empty or too long for the system
  kErrorDirectoryFull = 67,      // no room for another entry
  kErrorDeviceUnavailable = 68,  // unknown unit
  kErrorWriteProtected = 70,     // read-only file system
  kErrorNotReady = 71,
  kErrorMediaError = 72,
  kErrorAcrossDevices = 74,  // rename across file systems
  kErrorAccessDenied = 75,   // whenever nothing more specific applies
  kErrorPathNotFound = 76,   // a directory of the path is missing
  kErrorInvalidDrive = 77,
  kErrorTooManyHandles = 78,
  kErrorInvalidParameter = 82,  // for example an empty program to run
  kErrorBufferTooSmall = 83,    // also a line longer than the caller's buffer
  kErrorReadOnly = 87,          // an existing file the user may not write
  kErrorOther = 127,            // any other failure of the system
};

// The error number to show for a failure whose number was lost.
inline int FailureNumber(int number) {
  return number != kErrorNone ? number : kErrorOther;
}

// The words shown under "Error <n> occurred"; "Non-described error" for a
// number without words of its own.
std::string_view ErrorWords(int number);
// "Error 76 occurred": the number in its screen form between the words.
std::string ErrorLine(int number);

namespace detail {
// inline: primitives on hot paths set it per call; one a thread, as errno is,
// since the exports write on a thread of their own while the reading goes on.
inline thread_local int error_number = kErrorNone;
}  // namespace detail
inline int DosErrorNumber() {
  return detail::error_number;
}
inline bool DosError() {  // true when the error number is not 0
  return detail::error_number != kErrorNone;
}
inline void SetDosError(int number) {
  detail::error_number = number;
}

// errno -> error number: ENOENT 53 (76 when a directory of `path` is
// missing), EACCES/EPERM/EISDIR 75, EROFS 70, ENOSPC/EDQUOT/EFBIG 61,
// EEXIST/ENOTEMPTY 58, EXDEV 74, EMFILE/ENFILE 78, ENAMETOOLONG 64, EIO 57,
// ENOTDIR/ELOOP 76, EBADF 52, ENOMEM 8, ENXIO/ENODEV 68, ETXTBSY/EBUSY 75,
// anything else 127.
int ErrnoToDosError(int err, std::string_view path = {});

}  // namespace tnvx
