// Fault injection for tests: the seam every file operation passes.
//
// When a hook is set, every file operation asks it first; a non-zero answer
// is taken as that errno for the operation. Root ignores permissions, so
// tests simulate read-only directories, full disks and failing devices here.
#pragma once

#include <functional>
#include <string>

namespace tnvx {

// What is about to happen. The path is the name the caller gave, resolved:
// for a safe write, a copy or a rename the final (destination) name, never
// the temporary file; a write through a link names the link.
//   Open, Create   opening an existing file, creating one (also the
//                  temporary file of a safe write or copy)
//   Read, Write    before each system read or write call
//   Sync           before each fsync: of the file (its name) and of its
//                  directory after a rename (the directory, "." or "dir/")
//   Truncate       the cut-back of a failed append
//   Close          closing a file that was written (the temporary file of a
//                  safe write or copy, an appended file), after its sync
//   Rename, Remove, ChangeDir
//   ProgramPath    asking the system for the running program's path
//                  ("/proc/self/exe")
//   Exec           in a child process just before it runs a program (the
//                  program's path); a non-zero answer fails the exec
//   MakeDirectory  creating a directory (its path)
// Removing our own temporary files after a failure is not asked, so a test
// fault never leaves one behind.
enum class FileOp {
  Open,
  Create,
  Write,
  Rename,
  Remove,
  ChangeDir,
  ProgramPath,
  Read,
  Sync,
  Truncate,
  Exec,
  Close,
  MakeDirectory
};
using FaultHook = std::function<int(FileOp op, const std::string& path)>;
void SetFaultHook(FaultHook hook);  // empty hook clears it

// The hook's answer: 0 to go ahead (also when no hook is set), else the errno
// to fail with. For layers that run system operations of their own.
int AskFaultHook(FileOp op, const std::string& path);

}  // namespace tnvx
