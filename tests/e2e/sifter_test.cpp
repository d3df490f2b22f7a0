// The sifter in a real terminal: the sample capture filtered, its record file sifted, two
// records kept with K and Alt-K, the index saved with F10 and loaded again with Shft-F10.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/filter_sample.h"
#include "support/program_copy.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(TNVX_SOURCE_DIR) / "samples";

class SifterE2eTest : public ::testing::Test {
 protected:
  SifterE2eTest() { copy_.CopySamples(); }

  ProgramCopy copy_;
};

TEST_F(SifterE2eTest, KeepsTwoRecordsSavesTheIndexAndLoadsItAgain) {
  TmuxSession& s = copy_.Start();
  ASSERT_NO_FATAL_FAILURE(FilterSampleCapture(s));
  s.SendKeys({"s"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, " Sift Filtered Record Files ")) << s.Dump();
  // The filter's record file is offered.
  ASSERT_TRUE(s.WaitForTextAt(10, 45, "capture.PRO ")) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(5, 58, "Record No. 1 of 10 ")) << s.Dump();
  EXPECT_EQ(s.TextAt(5, 12, 17), "File  CAPTURE.PRO") << s.Dump();
  EXPECT_EQ(s.TextAt(10, 1, 11), "Record - 1 ") << s.Dump();
  EXPECT_EQ(s.TextAt(12, 1, 25), "TI- Automating the small ") << s.Dump();

  // K asks for the keep file; the next record follows.
  s.SendKeys({"k"});
  ASSERT_TRUE(s.WaitForTextAt(25, 1, "Drive\\path\\file:  ")) << s.Dump();
  s.SendText("keep.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(5, 58, "Record No. 2 of 10 ")) << s.Dump();
  EXPECT_EQ(s.TextAt(5, 34, 8), "Kept  1 ") << s.Dump();
  EXPECT_EQ(s.TextAt(6, 34, 18), "Keep File KEEP.TXT") << s.Dump();
  // Alt-K keeps to the same file.
  s.SendKeys({"M-k"});
  ASSERT_TRUE(s.WaitForTextAt(5, 58, "Record No. 3 of 10 ")) << s.Dump();
  EXPECT_EQ(s.TextAt(5, 34, 8), "Kept  2 ") << s.Dump();
  // Paging keys, then F10 on record 3.
  s.SendKeys({"l"});
  ASSERT_TRUE(s.WaitForTextAt(5, 45, "LAST RECORD")) << s.Dump();
  s.SendKeys({"p", "p", "p", "p", "p", "p", "p"});
  ASSERT_TRUE(s.WaitForTextAt(5, 58, "Record No. 3 of 10 ")) << s.Dump();
  s.SendKeys({"F10"});
  ASSERT_TRUE(s.WaitFor([&](const auto&) { return fs::exists(copy_.work() / "capture.ndx"); }));
  ASSERT_TRUE(s.WaitForTextAt(5, 58, "Record No. 3 of 10 ")) << s.Dump();

  // Leave, come back, load the saved index: the same record again.
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextAt(10, 45, ".PRO ")) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextGone("File to Sift:")) << s.Dump();
  s.SendKeys({"s"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, " Sift Filtered Record Files ")) << s.Dump();
  s.SendKeys({"S-F10"});
  ASSERT_TRUE(s.WaitForTextAt(12, 46, " Load Saved Index ")) << s.Dump();
  s.SendText("capture");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(10, 45, "CAPTURE.PRO ")) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(5, 58, "Record No. 3 of 10 ")) << s.Dump();
  EXPECT_EQ(s.TextAt(8, 1, 11), "Record - 3 ") << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextAt(10, 45, ".PRO ")) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextGone("File to Sift:")) << s.Dump();

  // The keep file holds exactly records 1 and 2: everything before record 3's header.
  const std::string all = ReadFile(kSamples / "expected" / "capture.PRO");
  EXPECT_EQ(ReadFile(copy_.work() / "keep.txt"), all.substr(0, all.find("Record - 3 ")));
}

TEST_F(SifterE2eTest, WholeFilesOnRequestReachTheLastRecordPastTheLineLimit) {
  // 9000 records of three lines: 27 001 lines, far past line 16383.
  std::string file = "\r\n";
  for (int r = 1; r <= 9000; ++r) file += "Record - " + std::to_string(r) + " \r\n\r\nx\r\n";
  std::ofstream(copy_.work() / "big.PRO", std::ios::binary) << file;
  for (const char* option : {"--whole-files", "/w"}) {
    SCOPED_TRACE(option);
    TmuxSession& s = copy_.Start({}, {}, {option});
    s.SendKeys({"s"});
    ASSERT_TRUE(s.WaitForTextAt(5, 44, " Sift Filtered Record Files ")) << s.Dump();
    s.SendKeys({"M-c"});
    s.SendText("big.PRO");
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForTextAt(5, 58, "Record No. 1 of 9000")) << s.Dump();
    s.SendKeys({"l"});
    ASSERT_TRUE(s.WaitForTextAt(5, 58, "Record No. 9000 of 9000")) << s.Dump();
    EXPECT_EQ(s.TextAt(8, 1, 14), "Record - 9000 ") << s.Dump();
  }
}

}  // namespace
}  // namespace tnvx::testing
