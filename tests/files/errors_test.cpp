/*
 * Pins down two mappings: from a system errno to a DOS-style error number, and from that number to
 * the words for it. Fixed tables check exact pairs, and a sweep joins the two steps to show that a
 * translated errno does not end in the fallback words unless it maps to kErrorOther.
 */
#include "files/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace tnvx {
namespace {

// The last four rows lie outside the described numbers, negative and zero included, and must all
// give the fallback. The words are compared exactly, so a change of wording has to be made here
// too.
TEST(ErrorWords, TableAndFallback) {
  const std::vector<std::pair<int, std::string>> cases = {
      {25, "Disk write error"},         {52, "Invalid file handle"},
      {53, "File not found"},           {57, "Disk not formatted"},
      {58, "File/path already exists"}, {61, "Disk is full"},
      {62, "Input past end of file"},   {64, "Bad file name"},
      {67, "Directory is full"},        {68, "Device unavailable"},
      {70, "Permission denied"},        {71, "Disk not ready"},
      {72, "Disk media error"},         {75, "Access denied"},
      {76, "Path not found"},           {77, "Invalid drive spec"},
      {78, "Too many handles"},         {82, "Invalid parameter"},
      {83, "Buffer too small"},         {0, "Non-described error"},
      {1, "Non-described error"},       {127, "Non-described error"},
      {-1, "Non-described error"},
  };
  for (const auto& [number, words] : cases) EXPECT_EQ(ErrorWords(number), words) << number;
}

// Every number the program itself raises has words of its own.
TEST(ErrorWords, NoRaisedNumberIsUndescribed) {
  // A new error constant must be added to this list by hand; nothing here finds it otherwise.
  for (int number :
       {kErrorNoMemory,         kErrorWriteFault,     kErrorInvalidHandle, kErrorFileNotFound,
        kErrorNotRegularFile,   kErrorDeviceError,    kErrorAlreadyExists, kErrorDiskFull,
        kErrorPastEnd,          kErrorBadName,        kErrorDirectoryFull, kErrorDeviceUnavailable,
        kErrorWriteProtected,   kErrorNotReady,       kErrorMediaError,    kErrorAcrossDevices,
        kErrorAccessDenied,     kErrorPathNotFound,   kErrorInvalidDrive,  kErrorTooManyHandles,
        kErrorInvalidParameter, kErrorBufferTooSmall, kErrorReadOnly}) {
    EXPECT_NE(ErrorWords(number), "Non-described error") << number;
  }
  // The range runs past the highest Linux errno, so gaps are tried as well. kErrorOther is skipped
  // because having no words of its own is allowed for it: EINVAL, for one, gives 127, which the
  // table above expects to be undescribed.
  for (int err = 1; err < 200; ++err) {
    const int number = ErrnoToDosError(err);
    if (number != kErrorOther) {
      EXPECT_NE(ErrorWords(number), "Non-described error") << err;
    }
  }
}

// Several causes may share a number: EACCES, EPERM, EISDIR and ETXTBSY all give 75, so the errno
// cannot be recovered from the result. No path is passed here, and ENOENT then means a missing
// file, 53.
TEST(ErrorNumbers, ErrnoTable) {
  const std::vector<std::pair<int, int>> cases = {
      {0, 0},       {ENOENT, 53},  {EACCES, 75},  {EPERM, 75},   {EROFS, 70},  {ENOSPC, 61},
      {EDQUOT, 61}, {EFBIG, 61},   {EEXIST, 58},  {EXDEV, 74},   {EMFILE, 78}, {ENFILE, 78},
      {EIO, 57},    {ENOTDIR, 76}, {ELOOP, 76},   {EISDIR, 75},  {EBADF, 52},  {ENAMETOOLONG, 64},
      {ENOMEM, 8},  {ENXIO, 68},   {ETXTBSY, 75}, {EINVAL, 127},
  };
  for (auto [err, number] : cases) EXPECT_EQ(ErrnoToDosError(err), number) << err;
}

}  // namespace
}  // namespace tnvx
