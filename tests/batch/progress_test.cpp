#include "batch/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tnvx::batch {
namespace {

using std::chrono::milliseconds;
using Clock = ProgressBar::Clock;

TEST(ProgressBarTest, BytesInTheirUnits) {
  EXPECT_EQ(ProgressBar::Bytes(0), "0 B");
  EXPECT_EQ(ProgressBar::Bytes(1023), "1023 B");
  EXPECT_EQ(ProgressBar::Bytes(1024), "1.0 KiB");
  EXPECT_EQ(ProgressBar::Bytes(1536 * 1024), "1.5 MiB");
  EXPECT_EQ(ProgressBar::Bytes(3.25 * 1024 * 1024 * 1024), "3.2 GiB");
  // Counted in 1024s, so named in them: a million bytes is not 1.0 MB.
  EXPECT_EQ(ProgressBar::Bytes(1000 * 1000), "976.6 KiB");
}

TEST(ProgressBarTest, LineShowsTheShareTheBytesAndTheRate) {
  const std::string line =
      ProgressBar::Line("capture.txt", 512 * 1024, 1024 * 1024, std::chrono::seconds(2), 80);
  EXPECT_EQ(line, "capture.txt [##########..........]  50%  512.0 KiB of 1.0 MiB  256.0 KiB/s");
  // Without a total (standard input): the bytes and the rate only.
  EXPECT_EQ(ProgressBar::Line("standard input", 2048, -1, std::chrono::seconds(1), 80),
            "standard input 2.0 KiB  2.0 KiB/s");
  // More read than the file held at the start: never past 100%.
  EXPECT_NE(ProgressBar::Line("x", 300, 100, std::chrono::seconds(1), 80).find("100%"),
            std::string::npos);
}

TEST(ProgressBarTest, NarrowTerminalsCutTheLabelFirst) {
  const std::string name = "a/very/long/directory/name/with/a/capture.txt";
  for (const int width : {20, 40, 60, 80, 200}) {
    const std::string line = ProgressBar::Line(name, 10, 100, std::chrono::seconds(1), width);
    EXPECT_LE(static_cast<int>(line.size()), width - 1) << width;
    if (width >= 80) {
      EXPECT_NE(line.find("10%"), std::string::npos) << line;
      EXPECT_NE(line.find("capture.txt"), std::string::npos) << line;
    }
  }
  // A control character of a name never reaches the terminal.
  EXPECT_EQ(ProgressBar::Line("a\x1b[2Jb", 0, -1, {}, 80).find('\x1b'), std::string::npos);
}

class ProgressBarTimingTest : public ::testing::Test {
 protected:
  ProgressBar Bar(int64_t total) {
    return ProgressBar(
        "in", total, [this](std::string_view s) { written.emplace_back(s); }, 80,
        [this] { return now; });
  }
  // Calls Update often enough that the bar looks at the clock.
  void Updates(ProgressBar& bar, int64_t done) {
    for (int i = 0; i < 64; ++i) bar.Update(done);
  }

  Clock::time_point now{};
  std::vector<std::string> written;
};

TEST_F(ProgressBarTimingTest, ShortRunsShowNothing) {
  {
    ProgressBar bar = Bar(1000);
    now += milliseconds(150);
    Updates(bar, 900);
    bar.Finish();
  }
  EXPECT_TRUE(written.empty());
}

TEST_F(ProgressBarTimingTest, LongRunsRedrawAtAPaceAndClearTheLineAtTheEnd) {
  {
    ProgressBar bar = Bar(1000);
    now += milliseconds(250);
    Updates(bar, 100);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].substr(0, 4), "\rin ");
    EXPECT_NE(written[0].find(" 10%"), std::string::npos);
    now += milliseconds(50);
    Updates(bar, 200);
    EXPECT_EQ(written.size(), 1u);  // too soon for another
    now += milliseconds(60);
    Updates(bar, 300);
    EXPECT_EQ(written.size(), 2u);
  }  // the destructor takes it off the line
  EXPECT_EQ(written.back(), "\r\x1b[K");
}

}  // namespace
}  // namespace tnvx::batch
