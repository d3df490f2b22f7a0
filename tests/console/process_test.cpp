#include "console/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "console/files.h"
#include "console/virtual_terminal.h"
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
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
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

}  // namespace
}  // namespace tnvx
