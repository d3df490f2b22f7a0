/*
 * Draws on in-memory screens and checks the resulting characters, attributes and cursor. Some
 * tests copy a patterned screen before an operation and compare both afterwards, which also shows
 * what the operation left alone; others start from a default Screen and check exact bytes. Rows
 * count from 1 to 25 and columns from 1 to 80, while strings from RowBytes are indexed from 0, so
 * column 75 is index 74.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <array>

#include "console/keys.h"

namespace tnvx {
namespace {

// Letter and attribute both follow r + c, so adjacent cells differ and no cell is blank.
// Attributes run from 2 to 105.
Screen FilledScreen() {
  Screen s;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) s.Put(r, c, static_cast<uint8_t>('a' + (r + c) % 26), r + c);
  return s;
}

TEST(ScreenPrimitives, FrameChangesOnlyTheBorderCells) {
  Screen s = FilledScreen();
  const Screen before = s;
  // The corners are (3,5) and (8,20): two rows of 16 cells and two sides of 4 make 40 border
  // cells.
  s.FrameOnPage(3, 5, 8, 20, 1, 11);
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      const bool border =
          (r == 3 || r == 8) ? (c >= 5 && c <= 20) : (r > 3 && r < 8 && (c == 5 || c == 20));
      if (!border)
        EXPECT_EQ(s.At(r, c), before.At(r, c)) << r << "," << c;
      else
        EXPECT_EQ(s.At(r, c).attr, 11);
    }
  EXPECT_EQ(s.At(3, 5).ch, 218);
  EXPECT_EQ(s.At(3, 6).ch, 196);
  EXPECT_EQ(s.At(3, 20).ch, 191);
  EXPECT_EQ(s.At(5, 5).ch, 179);
  EXPECT_EQ(s.At(8, 5).ch, 192);
  EXPECT_EQ(s.At(8, 20).ch, 217);
}

TEST(ScreenPrimitives, BoxStyles) {
  struct Case {
    int style;
    std::array<uint8_t, 6> chars;  // h, v, tl, tr, bl, br
  };
  // Styles 1 to 4 select line characters; 42 is drawn as the character itself, on edges and
  // corners alike.
  const Case cases[] = {
      {1, {196, 179, 218, 191, 192, 217}}, {2, {205, 186, 201, 187, 200, 188}},
      {3, {205, 179, 213, 184, 212, 190}}, {4, {196, 186, 214, 183, 211, 189}},
      {42, {42, 42, 42, 42, 42, 42}},
  };
  for (const Case& c : cases) {
    Screen s;
    s.BoxFrame(2, 2, 5, 9, c.style, 11);
    EXPECT_EQ(s.At(2, 4).ch, c.chars[0]) << c.style;
    EXPECT_EQ(s.At(3, 2).ch, c.chars[1]) << c.style;
    EXPECT_EQ(s.At(2, 2).ch, c.chars[2]) << c.style;
    EXPECT_EQ(s.At(2, 9).ch, c.chars[3]) << c.style;
    EXPECT_EQ(s.At(5, 2).ch, c.chars[4]) << c.style;
    EXPECT_EQ(s.At(5, 9).ch, c.chars[5]) << c.style;
  }
}

TEST(ScreenPrimitives, AttributeKeepForms) {
  Screen s = FilledScreen();
  const Screen before = s;
  // 255 here and -1 in the frame call below keep the attributes: (2,2) becomes a blank but stays
  // at attribute 4.
  s.ClearRect(2, 2, 4, 10, 255);
  s.FrameOnPage(10, 10, 12, 12, 1, -1);
  for (int r = 2; r <= 4; ++r)
    for (int c = 2; c <= 10; ++c) {
      EXPECT_EQ(s.At(r, c).ch, ' ');
      EXPECT_EQ(s.At(r, c).attr, before.At(r, c).attr);
    }
  EXPECT_EQ(s.At(10, 10).attr, before.At(10, 10).attr);
  s.PaintRect(20, 1, 20, 80, 112);
  EXPECT_EQ(s.At(20, 40).ch, before.At(20, 40).ch);
  EXPECT_EQ(s.At(20, 40).attr, 112);
}

TEST(ScreenPrimitives, PrintHereContinuesIntoTheNextRowAndKeepsTheCursor) {
  Screen s;
  // Six columns are left from 75 to 80, so G is the first character of row 4.
  s.Locate(3, 75);
  s.PrintHere("ABCDEFGHIJ", 14);
  EXPECT_EQ(s.RowBytes(3).substr(74), "ABCDEF");
  EXPECT_EQ(s.RowBytes(4).substr(0, 4), "GHIJ");
  EXPECT_EQ(s.At(4, 1).attr, 14);
  EXPECT_EQ(s.cursor.row, 3);
  EXPECT_EQ(s.cursor.col, 75);
}

TEST(ScreenPrimitives, SaveRestoreIsExact) {
  Screen s = FilledScreen();
  const Screen before = s;
  const auto saved = s.SaveRect(5, 3, 9, 60);
  ASSERT_EQ(saved.size(), 5u * 58u);
  // Each saved value holds the character in its low byte and the attribute above it: 'i' (105)
  // with attribute 8 gives 105 + 2048 = 2153.
  EXPECT_EQ(saved[0], before.At(5, 3).ch | (before.At(5, 3).attr << 8));
  s.ClearRect(1, 1, 25, 80, 13);
  s.RestoreRect(5, 3, 9, 60, saved);
  for (int r = 5; r <= 9; ++r)
    for (int c = 3; c <= 60; ++c) EXPECT_EQ(s.At(r, c), before.At(r, c));
  EXPECT_EQ(s.At(4, 3).attr, 13);
}

TEST(ScreenPrimitives, PrintArrayPadsEachRowToTheWidth) {
  Screen s = FilledScreen();
  const std::vector<std::string> items = {"", "ALPHA.TXT", "B", "LONGERNAME.DAT"};
  s.Locate(10, 5);
  // After the array come the first item, the item count, the first character, the width and the
  // attribute.
  s.PrintArray(items, 1, 3, 1, 8, 11);
  EXPECT_EQ(s.RowBytes(10).substr(4, 9), std::string("ALPHA.TX") + s.RowBytes(10)[12]);
  EXPECT_EQ(s.RowBytes(11).substr(4, 8), "B       ");
  EXPECT_EQ(s.RowBytes(12).substr(4, 8), "LONGERNA");
  s.Locate(15, 1);
  s.PrintArray(items, 3, 1, 7, 6, 11);  // from the 7th character
  EXPECT_EQ(s.RowBytes(15).substr(0, 6), "NAME.D");
}

TEST(ScreenPrimitives, CursorConsolePrintAdvances) {
  Screen s;
  s.Color(11);
  s.Cls();
  s.Locate(2, 78);
  s.Print("abcd");
  // Columns 78 to 80 take a, b and c; d wraps to (3,1) and leaves the cursor after it.
  EXPECT_EQ(s.cursor.row, 3);
  EXPECT_EQ(s.cursor.col, 2);
  EXPECT_EQ(s.At(3, 1).ch, 'd');
  EXPECT_EQ(s.At(3, 1).attr, 11);
}

}  // namespace
}  // namespace tnvx
