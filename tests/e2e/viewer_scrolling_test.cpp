// The viewers' scrolling keys in a real terminal: after every Down, Up, PgDn
// and last-page key the window shows exactly the lines it should, in the
// colours it should, and nothing around it moved, whichever way the rows got
// there (scrolled, inserted and deleted, or written again). tnvx at 80x25
// and at 80x24 (the frame's separator left out below the window), tnutil in
// a UTF-8 locale and without one (its frame in the line-drawing set).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/program_copy.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kLines = 120;

// Lines that tell one another apart wherever they stand: a number, then
// words; some empty, some of exactly 80 characters, some longer than the
// window is wide, some with a run of blanks inside.
std::vector<std::string> FileLines() {
  std::vector<std::string> lines;
  for (int i = 1; i <= kLines; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 6) {
      case 0:
        lines.push_back("");
        break;
      case 1:
        lines.push_back("Record - " + n + " ");
        break;
      case 2:
        lines.push_back("TI- line " + n + std::string(80 - 9 - n.size() - 4, '.') + " end");
        break;
      case 3:
        lines.push_back("AB- line " + n + " runs on past the window's right edge, " +
                        std::string(60, '=') + " and stops here");
        break;
      case 4:
        lines.push_back("    " + n + "                    blanks inside, then text");
        break;
      default:
        lines.push_back("DE- " + n);
    }
  }
  return lines;
}

void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

// `width` characters of a line from its first, blank-padded.
std::string Shown(const std::string& line, size_t width) {
  std::string text = line.substr(0, std::min(line.size(), width));
  text.resize(width, ' ');
  return text;
}

// What each key does to the top line.
struct Step {
  std::string key;
  int64_t top;
};

// ---- tnvx -------------------------------------------------------------------------

// The window is rows 7 to 22 (16 lines) whatever the terminal's height; the
// last page starts at line 105.
const std::vector<Step> kTnvxSteps = {
    {"Down", 2},   {"Down", 3},    {"Down", 4},   {"Up", 3},        {"NPage", 19},
    {"NPage", 35}, {"Up", 34},     {"Down", 35},  {"C-NPage", 105}, {"Up", 104},
    {"Up", 103},   {"NPage", 105}, {"PPage", 89}, {"C-PPage", 1},   {"Down", 2},
};

void CheckTnvxViewer(int rows) {
  ProgramCopy copy;
  const std::vector<std::string> lines = FileLines();
  WriteLines(copy.work() / "lines.txt", lines);
  TmuxSession::Options options;
  options.rows = rows;
  TmuxSession& s = copy.Start({}, options);
  s.SendKeys({"v"});
  ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to view:")) << s.Dump();
  s.SendText("lines.txt");
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(5, 1, "Bottom Line  16 ")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(7, 1, "Record - 1")) << s.Dump();
  const std::vector<std::string> first = s.Capture();

  for (const Step& step : kTnvxSteps) {
    SCOPED_TRACE(step.key + " to line " + std::to_string(step.top));
    s.SendKeys({step.key});
    const std::string bottom = "Bottom Line  " + std::to_string(step.top + 15) + " ";
    auto shows = [&](const std::vector<std::string>& screen) {
      if (TmuxSession::TextAt(screen, 5, 1, static_cast<int>(bottom.size())) != bottom)
        return false;
      for (int r = 0; r < 16; ++r)
        if (screen[static_cast<size_t>(6 + r)] !=
            Shown(lines[static_cast<size_t>(step.top - 1 + r)], 80))
          return false;
      return true;
    };
    ASSERT_TRUE(s.WaitFor(shows)) << s.Dump();
    const std::vector<std::string> screen = s.Capture();
    // Above and below the window nothing moved; "End of File" blinks on the
    // last page only.
    for (int r = 1; r <= rows; ++r) {
      if (r == 5 || (r >= 7 && r <= 22)) continue;
      EXPECT_EQ(screen[static_cast<size_t>(r - 1)], first[static_cast<size_t>(r - 1)])
          << "row " << r << "\n"
          << TmuxSession::Dump(screen);
    }
    EXPECT_EQ(TmuxSession::TextAt(screen, 5, 44, 11),
              step.top == 105 ? "End of File" : std::string(11, ' '));
    // Every cell of the window in colour 11, blanks too.
    const auto cells = s.CaptureCells();
    for (int r = 7; r <= 22; ++r)
      for (int c = 1; c <= 80; ++c)
        ASSERT_EQ(DosAttribute(cells[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]), 11)
            << "row " << r << ", column " << c;
  }
}

TEST(ViewerScrollingE2eTest, TnvxWindowAfterEveryKeyAt80x25) {
  CheckTnvxViewer(25);
}

TEST(ViewerScrollingE2eTest, TnvxWindowAfterEveryKeyAt80x24) {
  CheckTnvxViewer(24);
}

// ---- tnutil -----------------------------------------------------------------------

// The window's text is rows 2 to 24 (23 lines), columns 2 to 79; End shows
// the last page, from line 98.
const std::vector<Step> kTnutilSteps = {
    {"Down", 2}, {"Down", 3}, {"Up", 2},    {"NPage", 25}, {"NPage", 48}, {"Up", 47},
    {"End", 98}, {"Up", 97},  {"Down", 98}, {"PPage", 75}, {"Home", 1},   {"Down", 2},
};

void CheckTnutilViewer(const std::vector<std::string>& env) {
  const fs::path work = MakeTempDir("tnutil-scroll");
  const std::vector<std::string> lines = FileLines();
  WriteLines(work / "lines.txt", lines);
  {
    TmuxSession::Options options;
    options.working_dir = work;
    options.env = env;
    TmuxSession s({(fs::path(TNVX_BIN).parent_path() / "tnutil").string()}, options);
    ASSERT_TRUE(s.WaitForText("lines.txt")) << s.Dump();
    s.SendKeys({"Down", "F10"});  // past ".."
    ASSERT_TRUE(s.WaitForTextAt(2, 2, "Record - 1")) << s.Dump();
    ASSERT_TRUE(s.WaitForTextAt(1, 3, "[F3-Search]")) << s.Dump();
    const std::vector<std::string> first = s.Capture();
    const std::string frame = TmuxSession::TextAt(first, 2, 1, 1);
    const std::string up = TmuxSession::TextAt(first, 2, 80, 1);
    const std::string down = TmuxSession::TextAt(first, 24, 80, 1);
    const std::string diamond = TmuxSession::TextAt(first, 3, 80, 1);
    const std::string shade = TmuxSession::TextAt(first, 4, 80, 1);

    for (const Step& step : kTnutilSteps) {
      SCOPED_TRACE(step.key + " to line " + std::to_string(step.top));
      s.SendKeys({step.key});
      auto shows = [&](const std::vector<std::string>& screen) {
        for (int r = 0; r < 23; ++r)
          if (TmuxSession::TextAt(screen, 2 + r, 2, 78) !=
              Shown(lines[static_cast<size_t>(step.top - 1 + r)], 78))
            return false;
        return true;
      };
      ASSERT_TRUE(s.WaitFor(shows)) << s.Dump();
      const std::vector<std::string> screen = s.Capture();
      // The frame: its top and bottom rows as they were, the left side whole,
      // the right side the arrows and its track with one marker.
      EXPECT_EQ(screen[0], first[0]);
      EXPECT_EQ(screen[24], first[24]);
      int markers = 0;
      for (int r = 2; r <= 24; ++r) {
        EXPECT_EQ(TmuxSession::TextAt(screen, r, 1, 1), frame) << "row " << r;
        const std::string right = TmuxSession::TextAt(screen, r, 80, 1);
        if (r == 2 || r == 24) {
          EXPECT_EQ(right, r == 2 ? up : down);
        } else {
          markers += right == diamond;
          EXPECT_TRUE(right == diamond || right == shade) << "row " << r << ": " << right;
        }
      }
      EXPECT_EQ(markers, 1) << TmuxSession::Dump(screen);
      const auto cells = s.CaptureCells();
      for (int r = 2; r <= 24; ++r) {
        for (int c = 1; c <= 79; ++c)
          ASSERT_EQ(DosAttribute(cells[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)]), 11)
              << "row " << r << ", column " << c;
        EXPECT_EQ(DosAttribute(cells[static_cast<size_t>(r - 1)][79]), 48) << "row " << r;
      }
    }
  }
  fs::remove_all(work);
}

TEST(ViewerScrollingE2eTest, TnutilWindowAfterEveryKey) {
  CheckTnutilViewer({});
}

TEST(ViewerScrollingE2eTest, TnutilWindowAfterEveryKeyWithoutUtf8) {
  CheckTnutilViewer({"LC_ALL=C"});
}

}  // namespace
}  // namespace tnvx::testing
