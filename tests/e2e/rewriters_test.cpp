// The record-file rewriters in a real terminal, as one journey from the
// menus: the sample capture filtered, the record file renumbered into a file
// of its own, page breaks every 2 records and reformatting of that file; each
// output compared with a file checked by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_copy.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExpected = fs::path(TNVX_SOURCE_DIR) / "tests" / "e2e" / "data" / "rewriters";

class RewritersE2eTest : public ::testing::Test {
 protected:
  RewritersE2eTest() { copy_.CopySample("capture.txt"); }

  // Waits until the cursor stands at (row, col): the screen asks for input there.
  bool WaitForCursor(int row, int col) {
    return copy_.session().WaitFor([&](const auto&) {
      const PaneState state = copy_.session().State();
      return state.cursor_row == row && state.cursor_col == col;
    });
  }
  // Esc from an operation: back at the main menu once its window is gone.
  bool Leave(std::string_view window_title) {
    TmuxSession& s = copy_.session();
    s.SendKeys({"Escape"});
    return s.WaitFor([&](const std::vector<std::string>& screen) {
      return TmuxSession::TextAt(screen, 5, 44, static_cast<int>(window_title.size())) !=
                 window_title &&
             TmuxSession::TextAt(screen, 16, 4, 24) == "C, S, K, R, F, V, D or X";
    });
  }

  ProgramCopy copy_;
};

TEST_F(RewritersE2eTest, FilterRenumberPageBreaksAndReformatFromTheMenus) {
  TmuxSession& s = copy_.Start();

  // C 1: the sample capture to capture.PRO.
  s.SendKeys({"c"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to filter:")) << s.Dump();
  ASSERT_TRUE(WaitForCursor(9, 45)) << s.Dump();
  s.SendText("capture.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(14, 45, "Records saved to:")) << s.Dump();
  ASSERT_TRUE(Leave(" Filter Captured Search Files ")) << s.Dump();

  // R: renumbered into a file named as typed.
  s.SendKeys({"r"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, " Renumber Record Files ")) << s.Dump();
  ASSERT_TRUE(WaitForCursor(9, 45)) << s.Dump();
  s.SendText("capture.PRO");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(11, 45, "Name for renumbered file:")) << s.Dump();
  ASSERT_TRUE(WaitForCursor(13, 45)) << s.Dump();
  s.SendText("numbered.pro");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(18, 45, "Renumbered file       NUMBERED.PRO")) << s.Dump();
  EXPECT_EQ(s.TextAt(19, 45, 33), "Record file unaltered CAPTURE.PRO") << s.Dump();
  EXPECT_EQ(s.TextAt(15, 72, 4), " 83 ") << s.Dump();
  EXPECT_EQ(s.TextAt(16, 72, 4), " 10 ") << s.Dump();
  ASSERT_TRUE(Leave(" Renumber Record Files ")) << s.Dump();

  // F 2: page breaks every 2 records; the field starts as ".PRO".
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Format Changes Sub-Menu ")) << s.Dump();
  s.SendKeys({"2"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, " Insert Page Breaks ")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(9, 45, ".PRO")) << s.Dump();
  ASSERT_TRUE(WaitForCursor(9, 45)) << s.Dump();
  s.SendText("numbered");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(11, 45, "Records per page:")) << s.Dump();
  ASSERT_TRUE(WaitForCursor(11, 64)) << s.Dump();
  s.SendKeys({"2", "Enter"});
  ASSERT_TRUE(s.WaitForTextAt(16, 45, "File with page breaks:")) << s.Dump();
  EXPECT_EQ(s.TextAt(17, 45, 13), "NUMBERED.BRK ") << s.Dump();
  EXPECT_EQ(s.TextAt(20, 45, 13), "NUMBERED.PRO ") << s.Dump();
  EXPECT_EQ(s.TextAt(14, 71, 4), " 10 ") << s.Dump();
  ASSERT_TRUE(Leave(" Insert Page Breaks ")) << s.Dump();

  // F 1: reformatted.
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Format Changes Sub-Menu ")) << s.Dump();
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, " Reformat TAGed Record Files ")) << s.Dump();
  ASSERT_TRUE(WaitForCursor(9, 45)) << s.Dump();
  s.SendText("numbered");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(14, 45, "Reformatted records saved to:")) << s.Dump();
  EXPECT_EQ(s.TextAt(15, 45, 13), "NUMBERED.FMT ") << s.Dump();
  EXPECT_EQ(s.TextAt(18, 45, 13), "NUMBERED.PRO ") << s.Dump();
  EXPECT_EQ(s.TextAt(11, 71, 4), " 83 ") << s.Dump();
  ASSERT_TRUE(Leave(" Reformat TAGed Record Files ")) << s.Dump();

  for (const char* name : {"numbered.pro", "numbered.BRK", "numbered.FMT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(copy_.work() / name), ReadFile(kExpected / name));
  }
  EXPECT_EQ(DirEntries(copy_.work()),
            (std::set<std::string>{"capture.PRO", "capture.txt", "numbered.BRK", "numbered.FMT",
                                   "numbered.pro"}));
}

}  // namespace
}  // namespace tnvx::testing
