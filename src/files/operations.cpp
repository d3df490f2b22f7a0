/*
 * Changes directory, renames, deletes and empties files by name, and tells whether two names lead
 * to one file. The operations that change something clear the error number, turn the name into a
 * path and check it before they touch the system; a failure then leaves an error number and
 * returns false. The identity functions answer through their return value alone and compare device
 * and inode, never spelling.
 */
#include "files/operations.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/errors.h"
#include "files/internal.h"
#include "files/names.h"

namespace tnvx {

using namespace file_internal;

bool ChangeDir(std::string_view path) {
  SetDosError(kErrorNone);
  const std::string dir = ResolveName(path);
  if (!CheckName(dir)) return false;
  // A nonzero answer from the hook is used as the errno, and the system call is then skipped.
  int err = AskFaultHook(FileOp::ChangeDir, dir);
  if (err == 0 && ::chdir(dir.c_str()) != 0) err = errno;
  if (err != 0) {
    FailDirectoryErrno(err, dir);
    return false;
  }
  return true;
}

bool RenameFile(std::string_view old_name, std::string_view new_name) {
  SetDosError(kErrorNone);
  const std::string from = ResolveName(old_name);
  // Not resolved: for readme to README, the lookup could turn the new name back into the existing
  // readme.
  const std::string typed = NormaliseName(new_name);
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
  const std::string to = to_dir + FileNamePart(typed);
  if (!IsDirectory(to_dir)) {
    Fail(kErrorPathNotFound);
    return false;
  }
  // A name that differs only in case counts as taken, unless it is the file
  // being renamed (a change of case).
  struct stat to_st;
  // Empty means the name is free. Renaming readme to README under typed names can find readme
  // itself; device and inode then match those of the source, so it is not refused.
  const std::string taken = CurrentNameRule() == NameRule::kExact
                                ? (::lstat(to.c_str(), &to_st) == 0 ? FileNamePart(typed) : "")
                                : FindNoCase(to_dir, FileNamePart(typed));
  if (!taken.empty() && ::lstat((to_dir + taken).c_str(), &to_st) == 0 &&
      (to_st.st_dev != from_st.st_dev || to_st.st_ino != from_st.st_ino)) {
    Fail(kErrorAlreadyExists);
    return false;
  }
  if (const int err = AskFaultHook(FileOp::Rename, to)) {
    FailErrno(err, to);
    return false;
  }
  // The check above and the rename are separate steps; the flag makes the kernel refuse a target
  // that appears between them.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
    // No atomic no-replace here: link and unlink, or, where the file system
    // has no links, check and rename.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
    // From here the errno of link counts: EEXIST goes straight to the failure below, so an
    // existing target is still refused.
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
  FailDirectoryErrno(err, to);
  return false;
}

bool DeleteFile(std::string_view name) {
  SetDosError(kErrorNone);
  const std::string path = ResolveName(name);
  if (!CheckName(path)) return false;
  int err = AskFaultHook(FileOp::Remove, path);
  if (err == 0 && ::unlink(path.c_str()) != 0) err = errno;
  if (err != 0) {
    FailErrno(err, path);
    return false;
  }
  return true;
}

bool CreateEmptyFile(std::string_view name) {
  SetDosError(kErrorNone);
  std::string path, target;
  if (!NamedWriteTarget(name, path, target) || !CheckReplaceable(target)) return false;
  Fd fd = OpenRegular(target, path, O_WRONLY | O_CREAT, FileOp::Create);
  if (!fd.valid()) return false;
  // When ftruncate fails, Close is not reached, so errno still holds the reason. A failed close
  // also fails the call.
  if (::ftruncate(fd.get(), 0) != 0 || fd.Close() != 0) {
    FailErrno(errno, path);
    return false;
  }
  return true;
}

std::optional<FileIdentity> IdentityOf(std::string_view name) {
  struct stat st;
  if (name.empty() || ::stat(ResolveName(name).c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
  struct stat st;
  // Directories give nullopt here, while IdentityOf accepts them.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool SameFile(std::string_view a, std::string_view b) {
  const std::optional<FileIdentity> ia = IdentityOf(a);
  // Two empty optionals compare equal, so without the first test two missing files would count as
  // the same.
  return ia && ia == IdentityOf(b);
}

}  // namespace tnvx
