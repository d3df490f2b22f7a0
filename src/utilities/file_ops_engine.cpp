#include "utilities/file_ops_engine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/files.h"

namespace tnvx {
namespace {

RoomHook g_room_hook;

constexpr int kCopyBlock = 256 * 1024;

// The write test's file: hidden, unique, never left behind (the safe
// writer's temporary file beside this name is all that is ever created).
constexpr std::string_view kWriteTestName = "tnutil-write-test";

bool StatOf(const std::string& name, struct stat& st) {
  return ::stat(ResolveName(name).c_str(), &st) == 0;
}

TransferResult Failed(int error, bool at_source = false) {
  TransferResult r;
  r.error = error;
  r.at_source = at_source;
  return r;
}

// A file system that has no room for a new file or name says "no space"
// while it may have space left (no free inode, an inode quota; on tmpfs
// every name counts as one): that is no room for another file, not a full
// disk. Only writing the bytes needs the space.
int AsNoRoomForAFile(int error) {
  return error == kErrorDiskFull ? kErrorDirectoryFull : error;
}

// Copy through the file layer with the source's permission bits.
TransferResult CopyKeepingMode(const std::string& source, const std::string& target,
                               int64_t* copied_size) {
  struct stat st;
  if (!StatOf(source, st)) return Failed(ErrnoToDosError(errno, source), true);
  if (!S_ISREG(st.st_mode)) return Failed(kErrorNotRegularFile, true);
  switch (CopyFile(source, target, kCopyBlock, true)) {
    case CopyResult::kDone:
      if (copied_size != nullptr) *copied_size = st.st_size;
      return {};
    case CopyResult::kBufferTooSmall:
    case CopyResult::kSourceFailed:
      return Failed(DosErrorNumber(), true);
    case CopyResult::kCreateFailed:
    case CopyResult::kPlaceFailed:  // the bytes are written: what it lacks is a name
      return Failed(AsNoRoomForAFile(DosErrorNumber()));
    case CopyResult::kTargetRefused:
    case CopyResult::kWriteFailed:
    case CopyResult::kDirectorySyncFailed:
      break;
  }
  return Failed(DosErrorNumber());
}

// A symbolic link whose target cannot be reached; `error` says why.
bool IsBrokenLink(const std::string& name, int& error) {
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(name.c_str(), &st) == 0)
    return false;
  error = ErrnoToDosError(errno, name);
  return true;
}

// A rename to exactly `to` (no other spelling of it is looked for), never
// over an existing entry: 0 or the error number.
int RenameExactly(const std::string& from, const std::string& to) {
  int err = AskFaultHook(FileOp::Rename, to);
  if (err == 0 && ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    err = errno;
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
    // No atomic rename without replacing here: a link refuses an existing name.
    err = ::link(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (err == 0) ::unlink(from.c_str());
  }
  return err == 0 ? 0 : AsNoRoomForAFile(ErrnoToDosError(err, to));
}

// The copy into `target` when only another spelling of it exists there (a
// name that differs in case): the file layer would take that file for the
// target, so the copy is made under a fresh hidden name and renamed to the
// exact name.
TransferResult CopyBesideTwin(const std::string& source, const std::string& target,
                              int64_t* copied_size) {
  const std::string directory = DirectoryPart(target);
  std::string temp;
  for (int i = 0;; ++i) {
    temp = directory + ".tnutil-" + std::to_string(::getpid()) + "-" + std::to_string(i);
    if (!EntryExists(temp) && ResolveName(temp) == temp) break;
  }
  TransferResult r = CopyKeepingMode(source, temp, copied_size);
  if (r.error != 0) return r;
  if (const int error = RenameExactly(temp, target)) {
    ::unlink(temp.c_str());
    return Failed(error);
  }
  return r;
}

// A copy of an exactly addressed source into the exact target name.
TransferResult CopyInto(const std::string& source, const std::string& target,
                        int64_t* copied_size) {
  if (!EntryExists(target) && ResolveName(target) != target)
    return CopyBesideTwin(source, target, copied_size);
  return CopyKeepingMode(source, target, copied_size);
}

}  // namespace

DriveState TestDrive(std::string_view directory, bool write_test) {
  std::string dir(directory.empty() ? "." : directory);
  struct stat st;
  if (!StatOf(dir, st) || !S_ISDIR(st.st_mode)) return DriveState::kNotReady;
  DIR* listing = ::opendir(ResolveName(dir).c_str());
  if (listing == nullptr) return DriveState::kNotReady;
  ::closedir(listing);
  if (!write_test) return DriveState::kReady;
  if (dir.back() != '/') dir += '/';
  SafeWriter probe;
  const bool writable = probe.Open(dir + std::string(kWriteTestName));
  const int error = DosErrorNumber();
  probe.Abandon();
  if (writable) return DriveState::kReady;
  // Only a read-only file system is write-protected; the test file is
  // empty, so "full" means no room for another file.
  switch (error) {
    case kErrorWriteProtected:
      return DriveState::kWriteProtected;
    case kErrorDiskFull:
    case kErrorDirectoryFull:
      return DriveState::kNoRoom;
    case kErrorAccessDenied:
    case kErrorReadOnly:
      return DriveState::kAccessDenied;
    default:
      return DriveState::kNotReady;
  }
}

void SetRoomHook(RoomHook hook) {
  g_room_hook = std::move(hook);
}

bool ReadRoom(std::string_view directory, Room& room) {
  SetDosError(0);
  if (g_room_hook) return g_room_hook(directory, room);
  const int64_t free = FreeSpace(directory, &room.block);
  if (free < 0) return false;
  room.free = free;
  return true;
}

int64_t RoomNeeded(int64_t size, int64_t block) {
  if (size <= 0) return 0;
  if (block <= 1) return size;
  return (size / block + (size % block != 0 ? 1 : 0)) * block;
}

TransferResult TransferFile(TransferKind kind, const std::string& source,
                            const std::string& directory) {
  if (!EntryExists(source)) return Failed(kErrorFileNotFound, true);
  // Nothing to copy; and a link moved elsewhere may lead elsewhere, or
  // still nowhere.
  if (int error = 0; IsBrokenLink(source, error)) return Failed(error, true);
  const std::string target = directory + FileNamePart(source);
  if (SameFile(source, target)) return Failed(kErrorAlreadyExists);

  // A rename keeps everything and cannot leave half a file; it refuses an
  // existing target (replaced by a copy instead) and another file system.
  if (kind == TransferKind::kMove) {
    const int rename_error = RenameExactly(source, target);
    if (rename_error == 0) return {};
    if (rename_error != kErrorAlreadyExists && rename_error != kErrorAcrossDevices)
      return Failed(rename_error, rename_error == kErrorFileNotFound);
  }
  // The file layer reads a name its own way (trailing blanks dropped, "\"
  // taken as "/"); a name it would read as another file is not copied.
  if (!AddressedExactly(source)) return Failed(kErrorBadName, true);
  if (kind == TransferKind::kCopy) return CopyInto(source, target, nullptr);

  int64_t copied = -1;
  TransferResult r = CopyInto(source, target, &copied);
  if (r.error != 0) return r;
  // The source goes only once its whole content is in place.
  struct stat st;
  if (::stat(target.c_str(), &st) != 0 || static_cast<int64_t>(st.st_size) != copied) {
    r.error = kErrorOther;
    r.source_kept = true;
    return r;
  }
  if (!DeleteFile(source)) {
    r.error = DosErrorNumber();
    r.at_source = true;
    r.source_kept = true;
  }
  return r;
}

TransferFailure ClassifyTransferError(const TransferResult& result) {
  if (result.error == 0) return TransferFailure::kNone;
  if (result.at_source || result.source_kept) return TransferFailure::kOther;
  switch (result.error) {
    case kErrorPathNotFound:
    case kErrorBadName:
    case kErrorAccessDenied:
    case kErrorFileNotFound:
      return TransferFailure::kPathNotFound;
    case kErrorDiskFull:
      return TransferFailure::kDiskFull;
    case kErrorDirectoryFull:
      return TransferFailure::kNoRoom;
    case kErrorReadOnly:
    case kErrorWriteProtected:
      return TransferFailure::kReadOnly;
    case kErrorNotReady:
    case kErrorWriteFault:
    case kErrorMediaError:
    case kErrorDeviceError:
      return TransferFailure::kNotReady;
    default:
      return TransferFailure::kOther;
  }
}

int DeleteListedFile(const std::string& name) {
  SetDosError(kErrorNone);
  int error = kErrorNone;
  if (!EntryExists(name)) {
    error = kErrorFileNotFound;
  } else if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
    error = kErrorReadOnly;
  } else if (const int err = AskFaultHook(FileOp::Remove, name)) {
    error = ErrnoToDosError(err, name);
  } else if (::unlink(name.c_str()) != 0) {
    error = ErrnoToDosError(errno, name);
  }
  SetDosError(error);
  return error;
}

bool EntryExists(const std::string& name) {
  struct stat st;
  return ::lstat(name.c_str(), &st) == 0;
}

bool AddressedExactly(const std::string& name) {
  return EntryExists(name) && ResolveName(name) == name;
}

bool IsProgram(const std::string& name) {
  return ProgramFileError(name) == kErrorNone;
}

}  // namespace tnvx
