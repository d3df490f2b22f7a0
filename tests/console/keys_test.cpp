// The key table, key names and test scripts.
#include "console/keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/key_table.h"

namespace tnvx {
namespace {

// Each row has to be found again by its name, its key text and its base and mod pair. The lookups
// are compared by address, so they must return the table's own row and not an equal one elsewhere.
TEST(KeyTable, NamesAndKeyTextsAreUnique) {
  // The names are only views of the table's strings, while the key texts are held as copies.
  std::set<std::string_view> names;
  std::set<std::string> texts;
  for (const KeyInfo& k : KeyTable()) {
    // insert gives false in second when the value is already there, so a failure names the later
    // of two equal rows.
    EXPECT_TRUE(names.insert(k.name).second) << k.name;
    EXPECT_TRUE(texts.insert(k.Text()).second) << k.name;
    EXPECT_EQ(FindKeyNamed(k.name), &k);
    EXPECT_EQ(FindKeyText(k.Text()), &k);
    EXPECT_EQ(FindKey(k.base, k.mod), &k) << k.name;
    EXPECT_EQ(KeyByName(k.name), k.Text());
    EXPECT_EQ(NameOfKey(k.Text()), k.name);
  }
}

TEST(KeyScript, ParsesNamesAndLiterals) {
  // "{{" stands for one literal brace, so "{{{ShiftF6}" reads as "{" and then ShiftF6. {Enter}
  // gives "\r", but a raw line feed in the script stays "\n".
  const auto keys = ParseKeyScript("ab{Enter}{F1}{{{ShiftF6}\n");
  const std::vector<std::string> expected = {"a", "b", "\r", ExtKey(59), "{", ExtKey(89), "\n"};
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(NameOfKey(ExtKey(scan::kCtrlEnd)), "CtrlEnd");
  // {Click 1 1} is refused here because this parser returns only keys; ParseScript takes it.
  // U+110000 is one past the last Unicode code point.
  for (const char* bad : {"{Nope}", "{F1", "{Click 1 1}", "{U+}", "{U+12G}", "{U+110000}"})
    EXPECT_THROW(ParseKeyScript(bad), std::invalid_argument) << bad;
  // A code point as a terminal gives it: a PC byte when the set has it, else UTF-8.
  EXPECT_EQ(ParseKeyScript("{U+E9}{U+41}{U+65E5}{U+1F600}"),
            (std::vector<std::string>{"\x82", "A", "\xe6\x97\xa5", "\xf0\x9f\x98\x80"}));
  // True only for a character kept as UTF-8; a PC byte, an extended key and an empty string are
  // not.
  EXPECT_TRUE(IsNonPcChar("\xe6\x97\xa5"));
  for (const std::string& key : {std::string("\x82"), ExtKey(scan::kF1), std::string()})
    EXPECT_FALSE(IsNonPcChar(key));
}

// Turns each step into one string, so that pauses, which are no events, can be compared in the
// same list.
std::vector<std::string> Described(std::string_view script) {
  std::vector<std::string> out;
  for (const ScriptStep& step : ParseScript(script))
    out.push_back(step.IsPause() ? "pause " + std::to_string(step.pause_ms)
                                 : DescribeEvent(step.event));
  return out;
}

TEST(KeyScript, MouseResizeAndPause) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Described("{Click 5 10}"), (V{"{Press 5 10}", "{Release 5 10}"}));
  EXPECT_EQ(Described("{RightClick 1 1}"), (V{"{RightPress 1 1}", "{RightRelease 1 1}"}));
  EXPECT_EQ(Described("{DoubleClick 2 3}"),
            (V{"{Press 2 3}", "{Release 2 3}", "{Press 2 3}", "{Release 2 3}"}));
  EXPECT_EQ(Described("{MiddlePress 4 4}{Drag 4 5}{Release 4 6}"),
            (V{"{MiddlePress 4 4}", "{Drag 4 5}", "{Release 4 6}"}));
  // Modifiers may be written in any order and extra blanks are ignored, but the description has
  // one fixed order, Shift before Ctrl.
  EXPECT_EQ(Described("{CtrlShiftRightClick  7 8 }"),
            (V{"{ShiftCtrlRightPress 7 8}", "{ShiftCtrlRightRelease 7 8}"}));
  EXPECT_EQ(Described("{WheelDown 7 3}{WheelUp 1 2}{Move 3 3}"),
            (V{"{WheelDown 7 3}", "{WheelUp 1 2}", "{Move 3 3}"}));
  // With one number {Resize} sets the rows and takes 80 columns.
  EXPECT_EQ(Described("{Resize 50}{Resize 43 100}{Pause 250}x"),
            (V{"{Resize 50 80}", "{Resize 43 100}", "pause 250", "x"}));
  // Covers missing, extra, negative and non-numeric arguments, an unknown name, a zero pause and a
  // wheel with a button.
  for (const char* bad : {"{Click 5}", "{Click 5 x}", "{Click 5 -1}", "{Tap 1 1}", "{Pause 0}",
                          "{Pause}", "{Resize}", "{Resize 1 2 3}", "{RightWheelUp 1 1}"})
    EXPECT_THROW(ParseScript(bad), std::invalid_argument) << bad;
}

// Scripts listed here must make one step and be spelled as DescribeEvent writes them: {Click 1 1}
// makes two steps, and {Resize 50} would come back as {Resize 50 80}.
TEST(KeyScript, DescribedEventsParseBackToThemselves) {
  for (const char* script : {"{ShiftCtrlAltMiddleDrag 9 9}", "{AltWheelUp 2 2}", "{F10}",
                             "{Resize 25 80}", "{RightPress 12 40}", "{{", "z", "{U+65E5}"}) {
    const std::vector<ScriptStep> steps = ParseScript(script);
    // An ASSERT, because the lines below read steps[0].
    ASSERT_EQ(steps.size(), 1u) << script;
    EXPECT_EQ(DescribeEvent(steps[0].event), script);
    EXPECT_EQ(ParseScript(DescribeEvent(steps[0].event))[0].event, steps[0].event);
  }
}

}  // namespace
}  // namespace tnvx
