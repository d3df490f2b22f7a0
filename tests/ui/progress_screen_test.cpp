// Progress numbers go by the terminal's clock: the test terminal's moves only
// with its script, so what is shown when is exact here.
#include <gtest/gtest.h>

#include "support/screen_fixture.h"
#include "ui/progress.h"

namespace tnvx {
namespace {

class ProgressScreen : public testing::ScreenTest {
 protected:
  void Ticks(ProgressNumbers& progress, int n) {
    for (int i = 0; i < n; ++i) progress.Tick();
  }
  // Lets `ms` pass on the terminal's clock.
  void Pass(int ms) {
    term.Keys("{Pause " + std::to_string(ms) + "}");
    con.WaitingKey();
  }
};

TEST_F(ProgressScreen, ShownByTheTerminalsClockAndExactAtTheEnd) {
  ProgressNumbers progress(con);
  const int lines = progress.Add(11, 71, 79);
  const int records = progress.Add(12, 71, 79, false);
  const int presents = term.presents;

  // However many lines, nothing is shown before the interval has passed.
  progress.Set(lines, 5);
  Ticks(progress, 10 * ProgressNumbers::kTicksPerClockRead);
  EXPECT_TRUE(HasText(11, 71, "         "));
  EXPECT_EQ(term.presents, presents);

  // Once it has, at the next clock reading.
  Pass(ProgressNumbers::kShowIntervalMs);
  progress.Set(lines, 1234567);
  Ticks(progress, ProgressNumbers::kTicksPerClockRead - 1);
  EXPECT_TRUE(HasText(11, 71, "         "));
  progress.Tick();
  EXPECT_TRUE(HasText(11, 71, " 1234567 ")) << Dump();
  EXPECT_TRUE(HasText(12, 71, "         "));  // 0 is not shown for this one
  EXPECT_EQ(term.presents, presents + 1);

  // Too soon again: the new values wait for Finish, which writes them exactly.
  Pass(ProgressNumbers::kShowIntervalMs - 1);
  progress.Set(lines, 7);
  progress.Set(records, 3);
  Ticks(progress, ProgressNumbers::kTicksPerClockRead);
  EXPECT_TRUE(HasText(11, 71, " 1234567 "));
  progress.Finish();
  EXPECT_TRUE(HasText(11, 71, " 7 ")) << Dump();
  EXPECT_TRUE(HasText(12, 71, " 3 "));
  EXPECT_EQ(AttrAt(11, 72), kText);
}

}  // namespace
}  // namespace tnvx
