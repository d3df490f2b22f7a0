// The file work behind the utilities program's operations: is a directory
// ready and writable, how much room a file needs there, and copying, moving
// and deleting one file so that no file is ever lost or half-written.
//
// Everything goes through the file layer (files/files.h), so the error
// numbers are the program's own and tests can inject faults there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tnvx {

// ---- the drive check ---------------------------------------------------------
// There are no drives on this host: the check tests the directory itself.
enum class DriveState {
  kReady,
  kNotReady,        // the directory cannot be read, or its device failed
  kWriteProtected,  // a read-only file system
  kNoRoom,          // no room for another file (no free inode, a quota)
  kAccessDenied,    // the user may not make files in it
};
// Ready when the directory can be read; with the write test, writable when
// a file can be created in it, else why not. The test file has a unique
// hidden name and never outlives the call.
DriveState TestDrive(std::string_view directory, bool write_test);

// ---- room ----------------------------------------------------------------------
struct Room {
  int64_t free = 0;   // bytes the user may still write
  int64_t block = 1;  // the file system's block size
};
// The room of the file system that holds `directory`; false + error number.
bool ReadRoom(std::string_view directory, Room& room);
// Tests: when set, ReadRoom asks the hook instead of the file system.
using RoomHook = std::function<bool(std::string_view directory, Room& room)>;
void SetRoomHook(RoomHook hook);  // empty hook clears it
// A file of `size` bytes takes whole blocks; an empty file takes none.
int64_t RoomNeeded(int64_t size, int64_t block);

// ---- one file ------------------------------------------------------------------
enum class TransferKind { kCopy, kMove };

struct TransferResult {
  int error = 0;             // 0: done
  bool at_source = false;    // the failure lay with the source, not the destination
  bool source_kept = false;  // a move whose copy is complete but whose source stayed
};

// Copies or moves `source` (a listed name, used exactly) into `directory`
// (which ends in "/") under exactly the same name: a file there whose name
// differs only in case is another file and stays. A copy is built in a temporary file beside the
// target and renamed into place only when complete, and takes the source's modification time and
// permission bits; an existing target is replaced unless it is read-only (87). A move renames
// within one file system; across file systems it copies, checks the copy is complete, then deletes
// the source. A file is never copied or moved onto itself (error 58). A
// symbolic link that leads to no file is neither copied nor moved: the
// error is why its target cannot be reached (53 missing, 76 a loop).
// A file that cannot even be made in `directory` for want of room gives 67:
// there is no room for another file there, whatever space is left.
TransferResult TransferFile(TransferKind kind, const std::string& source,
                            const std::string& directory);

// How the copy loop reacts to a failure.
enum class TransferFailure {
  kNone,
  kPathNotFound,  // "... path not found!", the loop stops
  kDiskFull,      // "Disk full on ...", the loop stops
  kNoRoom,        // "No room for another file on ...", the loop stops
  kReadOnly,      // "... is a READ ONLY file!", a key, the loop goes on
  kNotReady,      // "Drive ... Not Ready!", retry or stop
  kOther,         // the file stays marked, the loop goes on
};
TransferFailure ClassifyTransferError(const TransferResult& result);

// Deletes one file; a file the user may not write counts as read-only and
// is refused (87), as it would be on a system with read-only attributes.
// Returns 0 or the error number.
int DeleteListedFile(const std::string& name);

// Names of listed files are used exactly as they are on disk: a name that
// differs in case, in trailing blanks or in "\" for "/" is another file.
// True when an entry of exactly this name exists.
bool EntryExists(const std::string& name);
// True when the entry exists and the file layer, given the name, takes it
// and no other (it drops trailing blanks, reads "\" as "/" and tries other
// spellings of a missing name).
bool AddressedExactly(const std::string& name);

// A program is a regular file the user may execute (the name used exactly).
bool IsProgram(const std::string& name);

}  // namespace tnvx
