/*
 * Runs the one-line input field on a scripted terminal and checks its editing keys, its exit codes
 * and what it draws. A table of cases drives one parameterized test, which queues the keys, calls
 * the field and compares the text, the code, the function key name, the unread keys and the bells.
 * Other tests pin down which keys end an input by name, and the state of the screen and cursor
 * after the call. The start text matters throughout: a pre-filled field begins in insert mode, an
 * empty one in overwrite mode.
 */
#include <gtest/gtest.h>

#include "console/input_field.h"
#include "console/key_table.h"
#include "console/keys.h"
#include "console/virtual_terminal.h"

namespace tnvx {
namespace {

// One scripted input. A row with returns false is checked for that alone; the values after it are
// placeholders.
struct FieldCase {
  const char* name;
  std::string text;
  // Width of the field in cells. A start text longer than this makes the call return at once with
  // the text unchanged and the keys unread.
  int max_length;
  bool digits_only;
  bool capitals;
  std::string keys;
  // Expected
  bool returns;  // false: still waiting for keys when the script ran dry
  // Text handed back without the blanks that pad the field on its right; blanks before a character
  // stay, so three Rights and an X give "   X".
  std::string result;
  // 0 when the input is accepted, left forwards or ended by a function key, 1 when it is left
  // backwards (Up, Shift-Tab, or Left in the first cell), 2 for Esc.
  int exit_code;
  // Set when a function key ended the input and empty otherwise, which is how code 0 from F5 is
  // told from code 0 from Enter.
  std::string key_name;
  size_t keys_left = 0;
  // One ring for each character refused, such as a letter in a digits-only field or a character
  // outside the PC set.
  int bells = 0;
};

void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

class InputFieldTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(InputFieldTable, EditsAsExpected) {
  const FieldCase& c = GetParam();
  VirtualTerminal term;
  Console con(term);
  term.Keys(c.keys);
  std::string text = c.text;
  InputResult result;
  result.code = -1;
  bool returned = true;
  // The terminal throws when a key is awaited and the script is empty. That is how rows such as
  // "pre-filled field inserts and goes on" prove that the field has not returned.
  try {
    result = InputField(con, text, Field{10, 20, c.max_length, c.digits_only, c.capitals, 112});
  } catch (const ScriptExhausted&) {
    returned = false;
  }
  ASSERT_EQ(returned, c.returns) << c.name;
  if (!c.returns) return;
  EXPECT_EQ(text, c.result) << c.name;
  EXPECT_EQ(result.code, c.exit_code) << c.name;
  EXPECT_EQ(result.key, c.key_name) << c.name;
  EXPECT_EQ(term.KeysLeft(), c.keys_left) << c.name;
  EXPECT_EQ(term.bells, c.bells) << c.name;
}

// Several rows turn on the current mode. End switches to overwrite, so "{End}{Left}X" on "ABC"
// gives "ABX", while "{Right}{Left}X" is still inserting and gives "XABC". Filling the field by
// insertion ends it: X makes "ABCDEFG" eight characters long and Y stays unread. A field that was
// full already goes on instead, dropping its last character each time, so X and Y turn "ABCDEFGH"
// into "XYABCDEF". Esc keeps the edit, but a function key gives back the text of the call.
const FieldCase kCases[] = {
    {"menu choice returns at once", "", 1, false, false, "cX", true, "c", 0, "", 1},
    {"F1 at a menu", "", 1, false, false, "{F1}", true, "", 0, "F1"},
    {"pre-filled field inserts and goes on", "ABC", 8, false, false, "X", false, "", 0, ""},
    {"insert at start", "ABC", 8, false, false, "X{Enter}", true, "XABC", 0, ""},
    {"insert that fills the field ends it", "ABCDEFG", 8, false, false, "XY", true, "XABCDEFG", 0,
     "", 1},
    {"insert into a full field drops the last and goes on", "ABCDEFGH", 8, false, false,
     "XY{Enter}", true, "XYABCDEF", 0, ""},
    {"End then type appends", "ABC", 8, false, false, "{End}D{Enter}", true, "ABCD", 0, ""},
    {"Right over blanks keeps the gap", "", 8, false, false, "{Right}{Right}{Right}X{Enter}", true,
     "   X", 0, ""},
    {"digits only beeps at a letter", "", 4, true, false, "a1{Enter}", true, "1", 0, "", 0, 1},
    {"digits only with capitals still beeps", "", 4, true, true, "a{Enter}", true, "", 0, "", 0, 1},
    {"capitals", "", 5, false, true, "abc{Enter}", true, "ABC", 0, ""},
    {"Alt-C then Esc returns the cleared field", "ABC", 8, false, false, "{AltC}{Esc}", true, "", 2,
     ""},
    {"Alt-R puts back the text and the first cell", "ABC", 8, false, false, "ZZ{AltR}Q{Enter}",
     true, "QABC", 0, ""},
    {"Left in the first cell goes back", "ABC", 8, false, false, "X{Home}{Left}", true, "XABC", 1,
     ""},
    {"Left after End stays in overwrite", "ABC", 8, false, false, "{End}{Left}X{Enter}", true,
     "ABX", 0, ""},
    {"Left inside a pre-filled field inserts", "ABC", 8, false, false, "{Right}{Left}X{Enter}",
     true, "XABC", 0, ""},
    {"Shift-Tab", "A", 8, false, false, "{ShiftTab}", true, "A", 1, ""},
    {"Up", "A", 8, false, false, "{Up}", true, "A", 1, ""},
    {"Down", "A", 8, false, false, "{Down}", true, "A", 0, ""},
    {"Tab", "A", 8, false, false, "{Tab}", true, "A", 0, ""},
    {"Esc keeps the edit", "A", 8, false, false, "{End}B{Esc}", true, "AB", 2, ""},
    {"too long returns at once", "ABCDEFGHI", 8, false, false, "X", true, "ABCDEFGHI", 0, "", 1},
    {"function key drops what was typed", "ABC", 8, false, false, "QQ{F5}", true, "ABC", 0, "F5"},
    {"Shift-F6 key name", "", 8, false, false, "{ShiftF6}", true, "", 0, "Shft-F6"},
    {"Ctrl-F1 key name", "", 8, false, false, "{CtrlF1}", true, "", 0, "Ctrl-F1"},
    {"Alt-F5 key name", "", 8, false, false, "{AltF5}", true, "", 0, "Alt-F5"},
    {"Shift-F9 and Shift-F10", "", 8, false, false, "{ShiftF10}", true, "", 0, "Shft-F10"},
    {"other extended keys ignored", "", 8, false, false, "{F3}{F10}{PgUp}a{Enter}", true, "a", 0,
     ""},
    {"control characters ignored", "", 8, false, false, "\x01\x7a{Enter}", true, "z", 0, ""},
    {"Ctrl-J is no Enter", "", 8, false, false, "ab\n", false, "", 0, ""},
    {"Ctrl-J is ignored", "", 8, false, false, "a\nb{Enter}", true, "ab", 0, ""},
    {"Backspace", "ABC", 8, false, false, "{End}{BS}{Enter}", true, "AB", 0, ""},
    {"Backspace in the first cell does nothing", "ABC", 8, false, false, "{BS}{Enter}", true, "ABC",
     0, ""},
    {"Del", "ABC", 8, false, false, "{Del}{Enter}", true, "BC", 0, ""},
    {"Ctrl-End blanks to the end", "ABC DEF", 8, false, false, "{Right}{Right}{CtrlEnd}{Enter}",
     true, "AB", 0, ""},
    {"Ctrl-Left to the previous word (overwrite after End)", "ONE TWO THREE", 14, false, false,
     "{End}{CtrlLeft}X{Enter}", true, "ONE TWO XHREE", 0, ""},
    {"Ctrl-Left twice", "ONE TWO THREE", 14, false, false, "{End}{CtrlLeft}{CtrlLeft}X{Enter}",
     true, "ONE XWO THREE", 0, ""},
    {"Ctrl-Right to the next word (insert)", "ONE TWO THREE", 20, false, false,
     "{CtrlRight}{CtrlRight}X{Enter}", true, "ONE TWO XTHREE", 0, ""},
    {"Ctrl-Right at the last word stays", "ONE TWO", 14, false, false,
     "{CtrlRight}{CtrlRight}X{Enter}", true, "ONE XTWO", 0, ""},
    {"Ins switches a pre-filled field to overwrite", "ABC", 8, false, false, "{Ins}X{Enter}", true,
     "XBC", 0, ""},
    {"Ins back to insert", "ABC", 8, false, false, "{Ins}{Ins}X{Enter}", true, "XABC", 0, ""},
    {"an empty field starts in overwrite", "", 8, false, false, "AB{Home}C{Enter}", true, "CB", 0,
     ""},
    {"Ins after the text does nothing", "AB", 8, false, false, "{End}{Ins}{Home}X{Enter}", true,
     "XB", 0, ""},
    {"typing into the last cell of a full field ends it", "", 3, false, false, "abcd", true, "abc",
     0, "", 1},
    {"Right past the last cell ends it", "AB", 2, false, false, "{Right}{Right}x", true, "AB", 0,
     "", 1},
    {"characters above 127 are kept", "", 4, false, false, "\xe9{Enter}", true, "\xe9", 0, ""},
    {"each character the PC set lacks rings once", "", 40, false, false,
     "out/k\x82{U+65E5}{U+672C}.txt{Enter}", true, "out/k\x82.txt", 0, "", 0, 2},
    {"and in a digits-only field too", "", 4, true, false, "1{U+20AC}a2{Enter}", true, "12", 0, "",
     0, 2},
};

INSTANTIATE_TEST_SUITE_P(Keys, InputFieldTable, ::testing::ValuesIn(kCases));

// The keys that end an input with their name, and no other key.
TEST(InputFieldKeys, FunctionKeysEndTheInputWithTheirNames) {
  // The full list of ending keys with the exact spelling of their names; Shift is written "Shft".
  // A key given a name elsewhere needs an entry here too.
  const std::vector<std::pair<std::string, std::string>> names = {
      {ExtKey(scan::kF1), "F1"},
      {ExtKey(scan::kCtrlF1), "Ctrl-F1"},
      {ExtKey(scan::kF2), "F2"},
      {ExtKey(scan::kF5), "F5"},
      {ExtKey(scan::kAltF5), "Alt-F5"},
      {ExtKey(scan::kF6), "F6"},
      {ExtKey(scan::kShiftF6), "Shft-F6"},
      {ExtKey(scan::kF7), "F7"},
      {ExtKey(scan::kF9), "F9"},
      {ExtKey(scan::kShiftF9), "Shft-F9"},
      {ExtKey(scan::kShiftF10), "Shft-F10"},
  };
  int ending = 0;
  // Counts the named keys in the whole key table. Comparing that with the list catches an extra
  // named key, which the loop over the list could not notice.
  for (const KeyInfo& k : KeyTable()) ending += !FunctionKeyName(k.Text()).empty();
  EXPECT_EQ(ending, static_cast<int>(names.size()));
  for (const auto& [key, name] : names) EXPECT_EQ(FunctionKeyName(key), name) << NameOfKey(key);
  // Samples of keys without a name: two function keys that the field ignores, an editing key, a
  // plain character, Enter, and the empty string.
  for (const std::string& other : {ExtKey(scan::kF3), ExtKey(scan::kF10), ExtKey(scan::kAltC),
                                   std::string("a"), kEnterKey, std::string()})
    EXPECT_EQ(FunctionKeyName(other), "") << NameOfKey(other);
}

TEST(InputFieldDrawing, DrawsThePaddedFieldAndHidesTheCursorAfter) {
  VirtualTerminal term;
  Console con(term);
  term.Keys("{End}Z{Enter}");
  std::string text = "AB";
  InputField(con, text, Field{5, 10, 6});
  // Takes seven bytes from column 10, one more than the field's width of 6, so the padding and the
  // cell just after the field are both compared.
  EXPECT_EQ(con.RowBytes(5).substr(9, 7), "ABZ    ");
  // No attribute is passed in this call, so 112 is the field's default; column 16 lies outside and
  // keeps 7.
  for (int c = 10; c <= 15; ++c) EXPECT_EQ(con.At(5, c).attr, 112);
  EXPECT_EQ(con.At(5, 16).attr, 7);
  EXPECT_FALSE(con.cursor.visible);
}

// Counterpart of the Enter case above: after a function key the cursor stays shown.
TEST(InputFieldDrawing, FunctionKeyLeavesTheCursorVisible) {
  VirtualTerminal term;
  Console con(term);
  term.Keys("{F2}");
  std::string text;
  InputField(con, text, Field{5, 10, 6});
  EXPECT_TRUE(con.cursor.visible);
}

TEST(InputFieldDrawing, TooLongTextDrawsNothing) {
  VirtualTerminal term;
  Console con(term);
  con.Locate(5, 10);
  con.CursorShape(0, 7);  // as a function key may leave it
  con.ShowCursor(true);
  std::string text = "TOOLONG";
  // Copied before the call so that the cells and the cursor can be compared with their earlier
  // state.
  const Screen before = con;
  // Seven characters do not fit into three cells, so the call returns without waiting; no keys are
  // queued, and a wait would throw.
  InputField(con, text, Field{12, 40, 3});
  for (int c = 1; c <= 80; ++c) EXPECT_EQ(con.At(12, c), before.At(12, c));
  // Compares the whole cursor, so moving, reshaping or hiding it would fail the test.
  EXPECT_EQ(con.cursor, before.cursor);
}

TEST(InputFieldDrawing, CursorShapesFollowTheMode) {
  VirtualTerminal colour_term;
  Console con(colour_term);
  // F1 ends the input without hiding the cursor or resetting its shape, so the shape of the mode
  // can still be read after the call.
  colour_term.Keys("{F1}");
  std::string text = "AB";  // pre-filled: insert mode
  InputField(con, text, Field{1, 1, 4});
  EXPECT_EQ(con.cursor.start, 0);
  EXPECT_EQ(con.cursor.end, 7);

  VirtualTerminal mono_term(25, 80, 2);
  Console mono(mono_term);
  mono_term.Keys("{F1}");
  std::string empty;  // empty: overwrite mode
  InputField(mono, empty, Field{1, 1, 4});
  EXPECT_EQ(mono.cursor.start, 12);
  EXPECT_EQ(mono.cursor.end, 13);
}

}  // namespace
}  // namespace tnvx
