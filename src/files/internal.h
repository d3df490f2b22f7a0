// What the file layer's sources share. Not for use outside files/.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/faults.h"
#include "files/fd.h"

namespace tnvx::file_internal {

// Set the error number: a number, or the one errno maps to.
void Fail(int number);
void FailErrno(int err, std::string_view path = {});
// The same for a call that needs a directory (change into it, read it, rename
// into it): ENOENT there means the directory is missing (76).
void FailDirectoryErrno(int err, std::string_view path);

// System calls through the fault hook, retried on EINTR; -1/false with errno.
int SysOpen(const std::string& path, int flags, FileOp op, mode_t mode = 0666);
// The same, the hook told `hook_name` (a link's name when its target is opened).
int SysOpenAs(const std::string& path, const std::string& hook_name, int flags, FileOp op,
              mode_t mode = 0666);
ssize_t SysRead(int fd, char* data, size_t size, const std::string& path);
// The same at a byte offset (pread), the file position left alone.
ssize_t SysPread(int fd, char* data, size_t size, int64_t offset, const std::string& path);
// Reads up to size bytes, retrying short reads until end of file.
ssize_t SysReadFull(int fd, char* data, size_t size, const std::string& path);
// Writes all of data; a write that makes no progress counts as a full disk.
bool SysWriteAll(int fd, const char* data, size_t size, const std::string& path);
// fsync through the hook; `what` is the name the hook is told.
bool SysSync(int fd, const std::string& what);

bool IsDirectory(const std::string& path);
// Empty names and names the system cannot take are refused (64) before it is asked.
bool CheckName(const std::string& name);

// Opens a resolved name (flags as for open; O_CREAT makes a missing file)
// when it is a regular file. A FIFO, device or socket is refused (54) without
// being opened or waited for, a directory with 75; the hook is told
// `hook_name` (a link's name when the file it points to is opened). An
// invalid Fd + error number on failure; `st` receives the file's status.
Fd OpenRegular(const std::string& path, const std::string& hook_name, int flags, FileOp op,
               struct stat* st = nullptr);
// The same for reading: O_RDONLY, asked as Open.
Fd OpenRegularForReading(const std::string& path, struct stat* st = nullptr);

// A name as the user gave it, resolved (`path`), checked and opened for
// reading when it is a regular file; as OpenRegularForReading.
Fd OpenNamedForReading(std::string_view name, std::string& path, struct stat* st = nullptr);

// The file a write to `path` changes: symbolic links followed to the file
// they point to (which may not exist yet). False + error number on a link loop.
bool WriteTarget(const std::string& path, std::string& target);
// A name as the user gave it, resolved (`path`), checked, and the file a
// write to it changes (`target`); false + error number.
bool NamedWriteTarget(std::string_view name, std::string& path, std::string& target);
// Refuses to replace `target` when it is a directory (75), not a regular file
// (54) or an existing file the user may not write (87): replacing it through
// a temporary file and a rename would get round its protection; and another
// user's file in a sticky folder, which the rename could not replace (75).
// False + error.
bool CheckReplaceable(const std::string& target);

// Entries of a directory (without "." and ".."); false with errno on failure.
bool ReadDirectory(const std::string& dir, std::vector<std::string>& names);
// Sort order of names: without regard to case, then by bytes.
bool NameLess(const std::string& a, const std::string& b);
// An entry of dir whose name equals `name` without regard to case; "" if none.
std::string FindNoCase(const std::string& dir, const std::string& name);

// ---- replacing a file through a temporary file (temporary.cpp) ----
// Creates a temporary file beside `target` (same directory, so a rename can
// replace it); the hook is asked Create for `hook_name`. Where the system can,
// the file has no name at all until it is complete (temp_path is then ""),
// else it is a hidden named file, registered for RemoveTemporaryFiles. The
// file stays locked until its hidden name is gone (temporary.cpp tells why);
// hidden files that killed runs left beside the target are removed first.
Fd CreateTempBeside(const std::string& target, const std::string& hook_name,
                    std::string& temp_path);
// Removes a temporary file and forgets it ("" : nothing to remove).
void UnlinkTemp(const std::string& path);
// Links the file open on `fd` to a free hidden name beside `target`, locked
// and registered for RemoveTemporaryFiles; false + errno.
bool NameTempBeside(int fd, const std::string& target, std::string& name);
// A second, hidden name for the existing file `target`, so that it can be put
// back after it was replaced (`existed` false: there is no such file, and no
// name is made); false + errno.
bool BackUpBeside(const std::string& target, std::string& name, bool& existed);
// Renames a name made by BackUpBeside back over `target`; false + errno.
bool PutBack(std::string& backup, const std::string& target);
// Gives a finished temporary file `mode` when given, else the target's mode
// (and the target's owner where it may), syncs it, names it beside the
// target when it has no name yet, and closes it; `temp` is then its name. On
// failure the temporary file is removed; false + error number.
bool PrepareReplacement(Fd& fd, std::string& temp, const std::string& target,
                        const std::string& hook_name, std::optional<mode_t> mode = std::nullopt);
// Renames the prepared file over `target`; on failure removes it. False +
// error number.
bool PutInPlace(std::string& temp, const std::string& target, const std::string& hook_name);
// Syncs the directory of `target` after a rename; false + error number.
bool SyncDirectory(const std::string& target);
// PrepareReplacement, PutInPlace and SyncDirectory.
bool FinishReplacement(Fd& fd, std::string& temp, const std::string& target,
                       const std::string& hook_name, std::optional<mode_t> mode = std::nullopt);

}  // namespace tnvx::file_internal
