// The terminal side of a hostile environment: a terminal smaller than the
// screen, resized in the middle of an operation; terminal types without a
// cursor (dumb) and without colours (vt100); standard input that is no
// terminal. tnvx and tnutil either work or say why not on standard error
// and end with status 1, never leaving the terminal in full-screen mode.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/filter_sample.h"
#include "support/program_copy.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

fs::path TnutilBin() {
  return fs::path(TNVX_BIN).parent_path() / "tnutil";
}

// The session's tmux socket name: the server (the pane's parent) was
// started with "-L name".
std::string TmuxSocketName(const TmuxSession& s) {
  std::ifstream stat("/proc/" + std::to_string(s.PanePid()) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string state;
  int parent = 0;
  fields >> state >> parent;
  std::ifstream in("/proc/" + std::to_string(parent) + "/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-L") return args[i + 1];
  return {};
}

// Gives the session's window a new size, as a user dragging the terminal's
// edge does.
void Resize(const TmuxSession& s, int cols, int rows) {
  const std::string name = TmuxSocketName(s);
  ASSERT_FALSE(name.empty());
  const std::string command = "tmux -L '" + name + "' resize-window -x " + std::to_string(cols) +
                              " -y " + std::to_string(rows);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class TerminalE2eTest : public ::testing::Test {
 protected:
  TerminalE2eTest() { copy_.CopySamples(); }
  ProgramCopy copy_;
};

TEST_F(TerminalE2eTest, SmallerThanTheScreenWaitsAndAResizeMidOperationRepaints) {
  TmuxSession& s = copy_.Start();
  Resize(s, 60, 20);
  ASSERT_TRUE(s.WaitForText("needs a terminal of 80 x 25 (this one is 60")) << s.Dump();
  Resize(s, 80, 25);
  ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();

  // Into the filter's prompt, then too small and back while it waits there.
  s.SendKeys({"c"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to filter:")) << s.Dump();
  Resize(s, 70, 24);
  ASSERT_TRUE(s.WaitForText("needs a terminal of 80 x 25 (this one is 70")) << s.Dump();
  Resize(s, 80, 25);
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to filter:")) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();
  // The operation goes on as if nothing had happened.
  s.SendText("capture.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(14, 45, "Records saved to:")) << s.Dump();
  // A larger terminal shows the screen at its top-left.
  Resize(s, 100, 30);
  EXPECT_TRUE(s.WaitForTextAt(14, 45, "Records saved to:")) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(1, 1, "┌")) << s.Dump();
}

// What a start that cannot work leaves: the message, status 1, the normal
// screen with the shell prompt after it.
void ExpectRefused(TmuxSession& s, std::string_view message) {
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 1);
  EXPECT_TRUE(s.WaitForText(message)) << s.Dump();
  EXPECT_TRUE(s.WaitForText(TmuxSession::kShellPrompt)) << s.Dump();
  const PaneState state = s.State();
  EXPECT_FALSE(state.alternate_screen);
  EXPECT_TRUE(state.cursor_visible);
  EXPECT_FALSE(state.mouse);
}

TEST_F(TerminalE2eTest, StandardInputThatIsNoTerminalIsRefused) {
  for (const fs::path& program : {copy_.program(), TnutilBin()}) {
    SCOPED_TRACE(program.filename().string());
    TmuxSession::Options options;
    options.working_dir = copy_.work();
    // The shell only redirects; the program replaces it.
    TmuxSession s({"/bin/sh", "-c", "exec \"$0\" </dev/null", program.string()}, options);
    ExpectRefused(s, program.filename().string() + ": standard input is not a terminal");
  }
}

// A standard output that is no terminal (a file, or closed) would take the
// screen's bytes while keys are still read: refused with status 2. The
// command line without screens writes to a file as ever.
TEST_F(TerminalE2eTest, StandardOutputThatIsNoTerminalIsRefused) {
  struct Case {
    fs::path program;
    const char* redirect;
  };
  const Case cases[] = {
      {copy_.program(), ">out.txt"},
      {TnutilBin(), ">&-"},
      {TnutilBin(), ">out.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.filename().string() + " " + c.redirect);
    fs::remove(copy_.work() / "out.txt");
    TmuxSession::Options options;
    options.working_dir = copy_.work();
    TmuxSession s({"/bin/sh", "-c", std::string("exec \"$0\" ") + c.redirect, c.program.string()},
                  options);
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
    EXPECT_EQ(s.ExitStatus(), 2);
    EXPECT_TRUE(
        s.WaitForText(c.program.filename().string() + ": standard output is not a terminal"))
        << s.Dump();
    EXPECT_FALSE(s.State().alternate_screen);
    if (fs::exists(copy_.work() / "out.txt")) {
      EXPECT_EQ(fs::file_size(copy_.work() / "out.txt"), 0u);
    }
  }
  TmuxSession::Options options;
  options.working_dir = copy_.work();
  TmuxSession s(
      {"/bin/sh", "-c", "exec \"$0\" filter capture.txt >out.txt", copy_.program().string()},
      options);
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 0);
  EXPECT_TRUE(fs::exists(copy_.work() / "capture.PRO"));
}

TEST_F(TerminalE2eTest, ATerminalThatCannotPlaceItsCursorIsRefused) {
  for (const fs::path& program : {copy_.program(), TnutilBin()}) {
    SCOPED_TRACE(program.filename().string());
    TmuxSession::Options options;
    options.working_dir = copy_.work();
    options.env = {"TERM=dumb"};
    TmuxSession s({program.string()}, options);
    ExpectRefused(s, program.filename().string() + ": the terminal cannot place its cursor");
  }
}

TEST_F(TerminalE2eTest, AnUnknownTerminalTypeIsRefused) {
  TmuxSession::Options options;
  options.working_dir = copy_.work();
  options.env = {"TERM=no-such-terminal-type"};
  TmuxSession s({copy_.program().string()}, options);
  ExpectRefused(s, "tnvx: cannot use the terminal type no-such-terminal-type");
}

// vt100 has no colours: the monochrome set, the highlight bar in reverse video.
TEST_F(TerminalE2eTest, AVt100WithoutColoursWorksInMonochrome) {
  TmuxSession::Options options;
  options.env = {"TERM=vt100"};
  TmuxSession& s = copy_.Start({}, options);
  ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();
  const auto cells = s.CaptureCells();
  for (const auto& row : cells)
    for (const TermCell& cell : row) {
      EXPECT_LT(cell.fg, 8) << "a colour the terminal does not have";
      EXPECT_LT(cell.bg, 8);
    }
  FilterSampleCapture(s);
  s.SendKeys({"x"});
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 0);
}

}  // namespace
}  // namespace tnvx::testing
