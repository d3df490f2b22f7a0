// A run cut short from outside: tnvx filtering a 200 MB capture, and tnutil
// copying a 200 MB file, killed (kill -9) or sent SIGTERM, SIGHUP or SIGINT
// while they write. Afterwards the old target is as it was, nothing
// half-written is left in the directory (under the target's name or any
// other), and after a catchable signal the terminal is given back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "support/program_copy.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int64_t kCaptureBytes = 200LL * 1024 * 1024;
const std::string kOldRecordFile = "\r\nRecord - 1 \r\n\r\nThe record file of last week\r\n";

// A capture of about `bytes` bytes: one search with many records.
void WriteCapture(const fs::path& path, int64_t bytes) {
  std::string block;
  for (int i = 1; i <= 200; ++i) {
    block += " " + std::to_string(i % 50 + 1) + "/L/" + std::to_string(i) + "\r\n";
    block += "TI- A title long enough to make the capture large quickly, record " +
             std::to_string(i) + "\r\n";
    block += "AU- Author, An; Other, Some; Third, The\r\n";
    block += "AB- An abstract of one line that is about as long as abstracts are.\r\n";
    block += "?\r\n";
  }
  std::ofstream out(path, std::ios::binary);
  for (int64_t written = 0; written < bytes; written += static_cast<int64_t>(block.size()))
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

// The program: the pane's wrapper shell runs it as its only child.
pid_t ProgramPid(const TmuxSession& s) {
  const int shell = s.PanePid();
  std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) +
                         "/children");
  pid_t pid = 0;
  children >> pid;
  return pid;
}

// Bytes the process has written so far (its write calls, whatever the file).
int64_t BytesWritten(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  int64_t value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return -1;
}

// Waits until the program has written `bytes` more than `from`; false when
// it ends or nothing comes.
::testing::AssertionResult WroteMore(const TmuxSession& s, pid_t pid, int64_t from, int64_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (BytesWritten(pid) - from < bytes) {
    if (std::chrono::steady_clock::now() > deadline)
      return ::testing::AssertionFailure() << "nothing was written";
    if (s.Exited()) return ::testing::AssertionFailure() << "the program ended\n" << s.Dump();
    std::this_thread::sleep_for(1ms);
  }
  return ::testing::AssertionSuccess();
}

void ExpectTerminalGivenBack(const TmuxSession& s) {
  EXPECT_TRUE(s.WaitForText(TmuxSession::kShellPrompt)) << s.Dump();
  const PaneState state = s.State();
  EXPECT_FALSE(state.alternate_screen);
  EXPECT_TRUE(state.cursor_visible);
  EXPECT_FALSE(state.keypad_cursor);
  EXPECT_FALSE(state.mouse);
}

class InterruptTest : public ::testing::TestWithParam<int> {
 protected:
  InterruptTest() {
    WriteCapture(copy_.work() / "capture.txt", kCaptureBytes);
    std::ofstream(copy_.work() / "capture.PRO", std::ios::binary) << kOldRecordFile;
  }
  ProgramCopy copy_;
};

TEST_P(InterruptTest, FilteringCutShortLeavesTheOldRecordFileAndNothingElse) {
  const int sig = GetParam();
  const std::set<std::string> before = DirEntries(copy_.work());
  TmuxSession& s = copy_.Start();
  const pid_t pid = ProgramPid(s);
  ASSERT_GT(pid, 0);
  s.SendKeys({"c"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to filter:")) << s.Dump();
  const int64_t at_prompt = BytesWritten(pid);
  s.SendText("capture.txt");
  s.SendKeys({"Enter"});

  // Cut it short once a good part of the record file is written.
  ASSERT_TRUE(WroteMore(s, pid, at_prompt, 20 * 1024 * 1024));
  ASSERT_FALSE(s.TextAt(14, 45, 17) == "Records saved to:") << "the filter ended first";
  ASSERT_EQ(::kill(pid, sig), 0);
  ASSERT_TRUE(s.WaitForExit(20s)) << s.Dump();

  EXPECT_EQ(ReadFile(copy_.work() / "capture.PRO"), kOldRecordFile);
  EXPECT_EQ(DirEntries(copy_.work()), before);
  if (sig != SIGKILL) ExpectTerminalGivenBack(s);
}

class UtilityInterruptTest : public ::testing::TestWithParam<int> {
 protected:
  UtilityInterruptTest() : work_(MakeTempDir("tnutil-interrupt")) {
    fs::create_directory(work_ / "dest");
    WriteCapture(work_ / "big.dat", kCaptureBytes);
    std::ofstream(work_ / "dest" / "big.dat", std::ios::binary) << kOldRecordFile;
  }
  ~UtilityInterruptTest() override {
    session_.reset();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }
  fs::path work_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_P(UtilityInterruptTest, CopyCutShortLeavesTheOldTargetAndNothingElse) {
  const int sig = GetParam();
  TmuxSession::Options options;
  options.working_dir = work_;
  session_ = std::make_unique<TmuxSession>(
      std::vector<std::string>{(fs::path(TNVX_BIN).parent_path() / "tnutil").string()}, options);
  TmuxSession& s = *session_;
  ASSERT_TRUE(s.WaitForTextAt(7, 3, "big.dat")) << s.Dump();
  const pid_t pid = ProgramPid(s);
  ASSERT_GT(pid, 0);
  s.SendKeys({"Down", "Down", "Space"});
  ASSERT_TRUE(s.WaitFor([](const auto& screen) {
    return TmuxSession::TextAt(screen, 7, 42, 1) != " ";
  })) << s.Dump();
  s.SendKeys({"F2"});
  ASSERT_TRUE(s.WaitForTextAt(2, 3, "Copy to - ")) << s.Dump();
  const int64_t at_prompt = BytesWritten(pid);
  s.SendText("dest");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(WroteMore(s, pid, at_prompt, 20 * 1024 * 1024));
  ASSERT_EQ(::kill(pid, sig), 0);
  ASSERT_TRUE(s.WaitForExit(20s)) << s.Dump();

  EXPECT_EQ(ReadFile(work_ / "dest" / "big.dat"), kOldRecordFile);
  EXPECT_EQ(DirEntries(work_ / "dest"), std::set<std::string>{"big.dat"});
  EXPECT_EQ(DirEntries(work_), (std::set<std::string>{"big.dat", "dest"}));
  if (sig != SIGKILL) ExpectTerminalGivenBack(s);
}

INSTANTIATE_TEST_SUITE_P(Signals, UtilityInterruptTest,
                         ::testing::Values(SIGKILL, SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         ::testing::Values(SIGKILL, SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace tnvx::testing
