// End-to-end tests of the built program: a copy of tnvx and its help file in
// a scratch installation directory (so TNVX.CFG is read and written there,
// never in the build tree), a scratch working directory, and the tmux
// session the copy runs in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace tnvx::testing {

std::string ReadFile(const std::filesystem::path& path);
// The lines of a text, without their ends (LF or CR LF).
std::vector<std::string> SplitLines(const std::string& bytes);
std::set<std::string> DirEntries(const std::filesystem::path& dir);

// A command prefix that runs a program as the unprivileged user 65534
// (setpriv: user and group id, no supplementary groups), for tests of what
// root's rights would hide; and a shell command run that way (its status).
std::vector<std::string> AsNobody();
int RunAsNobody(const std::string& command);
// The same within a test process: a root process gives up root for user
// and group 65534. True when the process runs without root now.
bool DropRootTo65534();

// Runs `body` in a forked child and gives its exit code (-1 when the fork
// failed or the child did not exit normally). The body returns 0 for success
// or the number of the first check that failed; `_exit` skips destructors, so
// it must let its writers go out of scope first. With `alarm_seconds`, an
// alarm ends a child that blocks.
int RunInChild(const std::function<int()>& body, unsigned alarm_seconds = 0);

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS", "VmSize"); -1 if absent.
int64_t StatusKiB(const char* field);
// Runs `body` in a child and gives the memory it added at its peak, in bytes
// (counted from what the child held before it), or -1 when the body failed
// (returned false) or the child could not tell.
int64_t PeakInChild(const std::function<bool()>& body);

class ProgramCopy {
 public:
  ProgramCopy();
  // Ends the session first, then removes both directories (giving back
  // write permission a test may have taken away).
  ~ProgramCopy();
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  const std::filesystem::path& work() const { return work_; }
  const std::filesystem::path& install() const { return install_; }
  const std::filesystem::path& program() const { return program_; }

  // The sample captured search files (samples/*.txt but README.txt).
  void CopySamples() const;
  void CopySample(std::string_view name) const;

  // Runs `prefix` (e.g. a privilege switch) followed by the program and its
  // `args` in the working directory and waits for the main menu.
  TmuxSession& Start(std::vector<std::string> prefix = {}, TmuxSession::Options options = {},
                     const std::vector<std::string>& args = {});
  TmuxSession& session() { return *session_; }
  const TmuxSession& session() const { return *session_; }

 private:
  std::filesystem::path work_;
  std::filesystem::path install_;
  std::filesystem::path program_;
  std::unique_ptr<TmuxSession> session_;
};

}  // namespace tnvx::testing
