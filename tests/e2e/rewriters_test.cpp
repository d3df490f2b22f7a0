// The record-file tools in a real terminal, as one journey from the menus: the
// sample capture filtered; its records selected by two nests of terms into a
// select file; that select file renumbered into a file of its own; page breaks
// every 2 records and reformatting of the renumbered file. Each output is
// compared byte for byte with a file checked by hand.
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

const fs::path kSamples = fs::path(TNVX_SOURCE_DIR) / "samples";
const fs::path kExpected = fs::path(TNVX_SOURCE_DIR) / "tests" / "e2e" / "data" / "rewriters";

// The hand-checked files:
// - auto.sel: records 1, 2, 7, 9 and 10 of the sample's record file, the only
//   ones holding a word that begins with "automat" and the word "library" or
//   "keyword" (record 1: "Automating", "library"; record 2: "automated",
//   "library"; record 7: "automation", "Library"; record 9: "AUTOMATION",
//   "library", "Keyword-in-context"; record 10: "AUTOMATION", "KEYWORD...").
//   Records 3, 4, 5 and 8 lack the first nest; record 6 ("automated") lacks the
//   second. Each record's lines run from its header line to the line before
//   the next header; record 1 starts with the file's two empty lines.
// - hits.pro: the select file with its headers renumbered 1 to 5, no trailing
//   blank.
// - hits.BRK: hits.pro with a form-feed line before records 3 and 5.
// - hits.FMT: hits.pro with every field joined into one line and blank runs
//   shortened.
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
  // Types a term (or nothing) into the field at the cursor, ends it with Enter
  // and waits for the cursor in the field that follows.
  bool Term(std::string_view text, int next_row, int next_col) {
    TmuxSession& s = copy_.session();
    if (!text.empty()) s.SendText(text);
    s.SendKeys({"Enter"});
    return WaitForCursor(next_row, next_col);
  }

  ProgramCopy copy_;
};

TEST_F(RewritersE2eTest, FilterSelectRenumberPageBreaksAndReformatFromTheMenus) {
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

  // K: the current record file is offered; its index is built and saved.
  s.SendKeys({"k"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, " Select Records by Key Words ")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(10, 45, "capture.PRO ")) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(7, 3, " Choose Selection Terms ")) << s.Dump();
  EXPECT_EQ(s.TextAt(17, 18, 11), "CAPTURE.PRO") << s.Dump();
  ASSERT_TRUE(WaitForCursor(11, 4)) << s.Dump();
  // Nest 1: automat*, then an empty term ends the nest; nest 2: library,
  // keyword, then an empty term; nest 3 left empty.
  ASSERT_TRUE(Term("automat*", 13, 4)) << s.Dump();
  ASSERT_TRUE(Term("", 11, 32)) << s.Dump();
  ASSERT_TRUE(Term("library", 13, 32)) << s.Dump();
  ASSERT_TRUE(Term("keyword", 15, 32)) << s.Dump();
  ASSERT_TRUE(Term("", 11, 58)) << s.Dump();
  ASSERT_TRUE(Term("", 17, 58)) << s.Dump();
  s.SendText("auto.sel");
  s.SendKeys({"Enter"});
  // Done: the first screen again, cleared.
  ASSERT_TRUE(s.WaitForTextAt(10, 45, ".PRO ")) << s.Dump();
  ASSERT_TRUE(Leave(" Select Records by Key Words ")) << s.Dump();

  // R: the select file renumbered into a file named as typed.
  s.SendKeys({"r"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, " Renumber Record Files ")) << s.Dump();
  ASSERT_TRUE(WaitForCursor(9, 45)) << s.Dump();
  s.SendText("auto.sel");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(11, 45, "Name for renumbered file:")) << s.Dump();
  ASSERT_TRUE(WaitForCursor(13, 45)) << s.Dump();
  s.SendText("hits.pro");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(18, 45, "Renumbered file       HITS.PRO")) << s.Dump();
  EXPECT_EQ(s.TextAt(19, 45, 30), "Record file unaltered AUTO.SEL") << s.Dump();
  EXPECT_EQ(s.TextAt(15, 72, 4), " 47 ") << s.Dump();
  EXPECT_EQ(s.TextAt(16, 72, 3), " 5 ") << s.Dump();
  ASSERT_TRUE(Leave(" Renumber Record Files ")) << s.Dump();

  // F 2: page breaks every 2 records; the field starts as ".PRO".
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Format Changes Sub-Menu ")) << s.Dump();
  s.SendKeys({"2"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, " Insert Page Breaks ")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(9, 45, ".PRO")) << s.Dump();
  ASSERT_TRUE(WaitForCursor(9, 45)) << s.Dump();
  s.SendText("hits");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(11, 45, "Records per page:")) << s.Dump();
  ASSERT_TRUE(WaitForCursor(11, 64)) << s.Dump();
  s.SendKeys({"2", "Enter"});
  ASSERT_TRUE(s.WaitForTextAt(16, 45, "File with page breaks:")) << s.Dump();
  EXPECT_EQ(s.TextAt(17, 45, 9), "HITS.BRK ") << s.Dump();
  EXPECT_EQ(s.TextAt(20, 45, 9), "HITS.PRO ") << s.Dump();
  EXPECT_EQ(s.TextAt(13, 71, 4), " 47 ") << s.Dump();
  EXPECT_EQ(s.TextAt(14, 71, 3), " 5 ") << s.Dump();
  ASSERT_TRUE(Leave(" Insert Page Breaks ")) << s.Dump();

  // F 1: the renumbered file reformatted.
  s.SendKeys({"f"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Format Changes Sub-Menu ")) << s.Dump();
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, " Reformat TAGed Record Files ")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(9, 45, ".PRO")) << s.Dump();
  ASSERT_TRUE(WaitForCursor(9, 45)) << s.Dump();
  s.SendText("hits");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(14, 45, "Reformatted records saved to:")) << s.Dump();
  EXPECT_EQ(s.TextAt(15, 45, 9), "HITS.FMT ") << s.Dump();
  EXPECT_EQ(s.TextAt(18, 45, 9), "HITS.PRO ") << s.Dump();
  EXPECT_EQ(s.TextAt(11, 71, 4), " 47 ") << s.Dump();
  EXPECT_EQ(s.TextAt(12, 71, 3), " 5 ") << s.Dump();
  ASSERT_TRUE(Leave(" Reformat TAGed Record Files ")) << s.Dump();

  {
    SCOPED_TRACE("capture.PRO");
    EXPECT_EQ(ReadFile(copy_.work() / "capture.PRO"),
              ReadFile(kSamples / "expected" / "capture.PRO"));
  }
  for (const char* name : {"auto.sel", "hits.pro", "hits.BRK", "hits.FMT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFile(copy_.work() / name), ReadFile(kExpected / name));
  }
  EXPECT_EQ(DirEntries(copy_.work()),
            (std::set<std::string>{"auto.sel", "capture.PRO", "capture.ndx", "capture.txt",
                                   "hits.BRK", "hits.FMT", "hits.pro"}));
}

}  // namespace
}  // namespace tnvx::testing
