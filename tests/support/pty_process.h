// A process on a pseudo-terminal of its own, for the terminal tests and the
// terminal benchmarks: what it writes is read from the master side, keys go
// in the same way, and the window size can be changed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tnvx::testing {

class PtyProcess {
 public:
  using Clock = std::chrono::steady_clock;

  // Runs `child` in a forked process whose standard input, output and error
  // are the terminal; its return value is the exit status. `env` entries
  // ("NAME=value") are set in the child first.
  PtyProcess(int rows, int cols, const std::vector<std::string>& env,
             const std::function<int()>& child) {
    Open(rows, cols);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      BecomeChild(env);
      std::_Exit(child());
    }
  }

  // Runs a program, in `dir` when it is not empty.
  PtyProcess(int rows, int cols, const std::vector<std::string>& env,
             const std::vector<std::string>& argv, const std::string& dir = {})
      : PtyProcess(rows, cols, env, [&argv, &dir]() {
          if (!dir.empty() && chdir(dir.c_str()) != 0) return 126;
          std::vector<char*> args;
          for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
          args.push_back(nullptr);
          execv(args[0], args.data());
          return 127;
        }) {}

  ~PtyProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  // Everything the process wrote so far, as read by the calls below.
  const std::string& output() const { return output_; }
  size_t size() const { return output_.size(); }

  void Write(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("cannot write to the terminal");
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Reads until `needle` appears in the output after position `from`;
  // false when `timeout` passed first or the process closed the terminal.
  bool ReadUntil(std::string_view needle, size_t from = 0,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + timeout;
    while (output_.find(needle, from) == std::string::npos)
      if (!ReadSome(deadline)) return false;
    return true;
  }

  // Reads until nothing arrived for `quiet`; returns the time of the last
  // byte (or of the call, when none came).
  Clock::time_point ReadUntilQuiet(std::chrono::milliseconds quiet) {
    auto last = Clock::now();
    while (ReadSome(Clock::now() + quiet)) last = Clock::now();
    return last;
  }

  // Bytes written to the process that it has not read yet.
  int Unread() const {
    int n = 0;
    return ioctl(slave_, FIONREAD, &n) == 0 ? n : -1;
  }

  void Resize(int rows, int cols) const {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);  // the kernel sends SIGWINCH
  }

  // The exit status (128 + n for a signal n), or -1 when the process did
  // not end within `timeout`; reads the terminal meanwhile.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        while (ReadSome(Clock::now() + std::chrono::milliseconds(50))) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() >= deadline) return -1;
      ReadSome(std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
    }
  }

  // The process's voluntary context switches: each time it went to sleep
  // and was woken.
  long VoluntarySwitches() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.starts_with("voluntary_ctxt_switches:")) return std::stol(line.substr(24));
    return -1;
  }

 private:
  void Open(int rows, int cols) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    const char* name = ptsname(master_);
    if (name == nullptr) throw std::runtime_error("no pseudo-terminal name");
    slave_ = open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("cannot open the pseudo-terminal");
    Resize(rows, cols);
  }

  void BecomeChild(const std::vector<std::string>& env) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, STDIN_FILENO);
    dup2(slave_, STDOUT_FILENO);
    dup2(slave_, STDERR_FILENO);
    if (slave_ > STDERR_FILENO) close(slave_);
    slave_ = -1;
    close(master_);
    for (const std::string& e : env) {
      const size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }

  // Reads what is there, waiting until `deadline` for the first byte.
  bool ReadSome(Clock::time_point deadline) {
    const auto now = Clock::now();
    const int wait_ms =
        deadline <= now ? 0
                        : static_cast<int>(
                              std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, wait_ms) <= 0 || (fd.revents & POLLIN) == 0) return false;
    char buffer[65536];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string output_;
};

}  // namespace tnvx::testing
