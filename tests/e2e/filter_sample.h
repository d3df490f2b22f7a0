// The first steps of the record tools' journeys: C 1 on the sample capture, then back to
// the main menu with capture.PRO as the current record file.
#pragma once

#include <gtest/gtest.h>

#include "support/tmux_session.h"

namespace tnvx::testing {

inline void FilterSampleCapture(TmuxSession& s) {
  s.SendKeys({"c"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to filter:")) << s.Dump();
  s.SendText("capture.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(14, 45, "Records saved to:")) << s.Dump();
  s.SendKeys({"Escape"});
  // The main menu stands beside every operation: wait for the operation to go.
  ASSERT_TRUE(s.WaitForTextGone("Records saved to:")) << s.Dump();
}

}  // namespace tnvx::testing
