/*
 * Runs the fixed-width field editor on a scripted terminal and checks what each ending key leaves
 * behind. A table of cases drives one parameterized test: it sets the cursor shape, queues the
 * keys, edits, and compares the text, the ending code, the length, the unread keys and the bells.
 * The shape must be set before the call, because its height chooses between overwrite and insert.
 * Further tests look at the attributes, at the cursor shape at each key wait, and at the loop that
 * edits again until Enter or Esc.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/edit_field.h"
#include "console/keys.h"
#include "console/virtual_terminal.h"

namespace tnvx {
namespace {

// One-based screen position, so column 32 is at index 31 of the string that RowBytes returns.
constexpr int kRow = 13, kCol = 32;

// First and last scan line of a cursor, both included: {3, 7} covers five lines and {4, 7} four.
// Five or more at the call start the edit in insert mode.
struct Shape {
  int start, end;
};
constexpr Shape kUnderline{6, 7};  // what InputField leaves: overwrite at the call
constexpr Shape kTall{3, 7};       // spans 5 scan lines: insert at the call

// One scripted edit. When returns is false the test stops after checking that, so the remaining
// expected values of such a row are placeholders.
struct EditCase {
  const char* name;
  std::string text;  // its length is the field's width
  Shape at_call;
  std::string keys;
  // Expected
  bool returns;  // false: still editing when the script ran dry
  std::string result;
  // Positive for a character or control key (13 for Enter, 'c' when typing c filled the last
  // cell), the negated scan code for an extended key (-75 for Left), and 0 when the text was
  // empty.
  int code;
  // Cells up to the last non-blank one, inner blanks included: "A BX " has length 4.
  int length;
  // Keys the edit must leave unread. With the default 0 the script has to be used up exactly,
  // which shows that the edit ended at the intended key.
  size_t keys_left = 0;
  int bells = 0;
};

// Found by googletest through the parameter's type; a failure then prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) {
  *os << c.name;
}

class EditFieldTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditFieldTable, EditsAsExpected) {
  const EditCase& c = GetParam();
  VirtualTerminal term;
  Console con(term);
  con.CursorShape(c.at_call.start, c.at_call.end);
  term.Keys(c.keys);
  std::string text = c.text;
  EditResult result;
  bool returned = true;
  // A wait on a dry script throws, so an edit that has not met an ending key shows up here as an
  // exception instead of blocking the test.
  try {
    result = EditField(con, text, {kRow, kCol, 112, 112});
  } catch (const ScriptExhausted&) {
    returned = false;
  }
  ASSERT_EQ(returned, c.returns);
  if (!c.returns) return;
  EXPECT_EQ(text, c.result);
  EXPECT_EQ(result.code, c.code);
  EXPECT_EQ(result.length, c.length);
  EXPECT_EQ(term.KeysLeft(), c.keys_left);
  EXPECT_EQ(term.bells, c.bells);
  EXPECT_EQ(con.RowBytes(kRow).substr(kCol - 1, c.result.size()), c.result);
}

// Rows list the start text, the shape, the keys and then the expectations. In the row typing
// "abcd" into three blanks, a and b advance the cursor and c lands in the last cell, which ends
// the edit with code 'c' and length 3; d stays unread. Left ends an edit only from the first cell
// and Right only from the last: "Z{Left}{Left}" first returns from cell 2 to cell 1, then ends
// with -75.
const EditCase kCases[] = {
    // Typing
    {"overwrite replaces", "ABCDE", kUnderline, "XY{Enter}", true, "XYCDE", 13, 5},
    {"a tall shape at the call inserts at the start", "ABC  ", kTall, "X{Enter}", true, "XABC ", 13,
     4},
    {"a shape of four scan lines still overwrites",
     "ABC  ",
     {4, 7},
     "X{Enter}",
     true,
     "XBC  ",
     13,
     3},
    {"insert loses the last cell's character", "ABCDE", {0, 7}, "X{Enter}", true, "XABCD", 13, 5},
    {"typing into the last cell ends with its code", "   ", kUnderline, "abcd", true, "abc", 'c', 3,
     1},
    {"inserting into the last cell ends too", "AB ", kTall, "{End}Z", true, "ABZ", 'Z', 3},
    {"characters above 127 are kept", "  ", kUnderline, "\xe9{Enter}", true, "\xe9 ", 13, 1},
    {"each character the PC set lacks rings once and is not taken", "          ", kUnderline,
     "k\x82{U+65E5}{U+672C}.t{Enter}", true, "k\x82.t      ", 13, 4, 0, 2},
    {"still editing without an ending key", "AB", kUnderline, "X", false, "", 0, 0},
    // Moving
    {"Right moves over blanks", "     ", kUnderline, "{Right}{Right}X{Enter}", true, "  X  ", 13,
     3},
    {"Left in the first cell ends with -75", "ABC", kUnderline, "Z{Left}{Left}", true, "ZBC", -75,
     3},
    {"Right in the last cell ends with -77", "AB", kUnderline, "{Right}{Right}X", true, "AB", -77,
     2, 1},
    {"Home to the first cell", "ABC  ", kUnderline, "{End}{Home}X{Enter}", true, "XBC  ", 13, 3},
    {"End to the cell after the last non-blank", "A B  ", kUnderline, "{End}X{Enter}", true,
     "A BX ", 13, 4},
    {"End in a full field is the last cell", "ABC", kUnderline, "{End}X", true, "ABX", 'X', 3},
    // Deleting
    {"Backspace in the first cell ends with 8", "ABC", kUnderline, "{BS}", true, "ABC", 8, 3},
    {"Backspace deletes left of the cursor", "ABCD ", kUnderline, "{Right}{Right}{BS}{Enter}", true,
     "ACD  ", 13, 3},
    {"Del deletes under the cursor", "ABCD ", kUnderline, "{Right}{Del}{Enter}", true, "ACD  ", 13,
     3},
    {"Del in the last cell blanks it", "ABC", kUnderline, "{End}{Del}{Enter}", true, "AB ", 13, 2},
    // Modes and restoring
    {"Ins switches overwrite to insert", "ABC  ", kUnderline, "{Ins}X{Enter}", true, "XABC ", 13,
     4},
    {"Ins switches insert to overwrite", "ABC  ", kTall, "{Ins}X{Enter}", true, "XBC  ", 13, 3},
    {"Alt-C blanks the field and goes to the first cell", "ABC", kUnderline,
     "{Right}{AltC}Z{Enter}", true, "Z  ", 13, 1},
    {"Alt-C then Enter gives length 0", "ABC", kUnderline, "{AltC}{Enter}", true, "   ", 13, 0},
    {"Alt-R puts back the text of the call", "ABC  ", kUnderline, "XY{Del}{AltR}{Enter}", true,
     "ABC  ", 13, 3},
    {"Alt-R goes to the first cell", "ABC  ", kUnderline, "{End}Q{AltR}Z{Enter}", true, "ZBC  ", 13,
     3},
    // Keys that end the edit
    {"Esc", "AB", kUnderline, "X{Esc}", true, "XB", 27, 2},
    {"Tab", "AB", kUnderline, "{Tab}", true, "AB", 9, 2},
    {"other control characters", "AB", kUnderline, "\x01", true, "AB", 1, 2},
    {"function keys end with the negated scan code", "AB", kUnderline, "Z{F3}", true, "ZB", -61, 2},
    {"F1 sets no key name", "AB", kUnderline, "{F1}", true, "AB", -59, 2},
    {"Up", "AB", kUnderline, "{Up}", true, "AB", -72, 2},
    {"PgDn", "AB", kUnderline, "{PgDn}", true, "AB", -81, 2},
    {"Ctrl-Left", "AB", kUnderline, "{CtrlLeft}", true, "AB", -115, 2},
    {"Alt-S", "AB", kUnderline, "{AltS}", true, "AB", -31, 2},
    {"an empty text returns at once", "", kUnderline, "X", true, "", 0, 0, 1},
};

// No name generator is given, so the tests are numbered by position and a row inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Keys, EditFieldTable, ::testing::ValuesIn(kCases));

// Records the cursor at every key wait, so the shapes shown while editing can
// be checked.
class ShapeRecorder : public VirtualTerminal {
 public:
  using VirtualTerminal::VirtualTerminal;
  // The base class presents first, then the cursor is noted, so the vectors get one entry per
  // present and stay the same length.
  void Present(const Screen& screen) override {
    VirtualTerminal::Present(screen);
    shapes.push_back({screen.cursor.start, screen.cursor.end});
    visible.push_back(screen.cursor.visible);
  }
  std::vector<Shape> shapes;
  std::vector<bool> visible;
};

TEST(EditFieldDrawing, PaintsTheEndAttributeAndGivesTheCursorBack) {
  VirtualTerminal term;
  Console con(term);
  con.CursorShape(6, 7);
  con.ShowCursor(false);
  con.Locate(2, 2);
  term.Keys("{End}Z{Enter}");
  std::string text = "AB   ";
  // The two attributes differ here on purpose: 112 while editing, 11 once the edit has ended.
  const EditResult result = EditField(con, text, {kRow, kCol, 112, 11});
  EXPECT_EQ(result.code, 13);
  EXPECT_EQ(con.RowBytes(kRow).substr(kCol - 1, 5), "ABZ  ");
  // Columns 32 to 36 take the end attribute, the blanks after "ABZ" included; column 37 keeps 7,
  // so painting stops at the field's width.
  for (int c = kCol; c < kCol + 5; ++c) EXPECT_EQ(con.At(kRow, c).attr, 11) << c;
  EXPECT_EQ(con.At(kRow, kCol + 5).attr, 7);
  // The shape and the hidden state set before the call must be back, although the edit shows the
  // cursor.
  EXPECT_EQ(con.cursor.start, 6);
  EXPECT_EQ(con.cursor.end, 7);
  EXPECT_FALSE(con.cursor.visible);
}

TEST(EditFieldDrawing, DrawsInTheEditAttributeWithTheCursorOnTheFirstCell) {
  ShapeRecorder term;
  Console con(term);
  term.Keys("{Esc}");
  std::string text = "AB ";
  EditField(con, text, {kRow, kCol, 112, 112});
  for (int c = kCol; c < kCol + 3; ++c) EXPECT_EQ(con.At(kRow, c).attr, 112) << c;
  // Calling front() on an empty vector is undefined, so the test has to stop here if nothing was
  // presented.
  ASSERT_FALSE(term.visible.empty());
  EXPECT_TRUE(term.visible.front());
  EXPECT_EQ(con.cursor.row, kRow);
  EXPECT_EQ(con.cursor.col, kCol);
}

// The shape at the call selects the mode but is not what gets shown: {0, 7} starts insert mode,
// drawn as {3, 7}. On the two-colour display the same modes are drawn as {6, 13} for insert and
// {12, 13} for overwrite.
TEST(EditFieldDrawing, CursorShapesPerDisplayKind) {
  struct ShapeCase {
    int colours;  // 2: monochrome display kind
    Shape at_call;
    Shape first, after_ins;
  };
  const ShapeCase cases[] = {
      {256, {6, 7}, {6, 7}, {3, 7}},
      {256, {0, 7}, {3, 7}, {6, 7}},
      {2, {12, 13}, {12, 13}, {6, 13}},
      {2, {0, 13}, {6, 13}, {12, 13}},
  };
  for (const ShapeCase& c : cases) {
    ShapeRecorder term(25, 80, c.colours);
    Console con(term);
    con.CursorShape(c.at_call.start, c.at_call.end);
    term.Keys("{Ins}{Enter}");
    std::string text = "AB";
    EditField(con, text, {kRow, kCol, 112, 112});
    // One present for the wait before Ins and one for the wait before Enter; the checks below
    // index both.
    ASSERT_EQ(term.shapes.size(), 2u);
    EXPECT_EQ(term.shapes[0].start, c.first.start) << c.colours << " " << c.at_call.start;
    EXPECT_EQ(term.shapes[0].end, c.first.end);
    EXPECT_EQ(term.shapes[1].start, c.after_ins.start);
    EXPECT_EQ(term.shapes[1].end, c.after_ins.end);
    EXPECT_EQ(con.cursor.start, c.at_call.start);
    EXPECT_EQ(con.cursor.end, c.at_call.end);
  }
}

TEST(EditFieldUntil, CallsAgainUntilEnterOrEsc) {
  VirtualTerminal term;
  Console con(term);
  // F3 and Tab end single edits; each new call starts in the first cell.
  term.Keys("{F3}X{Tab}{Right}Y{Enter}");
  std::string text = "AB  ";
  // The text carries over between the edits: F3 ends the first unchanged, X replaces A in the
  // second, and in the third Right steps over X so that Y replaces B.
  const EditResult result = EditFieldUntil(con, text, {kRow, kCol, 112, 112});
  EXPECT_EQ(result.code, 13);
  EXPECT_EQ(text, "XY  ");
  EXPECT_EQ(result.length, 2);
  EXPECT_EQ(term.KeysLeft(), 0u);
}

}  // namespace
}  // namespace tnvx
