// The utilities program in a real terminal: the usage text, a whole journey
// through marks, copy, sort and display, the mouse, and tnutil started with
// F9 from tnvx and leaving back to its menu.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch_run.h"
#include "support/program_copy.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

// tnutil is built beside tnvx.
fs::path TnutilBin() {
  return fs::path(TNVX_BIN).parent_path() / "tnutil";
}

void Write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class TnutilE2eTest : public ::testing::Test {
 protected:
  TnutilE2eTest() : work_(MakeTempDir("tnutil-work")) {}
  ~TnutilE2eTest() override {
    session_.reset();
    std::error_code ignored;
    fs::remove_all(work_, ignored);
  }

  TmuxSession& Start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), TnutilBin().string());
    TmuxSession::Options options;
    options.working_dir = work_;
    session_ = std::make_unique<TmuxSession>(args, options);
    return *session_;
  }

  // The list is up: the location box names the folder.
  bool Listed(const fs::path& dir) const {
    return session_->WaitForTextAt(2, 23, dir.string() + "/*.*");
  }

  // Row of the highlight bar in the list: the entry rows whose colour is
  // the bar's (light cyan background).
  int BarRow() const {
    const auto cells = session_->CaptureCells();
    for (int r = 5; r <= 23; ++r)
      if (DosAttribute(cells[static_cast<size_t>(r - 1)][4]) == 113) return r;
    return 0;
  }

  fs::path work_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(TnutilE2eTest, QuestionMarkPrintsTheUsageWithoutTouchingTheScreen) {
  TmuxSession& s = Start({"?"});
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 0);
  const std::vector<std::string> expected = {
      "Valid command line options:",
      "  /H - High resolution.",
      "  /B - Force monochrome display.",
      "  /N - Sort by file name.",
      "  /E - Sort by file extension.",
      "  /S - Sort by file size.",
      "  /D - Sort by file date.",
      "",
      "Unlisted features:",
      "  Alt F - Create list file of marked file names.",
      "  Alt R - Run executable file.",
      "  Alt S - Shell to executable file.",
  };
  ASSERT_TRUE(s.WaitForText(TmuxSession::kShellPrompt)) << s.Dump();
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(s.Row(static_cast<int>(i) + 1), expected[i]) << s.Dump();
  EXPECT_EQ(s.Row(13), "e2e$") << s.Dump();
  const PaneState state = s.State();
  EXPECT_FALSE(state.alternate_screen);
  EXPECT_FALSE(state.mouse);
}

// --help and --version answer on standard output, as tnvx's do, also when
// nothing is a terminal; an unknown long option is a usage error, never a
// pattern to list. "--" ends the options.
TEST(TnutilCommandLineE2eTest, LongOptionsWithoutATerminal) {
  const std::string tnutil = TnutilBin().string();
  const ChildRun help = RunChild({tnutil, "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_TRUE(help.out.starts_with("Usage: tnutil ")) << help.out;
  EXPECT_NE(help.out.find("Valid command line options:\n"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(RunChild({tnutil, "/N", "*.txt", "--help"}).out, help.out);

  // The version is tnvx's, under tnutil's name.
  const ChildRun tnvx = RunChild({TNVX_BIN, "--version"});
  ASSERT_TRUE(tnvx.out.starts_with("tnvx ")) << tnvx.out;
  const ChildRun version = RunChild({tnutil, "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "tnutil" + tnvx.out.substr(4));

  const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
      {{"--hlep"}, "unknown option --hlep"},
      {{"/N", "--sort=name", "*.txt"}, "unknown option --sort"},
      {{"--version=2"}, "--version takes no value"},
      {{"--\x1b[2J"}, "unknown option --?[2J"},
  };
  for (const auto& [words, why] : refused) {
    std::vector<std::string> argv = {tnutil};
    argv.insert(argv.end(), words.begin(), words.end());
    const ChildRun bad = RunChild(argv);
    EXPECT_EQ(bad.status, 2) << why;
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "tnutil: " + why + "\nTry 'tnutil --help'.\n");
  }
}

// After "--" every word is the pattern, also one that looks like an option.
TEST_F(TnutilE2eTest, WordsAfterTheEndOfOptionsAreThePattern) {
  Write(work_ / "--notes.txt", "n");
  Write(work_ / "other.txt", "o");
  TmuxSession& s = Start({"--", "--*"});
  ASSERT_TRUE(s.WaitForTextAt(2, 23, work_.string() + "/--*")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(6, 3, "--notes.txt")) << s.Dump();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(s.Row(r).find("other.txt"), std::string::npos) << r;
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 0);
}

TEST_F(TnutilE2eTest, MarkCopySortViewAndLeave) {
  fs::create_directory(work_ / "backup");
  Write(work_ / "big.txt", std::string(3000, 'b') + "\r\n");
  Write(work_ / "small.txt", "the small file\r\nsecond line\r\n");
  Write(work_ / "zzz.doc", "not marked");
  TmuxSession& s = Start();
  ASSERT_TRUE(Listed(work_)) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(7, 3, "big.txt")) << s.Dump();

  // Mark big.txt and small.txt (entries 3 and 4).
  s.SendKeys({"Down", "Down", "Space", "Down", "Enter"});
  ASSERT_TRUE(s.WaitForTextAt(25, 1, "Combined File Size = 3,031 ")) << s.Dump();
  EXPECT_EQ(s.TextAt(7, 42, 1), "√") << s.Dump();
  EXPECT_EQ(s.TextAt(8, 42, 1), "√") << s.Dump();

  // Copy them to backup.
  s.SendKeys({"F2"});
  ASSERT_TRUE(s.WaitForTextAt(2, 3, "Copy to - ")) << s.Dump();
  s.SendText("backup");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(2, 3, "File Specification: ")) << s.Dump();
  ASSERT_TRUE(s.WaitFor([](const auto& screen) {
    return TmuxSession::TextAt(screen, 7, 42, 1) == " " &&
           TmuxSession::TextAt(screen, 8, 42, 1) == " ";
  })) << s.Dump();
  EXPECT_EQ(ReadFile(work_ / "backup" / "small.txt"), "the small file\r\nsecond line\r\n");
  EXPECT_EQ(fs::file_size(work_ / "backup" / "big.txt"), 3002u);
  EXPECT_FALSE(fs::exists(work_ / "backup" / "zzz.doc"));

  // By size: zzz.doc (10), small.txt (28), big.txt (3002).
  s.SendKeys({"F8"});
  ASSERT_TRUE(s.WaitForTextAt(7, 3, "zzz.doc")) << s.Dump();
  EXPECT_EQ(s.TextAt(8, 3, 9), "small.txt");
  EXPECT_EQ(s.TextAt(9, 3, 7), "big.txt");

  // View small.txt with F10; Esc puts the list back.
  s.SendKeys({"Home", "Down", "Down", "Down", "F10"});
  ASSERT_TRUE(s.WaitForTextAt(2, 2, "the small file")) << s.Dump();
  EXPECT_EQ(s.TextAt(3, 2, 11), "second line");
  EXPECT_EQ(s.TextAt(1, 3, 11), "[F3-Search]");
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextAt(2, 3, "File Specification: ")) << s.Dump();

  // Esc leaves; the terminal is as it was.
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 0);
  ASSERT_TRUE(s.WaitForText(TmuxSession::kShellPrompt)) << s.Dump();
  EXPECT_EQ(s.Row(1), "e2e$") << s.Dump();
  for (int r = 2; r <= 25; ++r) EXPECT_EQ(s.Row(r), "") << s.Dump();
  const PaneState state = s.State();
  EXPECT_FALSE(state.alternate_screen);
  EXPECT_FALSE(state.mouse);
  EXPECT_TRUE(state.cursor_visible);
}

TEST_F(TnutilE2eTest, MouseClickMovesTheHighlight) {
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) Write(work_ / n, n);
  TmuxSession& s = Start();
  ASSERT_TRUE(Listed(work_)) << s.Dump();
  ASSERT_TRUE(s.WaitFor([&](const auto&) { return BarRow() == 5; })) << s.Dump();
  EXPECT_TRUE(s.State().mouse);
  // A left press and release on c.txt (row 8), as the terminal reports them.
  s.SendText("\x1b[<0;10;8M\x1b[<0;10;8m");
  ASSERT_TRUE(s.WaitFor([&](const auto&) { return BarRow() == 8; })) << s.Dump();
  // A click on the help box's F2 line asks for the target ... with nothing marked.
  s.SendText("\x1b[<0;60;10M\x1b[<0;60;10m");
  ASSERT_TRUE(s.WaitForTextAt(25, 1, "No files marked!  Press any key to continue...")) << s.Dump();
  s.SendKeys({"space"});
  // The right button leaves as Esc does.
  s.SendText("\x1b[<2;10;8M\x1b[<2;10;8m");
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_FALSE(s.State().mouse);
}

TEST_F(TnutilE2eTest, HighRowsOnATallTerminal) {
  for (int i = 0; i < 60; ++i) Write(work_ / ("f" + std::to_string(100 + i) + ".txt"), "x");
  TmuxSession::Options options;
  options.working_dir = work_;
  options.rows = 52;
  session_ =
      std::make_unique<TmuxSession>(std::vector<std::string>{TnutilBin().string(), "/H"}, options);
  TmuxSession& s = *session_;
  ASSERT_TRUE(Listed(work_)) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(49, 1, "└")) << s.Dump();  // the list reaches row 49
  EXPECT_EQ(s.TextAt(48, 3, 8), "f142.txt");             // ".." and 43 files above it
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
}

// tnvx's F9 starts the tnutil beside it; Esc in tnutil comes back to the menu.
TEST(TnutilFromTnvxE2eTest, F9StartsTnutilAndEscReturnsToTheMenu) {
  ProgramCopy copy;
  fs::copy_file(TnutilBin(), copy.install() / "tnutil");
  Write(copy.work() / "ran.sh", "#!/bin/sh\necho ran > ran.txt\n");
  fs::permissions(copy.work() / "ran.sh", fs::perms::owner_all);
  TmuxSession& s = copy.Start();
  s.SendKeys({"F9"});
  ASSERT_TRUE(s.WaitForTextAt(2, 23, copy.work().string() + "/*.*")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(5, 52, "Tarnovelle DOS Utilities")) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();
  EXPECT_FALSE(s.State().mouse);

  // Alt-R ends tnutil and runs the program; tnvx comes back after it.
  s.SendKeys({"F9"});
  ASSERT_TRUE(s.WaitForTextAt(6, 3, "ran.sh")) << s.Dump();
  s.SendKeys({"Down", "M-r"});
  ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();
  EXPECT_EQ(ReadFile(copy.work() / "ran.txt"), "ran\n");
}

TEST_F(TnutilE2eTest, WholeFilesOnRequestAreViewedToTheirLastLine) {
  std::string lines;
  for (int k = 1; k <= 20000; ++k) lines += "line " + std::to_string(k) + "\r\n";
  Write(work_ / "lines.txt", lines);
  for (const char* option : {"/W", "--whole-files"}) {
    SCOPED_TRACE(option);
    TmuxSession& s = Start({option});
    ASSERT_TRUE(Listed(work_)) << s.Dump();
    ASSERT_TRUE(s.WaitForText("lines.txt")) << s.Dump();
    s.SendKeys({"End", "F10"});
    ASSERT_TRUE(s.WaitForTextAt(2, 2, "line 1 ")) << s.Dump();
    s.SendKeys({"End"});
    ASSERT_TRUE(s.WaitForTextAt(24, 2, "line 20000 ")) << s.Dump();
    s.SendKeys({"Escape", "Escape"});
    ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  }
}

}  // namespace
}  // namespace tnvx::testing
