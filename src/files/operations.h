// Operations on whole files and directories.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tnvx {

bool ChangeDir(std::string_view path);
// Moves or renames; refuses an existing target, also one that differs only
// in case (58), unless it is the file itself (a change of case).
bool RenameFile(std::string_view old_name, std::string_view new_name);
bool DeleteFile(std::string_view name);  // a link is removed, not what it points to
// Creates or truncates a regular file (through a link: the file it points to).
bool CreateEmptyFile(std::string_view name);

// What a copy came to: done, or the step at which it stopped (the error
// number says why).
enum class CopyResult {
  kDone,
  kBufferTooSmall,  // 64 bytes or less (83): neither file was touched
  kSourceFailed,    // the source could not be opened or read
  kTargetRefused,   // the destination's name, or a file there that may not be replaced
  kCreateFailed,    // no new file could be made beside the destination
  kWriteFailed,     // the copy could not be written or given the source's times
  kPlaceFailed,     // the complete copy could not be synced or renamed into place
  // The copy is in place, but its directory could not be synced: its new
  // entry may not be on disk yet.
  kDirectorySyncFailed,
};

// Copies a regular file through a temporary file beside the destination (the
// file a link points to, the link kept) and keeps the source's times; never
// leaves a partial destination, refuses a destination that is not a regular
// file (54) or that the user may not write (87). The copy gets the
// destination's own mode (a new one: what a new file gets), or with
// `keep_source_mode` the source's permission bits.
CopyResult CopyFile(std::string_view source, std::string_view destination, int buffer_length = 4096,
                    bool keep_source_mode = false);

// What makes a file the file it is, whatever its names: its device and inode.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// The identity of the existing file or directory a name leads to (resolved
// as the name rule says, links followed); nullopt when there is none.
std::optional<FileIdentity> IdentityOf(std::string_view name);
// The identity of the regular file open on a descriptor (a standard stream
// redirected to a file); nullopt for a terminal, a pipe or anything else.
std::optional<FileIdentity> IdentityOfDescriptor(int fd);

// True when both names lead to the same existing file or directory (through
// any spelling, link or path; with typed names also any case).
bool SameFile(std::string_view a, std::string_view b);

}  // namespace tnvx
