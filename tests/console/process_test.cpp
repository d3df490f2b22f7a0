#include "console/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "console/virtual_terminal.h"
#include "files/files.h"
#include "support/program_copy.h"
#include "support/temp_dir.h"

namespace tnvx {
namespace {

class RunProgramTest : public ::testing::Test {
 protected:
  RunProgramTest() : con(term) {}

  // A file in a fresh scratch directory with the given mode.
  std::string MakeFile(const std::string& name, const std::string& text, mode_t mode) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }

  void TearDown() override { std::filesystem::remove_all(dir_); }

  VirtualTerminal term;
  Console con;

 private:
  std::filesystem::path dir_ = tnvx::testing::MakeTempDir("tnvx-run");
};

TEST_F(RunProgramTest, RunsProgramsAndReportsThoseThatCannotRun) {
  const std::string plain = MakeFile("notes.txt", "echo hi\n", 0644);
  const std::string script = MakeFile("job", "#!/bin/sh\nexit 3\n", 0755);
  struct Case {
    std::vector<std::string> argv;
    int result;
    int exit_status;  // -1: the program did not run
  };
  const Case cases[] = {
      {{"/bin/true"}, 0, 0},
      {{"/bin/false"}, 0, 1},  // its own failure is not ours
      {{"true"}, 0, 0},        // looked up in PATH
      {{script}, 0, 3},
      {{"/bin/sh", "-c", "exit 7"}, 0, 7},
      // Arguments go to the program as they are, never through a shell line.
      {{"/bin/sh", "-c", "test \"$1\" = 'a b;c $HOME'", "sh", "a b;c $HOME"}, 0, 0},
      {{"/no/such/program"}, 53, -1},
      {{"no-such-program-anywhere"}, 53, -1},
      {{plain}, 53, -1},   // not executable
      {{"/tmp"}, 53, -1},  // not a regular file
      {{}, 82, -1},
  };
  for (const Case& c : cases) {
    const std::string what = c.argv.empty() ? "(empty)" : c.argv.back();
    term.events.clear();
    SetDosError(99);
    int status = -1;
    EXPECT_EQ(RunProgram(con, c.argv, {}, &status), c.result) << what;
    EXPECT_EQ(DosErrorNumber(), c.result) << what;
    EXPECT_EQ(status, c.exit_status) << what;
    const std::vector<std::string> around = {"suspend", "resume"};
    EXPECT_EQ(term.events, c.exit_status >= 0 ? around : std::vector<std::string>{}) << what;
  }
}

TEST_F(RunProgramTest, ProgramTheUserMayNotRunIsAccessDenied) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to drop privileges";
  const std::string owners_only = MakeFile("private", "#!/bin/sh\nexit 0\n", 0700);
  ::chmod(owners_only.substr(0, owners_only.rfind('/')).c_str(), 0755);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!testing::DropRootTo65534()) ::_exit(1);
    ::_exit(RunProgram(con, {owners_only}));
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 75);
}

TEST_F(RunProgramTest, ScreenIsRepaintedAfterTheChild) {
  const int before = con.repaint_generation;
  EXPECT_EQ(RunProgram(con, {"/bin/true"}), 0);
  EXPECT_GT(con.repaint_generation, before);
}

// Set by the parent's SIGTERM handler wherever it runs.
const char* g_marker = nullptr;
void MarkSignal(int) {
  const int fd = ::open(g_marker, O_WRONLY | O_CREAT, 0644);
  if (fd >= 0) ::close(fd);
}

// The parent's handlers would remove its temporary files and reset its
// terminal from inside the child; the child must start with every signal at
// its default action and none blocked.
TEST_F(RunProgramTest, ChildStartsWithDefaultSignalsAndNoneBlocked) {
  const std::string marker = MakeFile("marker", "", 0644);
  std::filesystem::remove(marker);
  g_marker = marker.c_str();
  struct sigaction mark {
  }, old_term{}, old_hup{};
  mark.sa_handler = MarkSignal;
  sigemptyset(&mark.sa_mask);
  ::sigaction(SIGTERM, &mark, &old_term);
  ::sigaction(SIGHUP, &mark, &old_hup);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ::sigprocmask(SIG_BLOCK, &usr1, &old_mask);

  // A SIGTERM in the child between fork and exec meets the default action.
  SetFaultHook([](FileOp op, const std::string&) {
    if (op == FileOp::Exec) ::raise(SIGTERM);
    return 0;
  });
  int status = -1;
  EXPECT_EQ(RunProgram(con, {"/bin/true"}, {}, &status), 0);
  SetFaultHook({});
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(marker));

  // The program itself starts with nothing blocked.
  const std::string blocked = MakeFile("blocked", "", 0644);
  // (cp copies its own status, and leaves its signals alone, unlike a shell.)
  EXPECT_EQ(RunProgram(con, {"cp", "/proc/self/status", blocked}, {}, &status), 0);
  EXPECT_EQ(status, 0);
  std::ifstream in(blocked);
  std::string line;
  while (std::getline(in, line) && line.rfind("SigBlk:", 0) != 0) {
  }
  EXPECT_EQ(line, "SigBlk:\t0000000000000000");

  // Here nothing changed.
  sigset_t now;
  ::sigprocmask(SIG_SETMASK, &old_mask, &now);
  EXPECT_TRUE(sigismember(&now, SIGUSR1));
  struct sigaction term_now {};
  ::sigaction(SIGTERM, &old_term, &term_now);
  ::sigaction(SIGHUP, &old_hup, nullptr);
  EXPECT_EQ(term_now.sa_handler, &MarkSignal);
}

// Only the fork holds our signals back: while the child runs, a signal for
// us (a hang-up, a termination) reaches our handler at once.
TEST_F(RunProgramTest, OurSignalsArriveWhileTheChildRuns) {
  const std::string marker = MakeFile("marker", "", 0644);
  std::filesystem::remove(marker);
  g_marker = marker.c_str();
  struct sigaction mark {
  }, old_usr1{};
  mark.sa_handler = MarkSignal;
  sigemptyset(&mark.sa_mask);
  ::sigaction(SIGUSR1, &mark, &old_usr1);
  // The child signals us, then waits up to 10 s for our handler's marker.
  int status = -1;
  EXPECT_EQ(RunProgram(con,
                       {"/bin/sh", "-c",
                        "kill -USR1 $PPID; i=0; while [ ! -e \"$0\" ] && [ $i -lt 100 ]; do "
                        "sleep 0.1; i=$((i+1)); done; test -e \"$0\"",
                        marker},
                       {}, &status),
            0);
  ::sigaction(SIGUSR1, &old_usr1, nullptr);
  EXPECT_EQ(status, 0);
}

// A failing exec is reported with its error number.
TEST_F(RunProgramTest, FailedExecIsReported) {
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Exec ? EACCES : 0; });
  EXPECT_EQ(RunProgram(con, {"/bin/true"}), 75);
  SetFaultHook({});
  EXPECT_EQ(DosErrorNumber(), 75);
}

}  // namespace
}  // namespace tnvx
