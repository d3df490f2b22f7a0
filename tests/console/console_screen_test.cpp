// The console's events on the test terminal: keys, mouse, resizes, waits.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/input_field.h"
#include "console/keys.h"
#include "console/virtual_terminal.h"

namespace tnvx {
namespace {

TEST(ConsoleEvents, GetKeySkipsMouseAndRepaintsOnResize) {
  VirtualTerminal term;
  Console con(term);
  con.EnableMouse(true);
  term.Keys("{Click 3 4}{Resize 30 90}{WheelDown 1 1}x");
  const int generation = con.repaint_generation;
  EXPECT_EQ(con.GetKey(), "x");
  EXPECT_GT(con.repaint_generation, generation);
  EXPECT_EQ(term.Rows(), 30);
  EXPECT_EQ(term.Cols(), 90);
  EXPECT_EQ(term.KeysLeft(), 0u);
}

TEST(ConsoleEvents, GetEventHandsOverMouseAndResize) {
  VirtualTerminal term;
  Console con(term);
  EXPECT_FALSE(con.MousePresent());
  con.EnableMouse(true);
  EXPECT_TRUE(con.MousePresent());
  EXPECT_TRUE(con.MousePresent());
  term.Keys("{RightClick 1 1}{Resize 50}");
  Event e = con.GetEvent();
  ASSERT_TRUE(e.IsMouse());
  EXPECT_EQ(e.mouse.button, MouseButton::kRight);
  EXPECT_EQ(e.mouse.action, MouseAction::kPress);
  EXPECT_EQ(e.mouse.row, 1);
  EXPECT_EQ(e.mouse.col, 1);
  EXPECT_EQ(con.GetEvent().mouse.action, MouseAction::kRelease);
  e = con.GetEvent();
  ASSERT_TRUE(e.IsResize());
  EXPECT_EQ(e.rows, 50);
  EXPECT_EQ(e.cols, 80);
  EXPECT_THROW(con.GetEvent(), ScriptExhausted);
}

// The main program never switches reporting on, and a terminal that sends
// no reports while it is off sends nothing to skip.
TEST(ConsoleEvents, MouseEventsNeedReportingOn) {
  VirtualTerminal term;
  Console con(term);
  term.Keys("{Click 3 4}a");
  EXPECT_EQ(con.GetEvent(), Event::Key("a"));

  VirtualTerminal no_mouse;
  no_mouse.has_mouse = false;
  Console plain(no_mouse);
  plain.EnableMouse(true);
  EXPECT_FALSE(plain.MousePresent());
}

TEST(ConsoleEvents, PollKeyDoesNotWaitAndSkipsMouse) {
  VirtualTerminal term;
  Console con(term);
  con.EnableMouse(true);
  EXPECT_EQ(con.PollKey(), "");
  term.Keys("{Click 1 1}");
  EXPECT_EQ(con.PollKey(), "");
  EXPECT_EQ(term.KeysLeft(), 0u);
  term.Keys("{Pause 100}b");
  EXPECT_EQ(con.PollKey(), "");  // the pause: nothing waiting yet
  EXPECT_EQ(con.PollKey(), "b");
}

TEST(ConsoleEvents, WaitingKeyDoesNotPresent) {
  VirtualTerminal term;
  Console con(term);
  con.EnableMouse(true);
  term.Keys("{Click 1 1}{Resize 30}q");
  const int generation = con.repaint_generation;
  EXPECT_EQ(con.WaitingKey(), "q");
  EXPECT_EQ(con.WaitingKey(), "");
  EXPECT_EQ(term.presents, 0);
  EXPECT_GT(con.repaint_generation, generation);  // the resize repaints at the next present
}

TEST(ConsoleEvents, PauseAndTimeoutsMoveTheClock) {
  VirtualTerminal term;
  Console con(term);
  term.Keys("{Pause 1000}a{Pause 50}b");
  const int64_t start = con.ClockMs();
  EXPECT_FALSE(con.PollEvent(300));
  EXPECT_EQ(con.ClockMs() - start, 300);
  EXPECT_FALSE(con.PollEvent(300));
  EXPECT_EQ(con.PollEvent(500), Event::Key("a"));  // arrives after 400 of the 500
  EXPECT_EQ(con.ClockMs() - start, 1000);
  EXPECT_EQ(con.GetEvent(), Event::Key("b"));  // waits the pause out
  EXPECT_EQ(con.ClockMs() - start, 1050);
  EXPECT_EQ(con.ClockTicks(), 1050 * 182 / 10000);
  // Dry: a poll without waiting returns nothing, every wait throws.
  EXPECT_FALSE(con.PollEvent(0));
  EXPECT_THROW(con.PollEvent(10), ScriptExhausted);
  EXPECT_THROW(con.GetKey(), ScriptExhausted);
  // A timeout used up by a pause at the end of the script has passed.
  term.Keys("{Pause 20}");
  EXPECT_FALSE(con.PollEvent(20));
}

TEST(ConsoleEvents, PresentsOnceForEachWait) {
  VirtualTerminal term;
  Console con(term);
  con.EnableMouse(true);
  term.Keys("{Click 1 1}{Click 2 2}abc");
  con.PrintAt("menu", 1, 1, 11);
  EXPECT_EQ(con.GetKey(), "a");
  EXPECT_EQ(term.last_dump.substr(0, 4), "menu");
  const int presents = term.presents;
  EXPECT_EQ(con.GetKey(), "b");
  EXPECT_EQ(term.presents, presents + 1);
}

// Keys typed in a field while the mouse is on: clicks do not disturb it.
TEST(ConsoleEvents, InputFieldIgnoresMouse) {
  VirtualTerminal term;
  Console con(term);
  con.EnableMouse(true);
  term.Keys("a{Click 5 5}{WheelUp 1 1}b{Resize 30}{Enter}");
  std::string text;
  EXPECT_EQ(InputField(con, text, Field{5, 10, 8}).code, kInputAccepted);
  EXPECT_EQ(text, "ab");
}

}  // namespace
}  // namespace tnvx
