// The real terminal backend on a pseudo-terminal: the events a program gets
// for the bytes a terminal sends, the modes it switches on and off, signals,
// and that a waiting program sleeps.
#include "console/curses_terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/keys.h"
#include "support/pty_process.h"

namespace tnvx::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kMouseOn = "\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l";
constexpr std::string_view kAlternateOn = "\x1b[?1049h";
constexpr std::string_view kAlternateOff = "\x1b[?1049l";

// A program that reports every event it gets, one line each in script
// notation, through a pipe; "m" switches mouse reporting, "q" ends it. As a
// job it runs in a process group of its own below a parent that waits for
// it, as under a shell (a stop signal reaches only such a process); its
// process id is then the first line reported.
class TerminalProgram {
 public:
  explicit TerminalProgram(bool as_job = false)
      : report_(MakePipe()), pty_(25, 80, {"TERM=xterm-256color", "LANG=C.UTF-8"}, [this, as_job] {
          return as_job ? RunAsJob() : Run();
        }) {
    close(report_[1]);
    if (as_job) pid_ = std::stoi(NextEvent().substr(4));
    EXPECT_TRUE(pty_.ReadUntil("ready")) << pty_.output();
  }
  pid_t pid() const { return pid_ > 0 ? pid_ : pty_.pid(); }
  ~TerminalProgram() { close(report_[0]); }

  PtyProcess& pty() { return pty_; }

  // The next event the program reported, "" when none came in time.
  std::string NextEvent(std::chrono::milliseconds timeout = 5s) {
    const auto deadline = PtyProcess::Clock::now() + timeout;
    for (;;) {
      if (const size_t nl = reports_.find('\n'); nl != std::string::npos) {
        std::string line = reports_.substr(0, nl);
        reports_.erase(0, nl + 1);
        return line;
      }
      pollfd fds[1] = {{report_[0], POLLIN, 0}};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - PtyProcess::Clock::now());
      if (left.count() <= 0) return {};
      // Keep the terminal drained while waiting.
      pty_.ReadUntilQuiet(0ms);
      if (poll(fds, 1, static_cast<int>(std::min<int64_t>(left.count(), 20))) > 0) {
        char buffer[256];
        const ssize_t n = read(report_[0], buffer, sizeof buffer);
        if (n <= 0) return {};
        reports_.append(buffer, static_cast<size_t>(n));
      }
    }
  }

  std::vector<std::string> Events(std::string_view bytes, size_t count) {
    pty_.Write(bytes);
    std::vector<std::string> events;
    for (size_t i = 0; i < count; ++i) events.push_back(NextEvent());
    return events;
  }

 private:
  static std::array<int, 2> MakePipe() {
    std::array<int, 2> fds{};
    if (pipe(fds.data()) != 0) throw std::runtime_error("pipe");
    return fds;
  }

  int RunAsJob() {
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGTTOU, SIG_IGN);
      setpgid(0, 0);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
      std::_Exit(Run());
    }
    const std::string line = "pid " + std::to_string(child) + "\n";
    if (write(report_[1], line.data(), line.size()) < 0) return 3;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int Run() {
    close(report_[0]);
    CursesTerminal term;
    Console con(term);
    con.PrintAt("ready", 1, 1, 11);
    con.Locate(1, 6);
    con.ShowCursor(true);
    for (;;) {
      const Event e = con.GetEvent();
      const std::string line = DescribeEvent(e) + "\n";
      if (write(report_[1], line.data(), line.size()) < 0) return 3;
      if (e == Event::Key("q")) break;
      if (e == Event::Key("m")) con.EnableMouse(!con.MousePresent());
    }
    return 0;
  }

  std::array<int, 2> report_;
  pid_t pid_ = 0;
  PtyProcess pty_;
  std::string reports_;
};

using Events = std::vector<std::string>;

// The state letter of /proc/PID/stat ('T' stopped), waiting up to a few
// seconds for `want`.
char WaitForState(pid_t pid, char want) {
  char state = 0;
  for (int i = 0; i < 500 && state != want; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
    if (state != want) std::this_thread::sleep_for(10ms);
  }
  return state;
}

TEST(CursesTerminal, KeysAsTheTerminalSendsThem) {
  TerminalProgram program;
  EXPECT_EQ(program.Events("\r", 1), Events{"{Enter}"});
  // Ctrl-J is not Enter: the terminal's CR-to-LF translation is off.
  EXPECT_EQ(program.Events("\n", 1), Events{"{char 10}"});
  EXPECT_EQ(program.Events("a\x7f\x1bOP\x1b[1;5D", 4), (Events{"a", "{BS}", "{F1}", "{CtrlLeft}"}));
  EXPECT_EQ(program.Events("\x1b", 1), Events{"{Esc}"});  // after the short delay
  EXPECT_EQ(program.Events("\x1b"
                           "c",
                           1),
            Events{"{AltC}"});
  EXPECT_EQ(program.Events("\xc3\xa9", 1), Events{"\x82"});
  // Ctrl-C, Ctrl-Z and Ctrl-S are keys, not signals or flow control.
  EXPECT_EQ(program.Events("\x03\x1a\x13", 3), (Events{"{char 3}", "{char 26}", "{char 19}"}));
  program.pty().Write("q");
  EXPECT_EQ(program.pty().Wait(), 0);
}

TEST(CursesTerminal, MouseReportingOnlyWhenAskedAndOffOnLeaving) {
  TerminalProgram program;
  EXPECT_EQ(program.pty().output().find(kMouseOn), std::string::npos);
  EXPECT_EQ(program.Events("m", 1), Events{"m"});
  ASSERT_TRUE(program.pty().ReadUntil(kMouseOn));
  EXPECT_EQ(program.Events("\x1b[<0;5;3M\x1b[<32;6;3M\x1b[<0;6;3m\x1b[<65;1;1M\x1b[<2;80;25M", 5),
            (Events{"{Press 3 5}", "{Drag 3 6}", "{Release 3 6}", "{WheelDown 1 1}",
                    "{RightPress 25 80}"}));
  const size_t before_leaving = program.pty().size();
  program.pty().Write("q");
  EXPECT_EQ(program.NextEvent(), "q");
  EXPECT_EQ(program.pty().Wait(), 0);
  const std::string tail = program.pty().output().substr(before_leaving);
  const size_t off = tail.find(kMouseOff);
  EXPECT_NE(off, std::string::npos);
  EXPECT_LT(off, tail.find(kAlternateOff));
}

TEST(CursesTerminal, ResizeIsAnEvent) {
  TerminalProgram program;
  program.pty().Resize(30, 100);
  EXPECT_EQ(program.NextEvent(), "{Resize 30 100}");
  // Too small: a notice, keys are dropped until the size is right again.
  program.pty().Resize(20, 70);
  EXPECT_EQ(program.NextEvent(), "{Resize 20 70}");
  ASSERT_TRUE(program.pty().ReadUntil("needs a terminal of 80 x 25"));
  program.pty().Write("x");
  // Once the program has read the key, and gone back to waiting.
  for (int i = 0; i < 500 && program.pty().Unread() != 0; ++i) std::this_thread::sleep_for(2ms);
  ASSERT_EQ(WaitForState(program.pid(), 'S'), 'S');
  program.pty().Resize(25, 80);
  EXPECT_EQ(program.NextEvent(), "{Resize 25 80}");
  EXPECT_EQ(program.Events("y", 1), Events{"y"});
}

TEST(CursesTerminal, ModesOnWhileRunningAndBackAfter) {
  TerminalProgram program;
  // The master side reports the terminal's modes.
  termios during{};
  ASSERT_EQ(program.Events("z", 1), Events{"z"});
  ASSERT_EQ(tcgetattr(program.pty().master(), &during), 0);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_NE(program.pty().output().find(kAlternateOn), std::string::npos);
  program.pty().Write("q");
  EXPECT_EQ(program.NextEvent(), "q");
  EXPECT_EQ(program.pty().Wait(), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(program.pty().master(), &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  EXPECT_NE(after.c_iflag & ICRNL, 0u);
  EXPECT_NE(program.pty().output().find(kAlternateOff), std::string::npos);
}

TEST(CursesTerminal, SignalsGiveTheTerminalBack) {
  {
    TerminalProgram program;
    program.Events("m", 1);
    ASSERT_TRUE(program.pty().ReadUntil(kMouseOn));
    const size_t from = program.pty().size();
    kill(program.pty().pid(), SIGTERM);
    EXPECT_EQ(program.pty().Wait(), 128 + SIGTERM);
    const std::string tail = program.pty().output().substr(from);
    EXPECT_NE(tail.find(kMouseOff), std::string::npos);
    EXPECT_NE(tail.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(tail.find(kAlternateOff), std::string::npos);
  }
  {
    // Stopped: the terminal is the shell's; continued: the program's again,
    // repainted.
    TerminalProgram program(true);
    program.Events("m", 1);
    ASSERT_TRUE(program.pty().ReadUntil(kMouseOn));
    const size_t from = program.pty().size();
    kill(program.pid(), SIGTSTP);
    ASSERT_TRUE(program.pty().ReadUntil(kAlternateOff, from));
    ASSERT_EQ(WaitForState(program.pid(), 'T'), 'T');
    EXPECT_NE(program.pty().output().find(kMouseOff, from), std::string::npos);
    termios stopped{};
    ASSERT_EQ(tcgetattr(program.pty().master(), &stopped), 0);
    EXPECT_NE(stopped.c_lflag & ECHO, 0u);
    const size_t stop_end = program.pty().size();
    kill(program.pid(), SIGCONT);
    EXPECT_EQ(program.NextEvent(), "{Resize 25 80}");
    EXPECT_TRUE(program.pty().ReadUntil("ready", stop_end));
    EXPECT_NE(program.pty().output().find(kAlternateOn, stop_end), std::string::npos);
    EXPECT_NE(program.pty().output().find(kMouseOn, stop_end), std::string::npos);
    EXPECT_EQ(program.Events("k", 1), Events{"k"});
  }
}

// A lone Esc reaches the program after the short delay that tells it from
// the start of a sequence (about 25 ms): within a tenth of a second, in the
// best of a few tries, so that a loaded machine cannot fail it by chance
// while a delay of half a second fails every try.
TEST(CursesTerminal, ALoneEscArrivesWithinATenthOfASecond) {
  TerminalProgram program;
  auto best = std::chrono::milliseconds::max();
  for (int attempt = 0; attempt < 20 && best >= 100ms; ++attempt) {
    const auto sent = PtyProcess::Clock::now();
    program.pty().Write("\x1b");
    ASSERT_EQ(program.NextEvent(), "{Esc}");
    best = std::min(best, std::chrono::duration_cast<std::chrono::milliseconds>(
                              PtyProcess::Clock::now() - sent));
  }
  EXPECT_LT(best, 100ms);
  EXPECT_EQ(program.Events("q", 1), Events{"q"});
}

// A program waiting for a key sleeps in the poll: nothing wakes it.
TEST(CursesTerminal, WaitingProgramDoesNotWakeUp) {
  TerminalProgram program;
  ASSERT_EQ(program.Events("w", 1), Events{"w"});
  const long before = program.pty().VoluntarySwitches();
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(300ms);  // the time being measured, not a wait for a state
  EXPECT_LE(program.pty().VoluntarySwitches() - before, 1);
  EXPECT_EQ(program.Events("q", 1), Events{"q"});
}

}  // namespace
}  // namespace tnvx::testing
