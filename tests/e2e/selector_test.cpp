// The keyword selector in a real terminal: the sample capture filtered, then its records
// selected by two nests into a select file that is compared with a fixture checked by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/filter_sample.h"
#include "support/program_copy.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

// Records 1 and 7 of the sample's record file: the only ones that hold a word beginning
// with "automat" and the word "online" or a word beginning with "catalogue" (record 1:
// "Automating", "catalogue,"; record 7: "automation", "online catalogue").
const std::string kExpectedSelection =
    "\r\n"
    "\r\n"
    "Record - 1 \r\n"
    "\r\n"
    "TI- Automating the small public library: a planning guide\r\n"
    "AU- Marlow, Edith; Quent, Harold\r\n"
    "SO- Regional Library Review, vol. 14, no. 2 (1988), pp. 33-51\r\n"
    "LA- English\r\n"
    "AB- Describes the steps a small public library took to move its card\r\n"
    "    catalogue, circulation and acquisitions onto one shared system.\r\n"
    "DE- library automation; public libraries; planning\r\n"
    "\r\n"
    "Record - 7 \r\n"
    "\r\n"
    "TI- Library automation and the reference desk\r\n"
    "AU- Hale, Winifred\r\n"
    "SO- Reference Services Today, vol. 5, no. 4 (1992), pp. 210-229\r\n"
    "LA- English\r\n"
    "DT- Journal article\r\n"
    "AB- Reports a two-year study of how an online catalogue changed the\r\n"
    "    questions asked at the reference desk of a mid-sized library.  The\r\n"
    "    number of directional questions fell by a third, while questions\r\n"
    "\r\n"
    "\r\n"
    "\r\n";

TEST(SelectorE2eTest, SelectsByTwoNestsIntoASelectFile) {
  ProgramCopy copy;
  copy.CopySamples();
  TmuxSession& s = copy.Start();
  ASSERT_NO_FATAL_FAILURE(FilterSampleCapture(s));

  s.SendKeys({"k"});
  ASSERT_TRUE(s.WaitForTextAt(5, 44, " Select Records by Key Words ")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(10, 45, "capture.PRO ")) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(7, 3, " Choose Selection Terms ")) << s.Dump();
  // The index was saved at once.
  EXPECT_TRUE(fs::exists(copy.work() / "capture.ndx"));
  EXPECT_EQ(s.TextAt(17, 18, 11), "CAPTURE.PRO") << s.Dump();

  // Nest 1: automat*; nest 2: online, catalogue*; nest 3 empty.
  s.SendText("automat*");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor([&](const auto&) {
    const PaneState state = s.State();
    return state.cursor_row == 13 && state.cursor_col == 4;
  })) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor([&](const auto&) { return s.State().cursor_col == 32; })) << s.Dump();
  s.SendText("online");
  s.SendKeys({"Enter"});
  s.SendText("catalogue*");
  s.SendKeys({"Enter", "Enter"});
  ASSERT_TRUE(s.WaitFor([&](const auto&) { return s.State().cursor_col == 58; })) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor([&](const auto&) {
    const PaneState state = s.State();
    return state.cursor_row == 17 && state.cursor_col == 58;
  })) << s.Dump();
  // The record file's own name is refused by emptying the field.
  s.SendText("CAPTURE.pro");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(17, 58, "            ")) << s.Dump();
  s.SendText("auto.sel");
  s.SendKeys({"Enter"});
  // Done: the first screen again, cleared.
  ASSERT_TRUE(s.WaitForTextAt(10, 45, ".PRO ")) << s.Dump();
  EXPECT_EQ(ReadFile(copy.work() / "auto.sel"), kExpectedSelection);
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextGone("Selection File:")) << s.Dump();
}

}  // namespace
}  // namespace tnvx::testing
