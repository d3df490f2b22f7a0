// The main program in a real terminal: the frame and the main menu as the
// terminal shows them, the sub-menus, and every way out with the closing
// screen left behind and the terminal given back clean.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

// Results expected from DosAttribute() for a cell. kText covers plain text and frame lines, kTitle
// covers box titles and also the key letters of the main menu such as the "C" at row 7, column 4,
// and kField covers the choice field.
constexpr int kText = 11;
constexpr int kTitle = 13;
constexpr int kField = 112;

// Rows and columns count from 1, as on the terminal, so code that indexes a capture directly has
// to subtract 1 from both.
struct Placed {
  int row;
  int col;
  const char* text;
};

// Start() and BackAtMainMenu() poll for this whole table in one capture, so an entry that changes
// during a run would make both time out. That is why the left part of row 25, which shows the
// current directory, is not listed.
constexpr Placed kMainMenuTexts[] = {
    {2, 3, "Tarnovelle VX"},
    {3, 74, "v 1.2"},
    {5, 3, " Main Menu "},
    {7, 4, "C   Filter Captured Search Files"},
    {8, 4, "S   Sift Filtered Record Files"},
    {9, 4, "K   Select Records by Key Words"},
    {10, 4, "R   Renumber Record Files"},
    {11, 4, "F   Format Changes"},
    {12, 4, "V   File Viewer"},
    {13, 4, "D   Set Up Defaults"},
    {14, 4, "X   eXit Program"},
    {16, 4, "C, S, K, R, F, V, D or X"},
    {24, 1, "F1 Help  Ctrl-F1 DOS  F2 Chg Dir  F6 Copy  Shft-F6 Ren  F7 Exit  F9 DOS Util"},
    {25, 52, "F5 Files  Alt-F5 Files by Ext"},
    // Frame corners: banner rows 1-4 over the full width, menu rows 5-18, columns 1-40.
    {1, 1, "┌"},
    {1, 80, "┐"},
    {4, 1, "└"},
    {4, 80, "┘"},
    {2, 1, "│"},
    {3, 80, "│"},
    {5, 1, "┌"},
    {5, 40, "┐"},
    {18, 1, "└"},
    {18, 40, "┘"},
    {10, 1, "│"},
    {10, 40, "│"},
};

// This box spans rows 7-18 and columns 3-44, so it covers menu lines and the right frame edge at
// column 40. While it is open, kMainMenuTexts cannot match in full.
constexpr Placed kFilterMenuTexts[] = {
    {7, 5, " Filter Captured File Sub-Menu "},
    {9, 6, "1  All record types to one file"},
    {10, 6, "2  Specified types to one file"},
    {11, 6, "3  Specified types to separate files"},
    {13, 6, "Q  Quit"},
    {15, 6, "1, 2, 3 or Q"},
    {7, 3, "┌"},
    {7, 44, "┐"},
    {18, 3, "└"},
    {18, 44, "┘"},
};

// Smaller than the filter box: it ends at column 38 and row 16, so the main menu's frame stays
// visible around it. Only the covered menu lines and the choice line on row 16 tell the two states
// apart.
constexpr Placed kFormatMenuTexts[] = {
    {7, 5, " Format Changes Sub-Menu "},
    {9, 6, "1  Reformat TAGed Records"},
    {10, 6, "2  Insert Page Breaks"},
    {12, 6, "Q  Quit"},
    {14, 6, "1, 2 or Q"},
    {7, 3, "┌"},
    {7, 38, "┐"},
    {16, 3, "└"},
    {16, 38, "┘"},
};

// The box spans rows 5-16 and columns 10-70. ExpectClosingScreenAndCleanTerminal() relies on row
// 16 being its last row when it looks for the prompt from row 17 on.
constexpr Placed kClosingTexts[] = {
    {5, 33, " Thank You ! "},
    {7, 13, "Thank you for using Tarnovelle VX."},
    {5, 10, "┌"},
    {5, 70, "┐"},
    {16, 10, "└"},
    {16, 70, "┘"},
    {5, 11, "─"},
    {16, 40, "─"},
    {6, 10, "│"},
    {15, 70, "│"},
};

// A line-drawing character takes several bytes in UTF-8, so the fill constructor of std::string,
// which repeats a single char, cannot build these lines. A count of zero or less gives an empty
// string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

template <size_t N>
::testing::AssertionResult ShowsAll(const std::vector<std::string>& screen,
                                    const Placed (&texts)[N]) {
  // Stops at the first text that differs and reports that one with a dump of the screen. The
  // length is counted in characters, not bytes: "┌" is three bytes in UTF-8 but is compared as one
  // cell.
  for (const Placed& p : texts) {
    const int length = static_cast<int>(SplitUtf8(p.text).size());
    const std::string found = TmuxSession::TextAt(screen, p.row, p.col, length);
    if (found != p.text)
      return ::testing::AssertionFailure() << "row " << p.row << " col " << p.col << ": expected \""
                                           << p.text << "\", found \"" << found << "\"\n"
                                           << TmuxSession::Dump(screen);
  }
  return ::testing::AssertionSuccess();
}

template <size_t N>
bool AllShown(const std::vector<std::string>& screen, const Placed (&texts)[N]) {
  // The plain bool form for the WaitFor() conditions, which poll until it holds. The message built
  // for a miss is dropped, so callers run ShowsAll() on a new capture when they want to report it.
  return static_cast<bool>(ShowsAll(screen, texts));
}

class MainMenuE2eTest : public ::testing::Test {
 protected:
  MainMenuE2eTest() { scratch_ = MakeTempDir("tnvx-scratch"); }
  // The session has to go before the directory its program runs in. Members are destroyed only
  // after this body, which would be too late, hence the explicit reset. The error_code overload
  // keeps a failed removal from throwing out of the destructor.
  ~MainMenuE2eTest() override {
    session_.reset();
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  // Starts tnvx in the scratch directory and waits for the main menu.
  TmuxSession& Start(const std::vector<std::string>& args = {}, const std::string& term = "") {
    std::vector<std::string> argv = {TNVX_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    TmuxSession::Options options;
    options.working_dir = scratch_;
    options.term = term;
    session_ = std::make_unique<TmuxSession>(argv, options);
    // gtest's ASSERT macros need a function that returns void, so a missing menu is recorded with
    // ADD_FAILURE and the test carries on with the session returned below.
    if (!session_->WaitFor([](const auto& screen) { return AllShown(screen, kMainMenuTexts); }))
      ADD_FAILURE() << "main menu did not appear\n"
                    << ShowsAll(session_->Capture(), kMainMenuTexts).message();
    return *session_;
  }

  // Waits for the main menu with the cursor back in its choice field.
  ::testing::AssertionResult BackAtMainMenu() {
    TmuxSession& s = *session_;
    const bool shown = s.WaitFor([](const auto& screen) {
      return AllShown(screen, kMainMenuTexts) &&
             TmuxSession::TextAt(screen, 7, 5, 31) != "Filter Captured File Sub-Menu " &&
             TmuxSession::TextAt(screen, 7, 5, 25) != " Format Changes Sub-Menu ";
    });
    if (!shown) return ::testing::AssertionFailure() << "not back at the main menu\n" << s.Dump();
    return ::testing::AssertionSuccess();
  }

  // The closing screen left on the normal screen, the shell prompt below it,
  // a zero exit status and no terminal mode left switched on.
  void ExpectClosingScreenAndCleanTerminal() {
    // A failed ASSERT here leaves only this helper, not the test that called it, so callers make
    // it their last step.
    TmuxSession& s = *session_;
    ASSERT_TRUE(s.WaitForExit()) << "tnvx did not end\n" << s.Dump();
    EXPECT_EQ(s.ExitStatus(), 0);
    // The exit and the prompt are waited for separately. The capture below needs both, as it
    // searches for the prompt and the cursor is later compared with the prompt's row.
    ASSERT_TRUE(s.WaitForText(TmuxSession::kShellPrompt)) << "no shell prompt\n" << s.Dump();
    const std::vector<std::string> screen = s.Capture();
    EXPECT_TRUE(ShowsAll(screen, kClosingTexts));
    // The top edge left of the title: the corner is in column 10 and the title starts in column
    // 33, which leaves columns 11 to 32, 22 cells.
    EXPECT_EQ(TmuxSession::TextAt(screen, 5, 11, 22), Repeat("─", 22)) << s.Dump();
    for (int row = 1; row <= 4; ++row)
      EXPECT_EQ(s.Row(row), "") << "row " << row << " not cleared\n" << TmuxSession::Dump(screen);

    // The prompt comes below the box, after nothing but blank lines.
    int prompt_row = 0;
    // Ends at the first row that starts with the prompt; each row passed before that must be 80
    // blanks. With no prompt found, prompt_row stays 0 and the check after the loop fails.
    for (int row = 17; row <= 25 && prompt_row == 0; ++row) {
      const std::string line = TmuxSession::TextAt(screen, row, 1, 80);
      if (line.starts_with(TmuxSession::kShellPrompt))
        prompt_row = row;
      else
        EXPECT_EQ(line, std::string(80, ' ')) << "row " << row << "\n" << TmuxSession::Dump(screen);
    }
    EXPECT_GT(prompt_row, 16) << "prompt not below the closing box\n" << TmuxSession::Dump(screen);

    // The closing screen keeps its colours on the normal screen.
    if (colour_terminal_) {
      // Column 34 holds the "T" of the title; column 33 is its leading blank.
      EXPECT_EQ(DosAttribute(s.CellAt(5, 34)), kTitle) << s.CaptureWithColours();
      EXPECT_EQ(DosAttribute(s.CellAt(7, 13)), kText) << s.CaptureWithColours();
      EXPECT_EQ(DosAttribute(s.CellAt(5, 10)), kText) << s.CaptureWithColours();
    }

    const PaneState state = s.State();
    EXPECT_TRUE(state.cursor_visible);
    EXPECT_FALSE(state.alternate_screen);
    EXPECT_FALSE(state.keypad);
    EXPECT_FALSE(state.keypad_cursor);
    EXPECT_FALSE(state.mouse);
    EXPECT_EQ(state.cursor_row, prompt_row);
    // The cursor waits in the cell after the prompt. Columns count from 1, so a prompt of 2
    // characters puts it in column 3. Using size() holds for a prompt of single-byte characters.
    EXPECT_EQ(state.cursor_col, static_cast<int>(TmuxSession::kShellPrompt.size()) + 1);
  }

  fs::path scratch_;
  // Set to false by a test whose terminal has no colours; the closing screen's attributes are then
  // not checked.
  bool colour_terminal_ = true;
  // Null until Start() has run. The helpers use it without a check, so a test must call Start()
  // first.
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(MainMenuE2eTest, ShowsFrameAndMenuWithColoursAndFieldCursor) {
  TmuxSession& s = Start();
  const std::vector<std::string> screen = s.Capture();
  EXPECT_TRUE(ShowsAll(screen, kMainMenuTexts));
  EXPECT_EQ(TmuxSession::TextAt(screen, 1, 2, 78), Repeat("─", 78)) << s.Dump();
  EXPECT_EQ(TmuxSession::TextAt(screen, 23, 1, 80), Repeat("─", 80)) << s.Dump();
  // The extra blank proves that the path ends there and is not just the start of a longer one. The
  // key help begins in column 52, so this can match only while the path is at most 50 characters
  // long.
  EXPECT_EQ(TmuxSession::TextAt(screen, 25, 1, static_cast<int>(scratch_.string().size()) + 1),
            scratch_.string() + " ")
      << s.Dump();

  struct {
    int row, col, attr;
  } const cells[] = {
      {2, 3, kTitle}, {3, 74, kTitle}, {5, 4, kTitle},   {7, 4, kTitle}, {14, 4, kTitle},
      {7, 8, kText},  {16, 4, kText},  {1, 1, kText},    {5, 40, kText}, {23, 40, kText},
      {24, 1, kText}, {25, 52, kText}, {16, 30, kField},
  };
  // One capture serves all the cells, so they are compared as they stood at the same moment.
  const auto colours = s.CaptureCells();
  for (const auto& c : cells)
    EXPECT_EQ(DosAttribute(colours[c.row - 1][c.col - 1]), c.attr)
        << "row " << c.row << " col " << c.col << "\n"
        << s.CaptureWithColours();

  const PaneState state = s.State();
  EXPECT_TRUE(state.alternate_screen);
  EXPECT_TRUE(state.cursor_visible);
  EXPECT_EQ(state.cursor_row, 16);
  EXPECT_EQ(state.cursor_col, 30);
}

TEST_F(MainMenuE2eTest, SubMenusOpenWithEitherCaseAndLeaveWithEscF7AndQ) {
  struct Step {
    const char* open;
    bool filter;  // else the format sub-menu
    const char* leave;
  };
  // One session runs all the steps, each starting from the main menu the step before returned to.
  // Both letters are tried in both cases, and each sub-menu is left by each of the four keys.
  const Step steps[] = {
      {"c", true, "Escape"},  {"C", true, "F7"},  {"c", true, "q"},  {"C", true, "Q"},
      {"f", false, "Escape"}, {"F", false, "F7"}, {"F", false, "q"}, {"f", false, "Q"},
  };
  TmuxSession& s = Start();
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.open) + " then " + step.leave);
    s.SendKeys({step.open});
    const bool opened = s.WaitFor([&](const auto& screen) {
      return step.filter ? AllShown(screen, kFilterMenuTexts) : AllShown(screen, kFormatMenuTexts);
    });
    ASSERT_TRUE(opened) << (step.filter ? ShowsAll(s.Capture(), kFilterMenuTexts)
                                        : ShowsAll(s.Capture(), kFormatMenuTexts))
                               .message();
    const PaneState state = s.State();
    // The field starts two blanks after the list of choices. The filter's list begins in column 6
    // and is 12 characters long, giving 6 + 12 + 2 = 20; the format list is 9 long, giving 17.
    EXPECT_EQ(state.cursor_row, step.filter ? 15 : 14);
    EXPECT_EQ(state.cursor_col, step.filter ? 20 : 17);
    EXPECT_EQ(DosAttribute(s.CellAt(7, 6)), kTitle);

    s.SendKeys({step.leave});
    ASSERT_TRUE(BackAtMainMenu());
  }
  // Still at the main menu and alive: X ends the run as usual.
  s.SendKeys({"X"});
  ExpectClosingScreenAndCleanTerminal();
}

TEST_F(MainMenuE2eTest, KeyThatIsNoItemLeavesTheMenuAsItWas) {
  TmuxSession& s = Start();
  // Taken once, before the first key, so a trace left by an earlier key would also show up in the
  // rounds after it.
  const std::vector<std::vector<TermCell>> before = s.CaptureCells();
  for (const char* key : {"z", "Q", "7", "Enter", "space"}) {
    SCOPED_TRACE(key);
    // Alt-F5 after the key draws only its prompt on row 6, without redrawing
    // the menu: once the prompt shows, the key before it has been handled,
    // and everything else on the screen must be as it was.
    s.SendKeys({key, "M-F5"});
    // The spelling is the one the program puts on the screen, so it has to stay as it is for the
    // wait to match.
    ASSERT_TRUE(s.WaitForTextAt(6, 45, "Choose a file extention:")) << s.Dump();
    const std::vector<std::vector<TermCell>> after = s.CaptureCells();
    for (int row = 1; row <= 25; ++row) {
      // The prompt is drawn on this row, so it differs from the first capture by design.
      if (row == 6) continue;
      for (int col = 1; col <= 80; ++col) {
        const TermCell& a = after[row - 1][col - 1];
        const TermCell& b = before[row - 1][col - 1];
        EXPECT_TRUE(a.ch == b.ch && DosAttribute(a) == DosAttribute(b))
            << "row " << row << " col " << col << "\n"
            << s.Dump();
      }
    }
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForTextGone("Choose a file extention")) << s.Dump();
    ASSERT_TRUE(BackAtMainMenu());
    const PaneState state = s.State();
    EXPECT_EQ(state.cursor_row, 16);
    EXPECT_EQ(state.cursor_col, 30);
  }
  // The menu still takes its choices.
  s.SendKeys({"c"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
}

class LeaveE2eTest : public MainMenuE2eTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LeaveE2eTest, ClosingScreenStaysAndTerminalIsClean) {
  Start();
  session_->SendKeys({GetParam()});
  ExpectClosingScreenAndCleanTerminal();
}

INSTANTIATE_TEST_SUITE_P(Keys, LeaveE2eTest, ::testing::Values("Escape", "F7", "X", "x"),
                         [](const auto& info) {
                           // gtest builds the test names from these strings. "x" gets a name of
                           // its own so that it differs from "X" by more than case.
                           return std::string(info.param) == "x" ? std::string("LowerX")
                                                                 : std::string(info.param);
                         });

// The program: the child of the pane's wrapper shell (found through the
// parent ids in /proc, which every Linux kernel has).
int ProgramPid(const TmuxSession& s) {
  // Returns the first process whose parent is the pane's shell, or 0 if there is none, so it
  // relies on the program being that shell's only child.
  const int parent = s.PanePid();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Entries of /proc made up of digits alone are processes; the others, such as "self", are
    // passed over.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // A process can end between the listing and this read; the read then fails and the entry is
    // skipped.
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": comm may hold blanks, so read after ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    // For "812 (a b) S 811 ..." the rest is " S 811 ...", which gives the state S and the parent
    // 811.
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    int ppid = 0;
    if (rest >> state >> ppid && ppid == parent) return std::stoi(name);
  }
  return 0;
}

class SignalE2eTest : public MainMenuE2eTest, public ::testing::WithParamInterface<int> {};

// A signal ends the program with the terminal given back: no alternate
// screen, cursor visible, no keypad or mouse mode.
TEST_P(SignalE2eTest, TerminalIsRestored) {
  TmuxSession& s = Start();
  const int pid = ProgramPid(s);
  // This must stop the test before kill(): a pid of 0 there would send the signal to the test's
  // own process group.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam()), 0);
  // Neither the exit status nor the closing screen is checked here, only the state the terminal is
  // left in.
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  ASSERT_TRUE(s.WaitForText(TmuxSession::kShellPrompt)) << s.Dump();
  const PaneState state = s.State();
  EXPECT_TRUE(state.cursor_visible);
  EXPECT_FALSE(state.alternate_screen);
  EXPECT_FALSE(state.keypad);
  EXPECT_FALSE(state.keypad_cursor);
  EXPECT_FALSE(state.mouse);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalE2eTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT), [](const auto& info) {
      return std::string(info.param == SIGTERM ? "Term" : info.param == SIGHUP ? "Hup" : "Int");
    });

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  std::string term;
  bool colour = true;
  // gtest finds this by argument lookup and prints the case's name in its messages instead of the
  // raw bytes of the struct.
  friend void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }
};

class StartE2eTest : public MainMenuE2eTest, public ::testing::WithParamInterface<StartCase> {};

// Every start shows the menu with the field marked as an input field (a
// monochrome terminal shows it in reverse video) and ends cleanly.
TEST_P(StartE2eTest, ShowsMenuAndEndsCleanly) {
  // Has to be set before the closing check at the end of the test, which reads it.
  colour_terminal_ = GetParam().colour;
  TmuxSession& s = Start(GetParam().args, GetParam().term);
  EXPECT_TRUE(ShowsAll(s.Capture(), kMainMenuTexts));
  // Checked in every case, with or without colours, unlike the attributes of the closing screen.
  EXPECT_EQ(DosAttribute(s.CellAt(16, 30)), kField) << s.CaptureWithColours();
  s.SendKeys({"c"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(BackAtMainMenu());
  s.SendKeys({"X"});
  ExpectClosingScreenAndCleanTerminal();
}

INSTANTIATE_TEST_SUITE_P(Terminals, StartE2eTest,
                         ::testing::Values(StartCase{"MonochromeSwitch", {"/B"}, ""},
                                           StartCase{"MonochromeSwitchLowerCase", {"/b"}, ""},
                                           StartCase{"Xterm256", {}, "xterm-256color"},
                                           StartCase{"EightColours", {}, "screen"},
                                           StartCase{"NoColours", {}, "vt100", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tnvx::testing
