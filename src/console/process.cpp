#include "console/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "files/fd.h"
#include "files/files.h"

namespace tnvx {
namespace {

// Exit status of a child whose exec failed (the error goes through a pipe).
constexpr int kExecFailedStatus = 127;
// A child ended by signal n reports kSignalStatusBase + n, as shells do.
constexpr int kSignalStatusBase = 128;

int ExecErrorNumber(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENOEXEC:
      return kErrorFileNotFound;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    default:
      return ErrnoToDosError(err);
  }
}

// While the child runs, Ctrl-C and Ctrl-\ belong to it, not to us.
class IgnoreInterrupts {
 public:
  IgnoreInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &old_int_);
    ::sigaction(SIGQUIT, &ignore, &old_quit_);
  }
  ~IgnoreInterrupts() {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  IgnoreInterrupts(const IgnoreInterrupts&) = delete;
  IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

// Blocks every signal for its lifetime, so none arrives between fork and
// the child's reset of its handlers.
class BlockAllSignals {
 public:
  BlockAllSignals() {
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &old_);
  }
  ~BlockAllSignals() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  BlockAllSignals(const BlockAllSignals&) = delete;
  BlockAllSignals& operator=(const BlockAllSignals&) = delete;

 private:
  sigset_t old_{};
};

// In the child, before exec: every signal back to its default action and
// none blocked, as a program expects to start. Signals sent meanwhile were
// held by the mask and now meet the default action.
void ResetSignalsForChild() {
  struct sigaction deflt {};
  deflt.sa_handler = SIG_DFL;
  sigemptyset(&deflt.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    ::sigaction(sig, &deflt, nullptr);  // numbers that are no signal just fail
  }
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Runs the checked program; 0 or the error number.
int Spawn(Console& con, const std::string& path, const std::vector<std::string>& argv,
          std::string_view notice, int* exit_status) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it unwritten.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return ErrnoToDosError(errno);
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);

  std::fflush(nullptr);
  con.Suspend();
  if (!notice.empty() && ::isatty(STDOUT_FILENO)) WriteFully(STDOUT_FILENO, notice);

  int result = kErrorNone;
  {
    IgnoreInterrupts ignore;
    pid_t pid;
    {
      // No signal may reach the child while it still has our handlers: they
      // would remove our temporary files and reset our terminal from there.
      // Here they are held only over the fork.
      BlockAllSignals blocked;
      pid = ::fork();
      if (pid == 0) {
        ResetSignalsForChild();
        int err = AskFaultHook(FileOp::Exec, path);
        if (err == 0) {
          ::execv(path.c_str(), args.data());
          err = errno;
        }
        [[maybe_unused]] const ssize_t n = ::write(write_end.get(), &err, sizeof err);
        ::_exit(kExecFailedStatus);
      }
    }
    if (pid < 0) {
      result = ErrnoToDosError(errno);
    } else {
      write_end.Reset();
      int err = 0;
      ssize_t n;
      do n = ::read(read_end.get(), &err, sizeof err);
      while (n < 0 && errno == EINTR);
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      if (n == static_cast<ssize_t>(sizeof err)) {
        result = ExecErrorNumber(err);
      } else if (exit_status != nullptr) {
        *exit_status =
            WIFEXITED(status) ? WEXITSTATUS(status) : kSignalStatusBase + WTERMSIG(status);
      }
    }
  }
  con.Resume();
  return result;
}

}  // namespace

int RunProgram(Console& con, const std::vector<std::string>& argv, std::string_view notice,
               int* exit_status) {
  int result = kErrorInvalidParameter;
  if (!argv.empty()) {
    const std::string path = FindProgram(argv[0]);
    result = ProgramFileError(path);
    if (result == 0) result = Spawn(con, path, argv, notice, exit_status);
  }
  SetDosError(result);
  return result;
}

}  // namespace tnvx
