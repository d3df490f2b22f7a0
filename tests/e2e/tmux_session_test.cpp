// The end-to-end harness itself, on small shell programs: if these fail, the
// tnvx journeys cannot be trusted either.
#include "support/tmux_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tnvx::testing {
namespace {

// Runs a shell snippet in the pane; `read` keeps it alive until told.
std::vector<std::string> Shell(const std::string& script) {
  return {"sh", "-c", script};
}

TEST(ParseColouredCaptureTest, SgrSequencesGiveCellColours) {
  struct Case {
    const char* capture;
    int col;
    int attr;
  };
  const Case cases[] = {
      {"\033[1m\033[35mA", 1, 13},            // bold ANSI magenta: light magenta
      {"\033[95mA", 1, 13},                   // bright magenta
      {"\033[38;5;13mA", 1, 13},              // 256-colour palette entry 13
      {"\033[38:5:14mA", 1, 11},              // colon form; palette 14 is light cyan
      {"\033[96m\033[40mA", 1, 11},           // light cyan on black
      {"\033[30m\033[47mA", 1, 112},          // black on light grey
      {"\033[7mA", 1, 112},                   // reverse video of the default colours
      {"\033[36mA\033[0mB", 2, 7},            // reset
      {"\033[36mA\033[39mB", 2, 7},           // default foreground
      {"\033[5;96mA", 1, 128 + 11},           // blink
      {"A\033[38;2;1;2;3mB", 2, -1},          // direct colour is none of the sixteen
      {"\033[34;41m\342\224\214x", 2, 0x41},  // UTF-8 box character takes one cell
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture);
    const auto cells = ParseColouredCapture(c.capture, 2, 80);
    EXPECT_EQ(DosAttribute(cells[0][c.col - 1]), c.attr);
  }
  // Attributes carry over the line end, as capture-pane writes them.
  const auto cells = ParseColouredCapture("\033[95mA\nB", 2, 80);
  EXPECT_EQ(cells[1][0].ch, "B");
  EXPECT_EQ(DosAttribute(cells[1][0]), 13);
}

TEST(TmuxSessionTest, CapturesTextColoursAndTypedInput) {
  TmuxSession s(Shell("printf '\\033[95mTitle\\033[0m \\342\\224\\214\\342\\224\\200\\n'; "
                      "read line; echo \"got:$line\"; read line"),
                {});
  ASSERT_TRUE(s.WaitForTextAt(1, 1, "Title ┌─")) << s.Dump();
  const std::vector<std::string> screen = s.Capture();
  ASSERT_EQ(screen.size(), 25u);
  for (const std::string& line : screen) EXPECT_EQ(SplitUtf8(line).size(), 80u);
  EXPECT_EQ(s.TextAt(1, 7, 2), "┌─");
  EXPECT_EQ(DosAttribute(s.CellAt(1, 1)), 13);
  EXPECT_EQ(DosAttribute(s.CellAt(1, 6)), 7);

  s.SendText("a b;");
  s.SendKeys({"Enter"});
  EXPECT_TRUE(s.WaitForText("got:a b;")) << s.Dump();
  EXPECT_FALSE(s.Exited());
}

TEST(TmuxSessionTest, ReportsTerminalModes) {
  TmuxSession s(Shell("printf '\\033[?1049h\\033[?25l\\033=\\033[?1h\\033[?1000h\\033[5;7HX'; "
                      "read line; printf '\\033[?1000l\\033[?1l\\033>\\033[?25h\\033[?1049l'; "
                      "read line"),
                {});
  ASSERT_TRUE(s.WaitForTextAt(5, 7, "X")) << s.Dump();
  PaneState state = s.State();
  EXPECT_TRUE(state.alternate_screen);
  EXPECT_FALSE(state.cursor_visible);
  EXPECT_TRUE(state.keypad);
  EXPECT_TRUE(state.keypad_cursor);
  EXPECT_TRUE(state.mouse);
  EXPECT_EQ(state.cursor_row, 5);
  EXPECT_EQ(state.cursor_col, 8);

  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextGone("X")) << s.Dump();
  state = s.State();
  EXPECT_FALSE(state.alternate_screen);
  EXPECT_TRUE(state.cursor_visible);
  EXPECT_FALSE(state.keypad);
  EXPECT_FALSE(state.keypad_cursor);
  EXPECT_FALSE(state.mouse);
}

TEST(TmuxSessionTest, SeesTheTerminalTypeAndWorkingDirectory) {
  TmuxSession::Options options;
  options.term = "xterm-256color";
  options.working_dir = "/";
  TmuxSession s(Shell("echo \"$TERM $(pwd) $LANG\"; read line"), options);
  EXPECT_TRUE(s.WaitForText("xterm-256color / C.UTF-8")) << s.Dump();
}

TEST(TmuxSessionTest, ExitStatusWithShellPromptAfterwards) {
  TmuxSession s(Shell("echo done; exit 3"), {});
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  EXPECT_EQ(s.ExitStatus(), 3);
  ASSERT_TRUE(s.WaitForTextAt(2, 1, std::string(TmuxSession::kShellPrompt))) << s.Dump();
  EXPECT_EQ(s.Row(1), "done");
}

}  // namespace
}  // namespace tnvx::testing
