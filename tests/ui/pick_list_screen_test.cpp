/*
 * Drives the pick list with scripted keys on the test screen and checks the characters, attributes
 * and selection it leaves. A script without Enter or Esc leaves the list open, so its drawing can
 * be examined; one that ends with either closes it and shows what the caller gets back. The
 * frame's top is on row 11, so the nth visible entry is on row 11 + n. Attribute 113 marks the
 * bar, 11 the other entries and 8 the shadow.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/screen_fixture.h"
#include "ui/pick_list.h"

namespace tnvx {
namespace {

class PickListTest : public testing::ScreenTest {
 protected:
  // Items 1..n from names; element 0 unused.
  static std::vector<std::string> Items(std::vector<std::string> names) {
    // Shifts the names up by one, so a selection of n is also the index of its entry in the
    // vector.
    names.insert(names.begin(), "*.*");
    return names;
  }
  static std::vector<std::string> Numbered(int n) {
    std::vector<std::string> names;
    // Starting at 101 keeps the names equally long, and the number shows which entry a row holds:
    // F113.TXT is entry 13.
    for (int i = 1; i <= n; ++i) names.push_back("F" + std::to_string(100 + i) + ".TXT");
    return Items(names);
  }

  // Opens the list at row 11, column 45 as the file lists do.
  bool Pick(std::string_view keys, std::vector<std::string>& items, int& selection) {
    // The list takes its top left corner from the cursor. The cursor is hidden first, so the
    // visible one that the Esc test finds was turned on afterwards.
    con.Locate(11, 45);
    con.ShowCursor(false);
    // True when the list has closed, false when the keys ran out with it still open. The lambda
    // captures by reference, so the caller's items and selection receive the changes.
    return Run(keys, [&] { PickList(con, items, selection, 12, 25, key, app.colours); });
  }

  // The key that closed the list, "\r" or "\x1b".
  std::string key;
};

TEST_F(PickListTest, TwelveEntriesFitWithoutScrollBarAndWrap) {
  auto items = Numbered(12);
  int selection = 12;
  ASSERT_FALSE(Pick("{Down}", items, selection));  // list still open
  EXPECT_TRUE(HasText(11, 45, "\xDA" + std::string(14, '\xC4') + "\xBF"));
  for (int row = 12; row <= 23; ++row) {
    EXPECT_EQ(con.At(row, 45).ch, 179) << row;
    EXPECT_EQ(con.At(row, 60).ch, 179) << row;
    EXPECT_EQ(AttrAt(row, 61), 8) << row;
    EXPECT_EQ(AttrAt(row, 62), 8) << row;
  }
  EXPECT_TRUE(HasText(24, 45, "\xC0" + std::string(14, '\xC4') + "\xD9"));
  EXPECT_EQ(AttrAt(24, 61), 8);
  // The frame covers columns 45 to 60; its shadow is two columns wide and one row deep, hence
  // columns 47 to 62 on row 25.
  for (int col = 47; col <= 62; ++col) EXPECT_EQ(AttrAt(25, col), 8) << col;
  EXPECT_EQ(AttrAt(25, 46), 7);  // the shadow starts two columns in
  EXPECT_TRUE(HasText(12, 47, "F101.TXT"));
  EXPECT_TRUE(HasText(23, 47, "F112.TXT"));
  // Down on the last entry wrapped: the bar is on the first row.
  for (int col = 46; col <= 58; ++col) EXPECT_EQ(AttrAt(12, col), 113) << col;
  EXPECT_EQ(AttrAt(23, 47), 11);
  EXPECT_EQ(AttrAt(12, 45), 11);

  // The assignment yields selection itself, so the list starts from 1 and still writes its result
  // into the same variable.
  ASSERT_TRUE(Pick("{Up}{Enter}", items, selection = 1));
  EXPECT_EQ(selection, 12);
  EXPECT_EQ(key, "\r");
}

TEST_F(PickListTest, ThirteenEntriesScrollWithBarAndThumb) {
  auto items = Numbered(13);
  int selection = 1;
  ASSERT_FALSE(Pick("", items, selection));
  EXPECT_EQ(con.At(12, 60).ch, 24);
  EXPECT_EQ(con.At(23, 60).ch, 25);
  // 11 is colour 11 on black. Swapped, the background keeps only the low three bits, 11 & 7 = 3,
  // and 3 * 16 + 0 = 48.
  EXPECT_EQ(AttrAt(12, 60), 48);    // reverse of 11
  EXPECT_EQ(con.At(13, 60).ch, 8);  // thumb for the first entry
  EXPECT_EQ(AttrAt(13, 60), 11);
  for (int row = 14; row <= 22; ++row) EXPECT_EQ(con.At(row, 60).ch, 178) << row;
  EXPECT_TRUE(HasText(23, 47, "F112.TXT"));
  EXPECT_EQ(con.At(24, 45).ch, 192);

  // End, then Down on the last entry does nothing.
  ASSERT_FALSE(Pick("{End}{Down}", items, selection = 1));
  EXPECT_TRUE(HasText(12, 47, "F102.TXT"));
  EXPECT_TRUE(HasText(23, 47, "F113.TXT"));
  EXPECT_EQ(AttrAt(23, 50), 113);
  // The division drops the fraction: 13 * 9 / 12 is 9, giving row 22. For entry 1 it is 0, giving
  // row 13 as above.
  EXPECT_EQ(con.At(22, 60).ch, 8);    // 11 + 2 + 13 * 9 / 12
  EXPECT_EQ(con.At(13, 60).ch, 178);  // shade put back
  ASSERT_TRUE(Pick("{End}{Down}{Enter}", items, selection = 1));
  EXPECT_EQ(selection, 13);
}

// An 80x24 terminal leaves out row 23: eleven entries fit, on rows 12-22,
// the bottom frame goes on row 24 (the terminal's row 23), and twelve entries
// scroll, eleven at a time. The screen comes back whole.
TEST_F(PickListTest, OnAnEightyByTwentyFourTerminalOneEntryLess) {
  term.SetSize(24);
  struct Case {
    int entries;
    bool scrolls;
  };
  for (const Case c : {Case{11, false}, Case{12, true}, Case{30, true}}) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries");
    // Neighbouring cells differ in character and attribute, so a cell restored wrongly or from the
    // next column or row fails the comparison.
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col)
        con.Put(r, col, static_cast<uint8_t>('a' + (r + col) % 26), r + col);
    const std::vector<uint16_t> before = con.SaveRect(1, 1, 25, 80);
    auto items = Numbered(c.entries);
    int selection = 1;
    ASSERT_TRUE(Pick("{End}{Esc}", items, selection));
    EXPECT_EQ(con.SaveRect(1, 1, 25, 80), before);
    ASSERT_FALSE(Pick("{End}", items, selection = 1));
    for (int row = 12; row <= 23; ++row) EXPECT_EQ(con.At(row, 45).ch, 179) << row;
    EXPECT_TRUE(HasText(22, 47, "F" + std::to_string(100 + c.entries) + ".TXT"));
    EXPECT_EQ(AttrAt(22, 47), 113);
    EXPECT_EQ(con.At(22, 60).ch, c.scrolls ? 25 : 179);
    EXPECT_EQ(con.At(23, 60).ch, 179);
    EXPECT_TRUE(HasText(24, 45, "\xC0" + std::string(14, '\xC4') + "\xD9"));
    EXPECT_EQ(AttrAt(25, 50), 8);  // the shadow
    // With this fill row 24 begins "zab" and row 23 "yza", so three characters are enough to tell
    // which of them the terminal shows.
    EXPECT_EQ(ShownRow(23).substr(0, 3), Row(24).substr(0, 3));
    if (c.scrolls) {
      // A page is eleven entries, as far as the last one allows.
      ASSERT_FALSE(Pick("{PgDn}", items, selection = 1));
      // With 12 entries the view can move by only one, so the top is 2; with 30 it moves a full
      // eleven, to 12.
      const int top = 1 + std::min(11, c.entries - 11);
      EXPECT_TRUE(HasText(12, 47, "F" + std::to_string(100 + top) + ".TXT"));
      EXPECT_EQ(AttrAt(12, 47), 113);  // the bar stays on its row
    }
  }
}

TEST_F(PickListTest, KeysMoveTheSelection) {
  struct Case {
    int entries;
    int start;
    const char* keys;
    int expected;
  };
  // With 30 entries the last possible top is 30 - 12 + 1 = 19, where repeated PgDn stops. A start
  // outside the list, 0 or 99, counts as 1. Up on the first entry stays put in a scrolling list
  // but wraps in one that fits: with five entries, two presses go 1, 5, 4.
  const Case cases[] = {
      {30, 1, "{PgDn}", 13}, {30, 1, "{PgDn}{PgDn}", 19}, {30, 1, "{PgDn}{PgDn}{PgDn}", 19},
      {30, 3, "{PgDn}", 15}, {30, 1, "{End}{PgUp}", 18},  {30, 1, "{PgUp}", 1},
      {30, 20, "{Home}", 1}, {30, 0, "{Down}", 2},        {30, 99, "", 1},
      {30, 1, "{Up}", 1},    {5, 3, "{PgDn}{PgUp}", 3},   {5, 1, "{Up}{Up}", 4},
      {30, 25, "", 25},
  };
  for (const Case& c : cases) {
    auto items = Numbered(c.entries);
    int selection = c.start;
    ASSERT_TRUE(Pick(std::string(c.keys) + "{Enter}", items, selection)) << c.keys;
    EXPECT_EQ(selection, c.expected) << c.entries << " entries, from " << c.start << ", " << c.keys;
    EXPECT_EQ(items[static_cast<size_t>(c.expected)],
              "F" + std::to_string(100 + c.expected) + ".TXT");
  }
}

TEST_F(PickListTest, PagingKeepsTheBarOnItsRow) {
  auto items = Numbered(30);
  int selection = 3;
  // The top goes from 1 to 13, so the third row holds entry 15 instead of 3.
  ASSERT_FALSE(Pick("{PgDn}", items, selection));
  EXPECT_TRUE(HasText(14, 47, "F115.TXT"));
  EXPECT_EQ(AttrAt(14, 47), 113);
  EXPECT_EQ(AttrAt(12, 47), 11);
}

TEST_F(PickListTest, FirstLetterSearch) {
  struct Case {
    int start;
    const char* keys;
    int expected;
  };
  // The search ignores case, begins after the current entry and wraps past the end; without a
  // match the selection stays. From entry 2, "r" passes NOTES.TXT and reaches README.TXT.
  const Case cases[] = {
      {3, "r", 1},  // from NOTES.TXT it wraps to README.TXT
      {3, "R", 1}, {1, "r", 2}, {2, "r", 1}, {2, "n", 3}, {3, "x", 3},  // no entry starts with x
      {1, "x", 1}, {1, "1", 1},
  };
  for (const Case& c : cases) {
    auto items = Items({"README.TXT", "RUN.BAT", "NOTES.TXT"});
    int selection = c.start;
    ASSERT_TRUE(Pick(std::string(c.keys) + "{Enter}", items, selection)) << c.keys;
    EXPECT_EQ(selection, c.expected) << "from " << c.start << " typing " << c.keys;
  }
}

TEST_F(PickListTest, SearchScrollsTheViewToTheMatch) {
  auto items = Numbered(20);
  items[18] = "ZEBRA.TXT";
  int selection = 1;
  ASSERT_FALSE(Pick("z", items, selection));
  // The view moves just far enough: with entry 7 on top, entry 18 is on the last row, 23.
  EXPECT_TRUE(HasText(23, 47, "ZEBRA.TXT"));
  EXPECT_EQ(AttrAt(23, 47), 113);
}

TEST_F(PickListTest, EscReturnsEscAndRestoresTheScreenExactly) {
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      con.Put(r, c, static_cast<uint8_t>('A' + (r * 7 + c) % 26), (r * 3 + c) % 256);
  const std::vector<uint16_t> before = con.SaveRect(1, 1, 25, 80);
  auto items = Numbered(13);
  int selection = 5;
  ASSERT_TRUE(Pick("{Down}{Down}{Esc}", items, selection));
  EXPECT_EQ(key, "\x1b");
  // Moves made before Esc are still written back, here 5 to 7, so a caller has to look at the key
  // and not at the selection.
  EXPECT_EQ(selection, 7);  // the caller treats Esc as no choice
  EXPECT_EQ(con.SaveRect(1, 1, 25, 80), before);
  EXPECT_TRUE(con.cursor.visible);
  EXPECT_EQ(con.cursor.row, 11);
  EXPECT_EQ(con.cursor.col, 45);
}

TEST_F(PickListTest, LongNameShownCutButReturnedWhole) {
  auto items = Items({"A.TXT       ", "VERYLONGFILENAME.TXT"});
  int selection = 2;
  ASSERT_FALSE(Pick("", items, selection));
  // A name has twelve columns, 47 to 58: eleven characters and the "~". A blank and the frame in
  // column 60 follow.
  EXPECT_TRUE(HasText(13, 47, "VERYLONGFIL~ \xB3"));
  ASSERT_TRUE(Pick("{Enter}", items, selection));
  EXPECT_EQ(items[static_cast<size_t>(selection)], "VERYLONGFILENAME.TXT");
}

TEST_F(PickListTest, SeparatorsAreDrawnAndSkipped) {
  auto items = Items({"ONE", "-", "TWO", "", ""});
  int selection = 1;
  ASSERT_FALSE(Pick("{Down}", items, selection));
  // The list replaces "-" in the caller's vector with the drawn line, so the second run below
  // starts from the line and must skip that too.
  EXPECT_EQ(items[2], std::string(12, '\xC4'));
  EXPECT_TRUE(HasText(13, 47, std::string(12, '\xC4')));
  EXPECT_EQ(con.At(15, 45).ch, 192);  // trailing empty elements are not shown
  EXPECT_EQ(AttrAt(14, 47), 113);
  ASSERT_TRUE(Pick("{Down}{Up}{Enter}", items, selection = 1));
  EXPECT_EQ(selection, 1);
}

}  // namespace
}  // namespace tnvx
