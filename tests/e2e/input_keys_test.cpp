// Field editing through a real terminal: every editing key as the terminal
// sends it, typed into the 33-cell "File to filter:" field (row 9, column
// 45), empty and pre-filled from TNVX.CFG, the keys that end the input, and
// the file pick list opened from the field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "shell/config.h"
#include "support/program_copy.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kFieldRow = 9;
constexpr int kFieldCol = 45;
constexpr int kFieldWidth = 33;

// Keys as tmux names ("Home", "C-Left", "M-c"); anything that is no key
// name, such as "abc", is typed as it stands.
struct KeyCase {
  const char* name;
  std::vector<std::string> keys;
  std::string field;  // the field's text on screen afterwards
  int cursor_col;     // where the cursor stands afterwards
};

class InputKeysE2eTest : public ::testing::Test {
 protected:
  InputKeysE2eTest() { copy_.CopySample("capture.txt"); }

  // A configuration whose default extension is TXT: the field starts as
  // ".TXT".
  void WriteConfigWithExtension() {
    FilterDefaults defaults;
    defaults.extension = "TXT";
    std::ofstream(copy_.install() / "TNVX.CFG", std::ios::binary) << FormatConfig(defaults);
  }

  TmuxSession& Start() { return copy_.Start(); }

  static std::string Padded(const std::string& text) {
    return text + std::string(static_cast<size_t>(kFieldWidth) - text.size(), ' ');
  }

  // The field shows `text` and the cursor stands at `col`.
  bool FieldShows(const std::string& text, int col) const {
    const TmuxSession& s = copy_.session();
    return s.WaitFor([&](const auto& screen) {
      if (TmuxSession::TextAt(screen, kFieldRow, kFieldCol, kFieldWidth) != Padded(text))
        return false;
      const PaneState state = s.State();
      return state.cursor_row == kFieldRow && state.cursor_col == col;
    });
  }

  // From the main menu to the filter's file prompt; the field shows
  // `initial`, the cursor in its first cell.
  void OpenPrompt(const std::string& initial) {
    TmuxSession& s = copy_.session();
    s.SendKeys({"c"});
    ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
    s.SendKeys({"1"});
    ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to filter:")) << s.Dump();
    ASSERT_TRUE(FieldShows(initial, kFieldCol)) << s.Dump();
  }

  // Esc leaves the filter for the main menu.
  void LeavePrompt() {
    TmuxSession& s = copy_.session();
    s.SendKeys({"Escape"});
    ASSERT_TRUE(s.WaitForTextGone("File to filter:")) << s.Dump();
    ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();
  }

  // Each case on a fresh prompt.
  void RunCases(const std::vector<KeyCase>& cases, const std::string& initial) {
    TmuxSession& s = copy_.session();
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(c.name);
      OpenPrompt(initial);
      if (HasFatalFailure()) return;
      s.SendKeys(c.keys);
      EXPECT_TRUE(FieldShows(c.field, c.cursor_col))
          << "expected \"" << c.field << "\" with the cursor at column " << c.cursor_col << "\n"
          << s.Dump() << "cursor at column " << s.State().cursor_col;
      LeavePrompt();
      if (HasFatalFailure()) return;
    }
  }

  ProgramCopy copy_;
};

// An empty field starts in overwrite mode, and insert mode never lasts
// while the cursor stands after the text.
TEST_F(InputKeysE2eTest, EditingKeysInAnEmptyField) {
  const std::vector<KeyCase> cases = {
      {"typing", {"abcdef"}, "abcdef", 51},
      {"Home then overwrite", {"abcdef", "Home", "X"}, "Xbcdef", 46},
      {"Ins switches insert on", {"abcdef", "Home", "IC", "X"}, "Xabcdef", 46},
      {"Ins twice is overwrite", {"abcdef", "Home", "IC", "IC", "X"}, "Xbcdef", 46},
      {"Left and Backspace", {"abcdef", "Left", "Left", "BSpace"}, "abcef", 48},
      {"Backspace in the first cell", {"abc", "Home", "BSpace", "!"}, "!bc", 46},
      {"Del", {"abcdef", "Home", "DC", "DC"}, "cdef", 45},
      {"Del after the text", {"abc", "DC", "!"}, "abc!", 49},
      {"Ctrl-End", {"abcdef", "Home", "Right", "Right", "C-End"}, "ab", 47},
      {"End", {"abcdef", "Home", "End", "X"}, "abcdefX", 52},
      {"Right past the text leaves blanks", {"Right", "Right", "Right", "X"}, "   X", 49},
      {"Ctrl-Left twice", {"abc def ghi", "C-Left", "C-Left", "X"}, "abc Xef ghi", 50},
      {"Ctrl-Right twice", {"abc def ghi", "Home", "C-Right", "C-Right", "X"}, "abc def Xhi", 54},
      {"Ctrl-Right stays in the last word",
       {"abc def", "Home", "C-Right", "C-Right", "X"},
       "abc Xef",
       50},
      {"insert ends after the text", {"abc", "Home", "IC", "X", "End", "Left", "Y"}, "XabY", 49},
      {"Alt-C clears", {"abcdef", "M-c", "z"}, "z", 46},
      {"Alt-R puts back the empty start", {"abcdef", "M-r", "q"}, "q", 46},
      {"ignored keys", {"abc", "F3", "F10", "PPage", "NPage", "C-a", "C-w", "def"}, "abcdef", 51},
  };
  Start();
  RunCases(cases, "");
}

// A field that starts with text is in insert mode at its first cell.
TEST_F(InputKeysE2eTest, EditingKeysInAPreFilledField) {
  WriteConfigWithExtension();
  const std::vector<KeyCase> cases = {
      {"typing inserts", {"capture"}, "capture.TXT", 52},
      {"End switches insert off", {"End", "y"}, ".TXTy", 50},
      {"Ins switches insert off", {"IC", "x"}, "xTXT", 46},
      {"Del", {"DC"}, "TXT", 45},
      {"Backspace", {"Right", "Right", "BSpace"}, ".XT", 46},
      {"Alt-R puts back the start text in insert mode",
       {"ab", "End", "X", "M-r", "z"},
       "z.TXT",
       46},
      {"Alt-C clears", {"ab", "M-c", "z"}, "z", 46},
      {"Ctrl-End blanks all", {"C-End", "q"}, "q", 46},
      {"Ctrl-Right at the only word", {"C-Right", "x"}, "x.TXT", 46},
  };
  Start();
  RunCases(cases, ".TXT");

  // The default extension finds the lower-case file.
  OpenPrompt(".TXT");
  copy_.session().SendKeys({"capture", "Enter"});
  ASSERT_TRUE(copy_.session().WaitForTextAt(14, 45, "Records saved to:")) << copy_.session().Dump();
  EXPECT_EQ(copy_.session().TextAt(15, 45, 12), "CAPTURE.PRO ") << copy_.session().Dump();
  EXPECT_TRUE(fs::exists(copy_.work() / "capture.PRO"));
}

// Every key that ends the input hands the text on: the filter takes it as
// the file name and reports it missing.
TEST_F(InputKeysE2eTest, KeysThatEndTheInputHandTheTextOn) {
  // From the third cell, 31 steps go past the 33rd.
  std::vector<std::string> right_past_end = {"zz"};
  right_past_end.insert(right_past_end.end(), kFieldWidth - 2, "Right");
  const KeyCase cases[] = {
      {"Enter", {"zz", "Enter"}, "ZZ", 0},
      {"Tab", {"zz", "Tab"}, "ZZ", 0},
      {"Down", {"zz", "Down"}, "ZZ", 0},
      {"Shift-Tab", {"zz", "BTab"}, "ZZ", 0},
      {"Up", {"zz", "Up"}, "ZZ", 0},
      {"Left in the first cell", {"zz", "Home", "Left"}, "ZZ", 0},
      {"Right past the field's end", right_past_end, "ZZ", 0},
      // The last cell typed ends the input; the message shows the last 12.
      {"full field", {"abcdefghijklmnopqrstuvwxyz0123456"}, "VWXYZ0123456", 0},
  };
  TmuxSession& s = Start();
  OpenPrompt("");
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    s.SendKeys(c.keys);
    ASSERT_TRUE(s.WaitForTextAt(11, 45, c.field + " does not exist in the")) << s.Dump();
    s.SendKeys({"space"});
    ASSERT_TRUE(s.WaitForTextGone("does not exist")) << s.Dump();
    ASSERT_TRUE(FieldShows("", kFieldCol)) << s.Dump();
  }
}

// F5 opens the pick list under the field; Esc closes it and the field holds
// what was typed; Enter puts the chosen name into the field.
TEST_F(InputKeysE2eTest, F5PickListFromTheField) {
  TmuxSession& s = Start();
  OpenPrompt("");
  s.SendKeys({"abc", "F5"});
  ASSERT_TRUE(s.WaitForTextAt(12, 46, " capture.txt")) << s.Dump();
  EXPECT_EQ(s.TextAt(11, 45, 1), "┌") << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextGone("capture.txt")) << s.Dump();
  ASSERT_TRUE(FieldShows("abc", kFieldCol)) << s.Dump();

  s.SendKeys({"F5"});
  ASSERT_TRUE(s.WaitForTextAt(12, 46, " capture.txt")) << s.Dump();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor([](const auto& screen) {
    return TmuxSession::TextAt(screen, kFieldRow, kFieldCol, 11) == "capture.txt" &&
           TmuxSession::TextAt(screen, 11, 45, 1) != "┌";
  })) << s.Dump();
  // The chosen name is filtered as it stands.
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(14, 45, "Records saved to:")) << s.Dump();
  EXPECT_TRUE(fs::exists(copy_.work() / "capture.PRO"));
}

}  // namespace
}  // namespace tnvx::testing
