// A fatal signal in the middle of a safe write: the program's own handlers
// (installed with the real terminal, here on a pseudo-terminal) must remove
// the temporary file, leaving the old file as it was and nothing else.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "console/curses_terminal.h"
#include "files/files.h"
#include "support/temp_dir.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename());
  return out;
}

// Reads (and drops) what the terminal shows for up to `ms` milliseconds.
void Drain(int master, int ms) {
  struct pollfd fd = {master, POLLIN, 0};
  char buf[4096];
  if (::poll(&fd, 1, ms) > 0 && (fd.revents & POLLIN)) [[maybe_unused]]
    ssize_t n = ::read(master, buf, sizeof buf);
}

// Drains the terminal until `ready` has a byte or the time is up.
bool DrainUntilReady(int master, int ready) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < give_up) {
    struct pollfd fds[2] = {{master, POLLIN, 0}, {ready, POLLIN, 0}};
    if (::poll(fds, 2, 100) < 0) return false;
    char buf[4096];
    if (fds[0].revents & POLLIN) [[maybe_unused]]
      ssize_t n = ::read(master, buf, sizeof buf);
    if (fds[1].revents & POLLIN) return ::read(ready, buf, 1) == 1;
  }
  return false;
}

TEST(FatalSignal, DuringSafeWriteLeavesNoTemporaryFile) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    const fs::path dir = testing::MakeTempDir("tnvx-signal");
    std::ofstream(dir / "out.pro", std::ios::binary) << "old records\r\n";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      ::setenv("TERM", "xterm", 1);
      if (::chdir(dir.c_str()) != 0) ::_exit(10);
      try {
        CursesTerminal terminal;
        SafeWriter writer;
        if (!writer.Open("out.pro")) ::_exit(11);
        // Past the write buffer, so the temporary file holds bytes.
        if (!writer.Write(std::string(200000, 'r'))) ::_exit(12);
        if (::write(ready[1], "r", 1) != 1) ::_exit(13);
        for (;;) ::pause();
      } catch (...) {
        ::_exit(14);
      }
    }
    ::close(ready[1]);
    ASSERT_TRUE(DrainUntilReady(master, ready[0]));
    // The old file, and the temporary file where it has a name.
    EXPECT_LE(Entries(dir).size(), 2u);
    ASSERT_EQ(::kill(pid, sig), 0);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) != pid) Drain(master, 10);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Entries(dir), std::set<std::string>{"out.pro"});
    std::ifstream in(dir / "out.pro", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old records\r\n");
    ::close(master);
    ::close(ready[0]);
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace tnvx
