// The file viewer in a real terminal: the record file of the sample capture
// searched, moved through by line and stepped by record; a read-only file
// viewed, and a file it may not read refused, by an unprivileged user.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_copy.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(TNVX_SOURCE_DIR) / "samples";

class ViewerE2eTest : public ::testing::Test {
 protected:
  ViewerE2eTest() {
    copy_.CopySamples();
    fs::copy_file(kSamples / "expected" / "capture.PRO", copy_.work() / "capture.PRO");
  }

  // V from the main menu, a name at the prompt, up to the viewing screen.
  void ViewFile(const std::string& name) {
    TmuxSession& s = copy_.session();
    s.SendKeys({"v"});
    ASSERT_TRUE(s.WaitForTextAt(5, 44, " File Viewer ")) << s.Dump();
    ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to view:")) << s.Dump();
    s.SendText(name);
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForTextAt(24, 1, "F1 Help  F3 Text Search  F4 Move to Line")) << s.Dump();
  }

  ProgramCopy copy_;
};

// Row r of the window (from 1), without trailing blanks.
std::string WindowRow(const TmuxSession& s, int r) {
  return s.Row(6 + r);
}

TEST_F(ViewerE2eTest, SearchMoveToLineAndRecordStepping) {
  TmuxSession& s = copy_.Start();
  ViewFile("capture.pro");
  std::vector<std::string> screen = s.Capture();
  EXPECT_EQ(TmuxSession::TextAt(screen, 5, 1, 37), "Bottom Line  16     File  CAPTURE.PRO")
      << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 9, 1, 11), "Record - 1 ") << TmuxSession::Dump(screen);
  EXPECT_EQ(TmuxSession::TextAt(screen, 25, 48, 4), "\u2191 \u2193 ") << TmuxSession::Dump(screen);

  // F3: "catalogue" is first found in line 10, in the window already.
  s.SendKeys({"F3"});
  ASSERT_TRUE(s.WaitForTextAt(13, 11, " Enter Search Text: ")) << s.Dump();
  s.SendText("catalogue");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextGone("Enter Search Text")) << s.Dump();
  ASSERT_TRUE(s.WaitFor([&](const auto&) { return DosAttribute(s.CellAt(16, 5)) == 112; }))
      << s.Dump();
  EXPECT_EQ(WindowRow(s, 10),
            "    catalogue, circulation and acquisitions onto one shared system.");
  EXPECT_EQ(DosAttribute(s.CellAt(16, 13)), 112);
  EXPECT_EQ(DosAttribute(s.CellAt(16, 14)), 11);
  // F3 and Enter again: the next occurrence, further down.
  s.SendKeys({"F3"});
  ASSERT_TRUE(s.WaitForTextAt(13, 11, " Enter Search Text: ")) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor([&](const auto&) { return DosAttribute(s.CellAt(16, 5)) != 112; }))
      << s.Dump();

  // F4 40: line 40 in the top row.
  s.SendKeys({"F4"});
  ASSERT_TRUE(s.WaitForTextAt(12, 25, "Choose line 1 to 83 ")) << s.Dump();
  s.SendText("40");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(5, 13, " 55 ")) << s.Dump();
  EXPECT_EQ(WindowRow(s, 3), "Record - 6");

  // F8 twice: record 6, then record 7, in the top row.
  s.SendKeys({"F8"});
  ASSERT_TRUE(s.WaitFor([&](const auto&) { return WindowRow(s, 1) == "Record - 6"; })) << s.Dump();
  s.SendKeys({"F8"});
  ASSERT_TRUE(s.WaitFor([&](const auto&) { return WindowRow(s, 1) == "Record - 7"; })) << s.Dump();

  // Esc: back to the main menu.
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();
}

TEST_F(ViewerE2eTest, TheCaptureWithLoneLineEndsAndItsLastPage) {
  TmuxSession& s = copy_.Start();
  ViewFile("session2.txt");
  s.SendKeys({"C-PageDown"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, "End of File")) << s.Dump();
  s.SendKeys({"F7"});
  ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();
}

// F9 runs the tnutil beside the program; Esc in it comes back to the prompt,
// which still holds the name typed before, and Enter views that file.
TEST_F(ViewerE2eTest, TheNameTypedBeforeF9IsStillInThePrompt) {
  fs::copy_file(fs::path(TNVX_BIN).parent_path() / "tnutil", copy_.install() / "tnutil");
  TmuxSession& s = copy_.Start();
  s.SendKeys({"v"});
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to view:")) << s.Dump();
  s.SendText("capture.pro");
  s.SendKeys({"F9"});
  ASSERT_TRUE(s.WaitForTextAt(5, 52, "Tarnovelle DOS Utilities")) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to view:")) << s.Dump();
  EXPECT_TRUE(s.WaitForTextAt(9, 45, "capture.pro ")) << s.Dump();
  s.SendKeys({"Enter"});
  EXPECT_TRUE(s.WaitForTextAt(9, 1, "Record - 1")) << s.Dump();
}

// Root may read anything, so the program runs as the unprivileged user: a
// read-only file is viewed, a file only its owner may read is refused with
// the error box, and the prompt comes again.
TEST_F(ViewerE2eTest, ReadOnlyAndUnreadableFilesAsAnUnprivilegedUser) {
  if (RunAsNobody("true") != 0) GTEST_SKIP() << "setpriv cannot switch to user 65534 here";
  const auto readable_dir = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
  fs::permissions(copy_.install(), readable_dir);
  fs::permissions(copy_.work(), readable_dir);
  const fs::path read_only = copy_.work() / "capture.PRO";
  const fs::path secret = copy_.work() / "secret.txt";
  fs::copy_file(kSamples / "capture.txt", secret);
  fs::permissions(read_only,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  if (RunAsNobody("test -x " + copy_.program().string()) != 0 ||
      RunAsNobody("test -r " + read_only.string()) != 0)
    GTEST_SKIP() << "user 65534 cannot reach " << copy_.program() << " or " << read_only;
  ASSERT_NE(RunAsNobody("test -w " + read_only.string()), 0) << "the file is writable";
  ASSERT_NE(RunAsNobody("test -r " + secret.string()), 0) << "the file is readable";

  TmuxSession& s = copy_.Start(AsNobody());
  ViewFile("capture.pro");
  EXPECT_TRUE(s.WaitForTextAt(9, 1, "Record - 1")) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();

  s.SendKeys({"v"});
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to view:")) << s.Dump();
  s.SendText("secret.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("Error 75 occurred")) << s.Dump();
  EXPECT_TRUE(s.WaitForText("Access denied")) << s.Dump();
  s.SendKeys({"space"});
  ASSERT_TRUE(s.WaitForTextGone("occurred")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to view:")) << s.Dump();
}

}  // namespace
}  // namespace tnvx::testing
