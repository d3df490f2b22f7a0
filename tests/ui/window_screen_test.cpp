// Message boxes: their frames, shadows and the rows they put back; the error
// box that says a file was written after all.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "support/screen_fixture.h"
#include "ui/error_box.h"
#include "ui/window.h"

namespace tnvx {
namespace {

class MessageBoxScreen : public testing::ScreenTest {
 protected:
  // Every cell a character and colour of its own (never the shadow's 8), so
  // that anything not put back shows.
  void FillScreen() {
    for (int r = 1; r <= con.Rows(); ++r)
      for (int c = 1; c <= 80; ++c) con.Put(r, c, 'a' + (r + c) % 26, (r * 3 + c) % 7 + 1);
  }
  std::vector<Cell> Cells() const {
    std::vector<Cell> cells;
    for (int r = 1; r <= con.Rows(); ++r)
      for (int c = 1; c <= 80; ++c) cells.push_back(con.At(r, c));
    return cells;
  }
};

TEST_F(MessageBoxScreen, FrameStyleAndShadowAndTheRowsPutBack) {
  struct Case {
    const char* what;
    BoxLayout box;
    uint8_t corner;   // top-left
    int inside_attr;  // a cell inside away from the text; -1: as it was
    bool shadow;
  };
  const Case cases[] = {
      {"single line, inside kept", {10, 45, 15, 77}, 218, -1, false},
      {"double line, cleared, shadow", {4, 30, 6, 49, 112, 112, 2, true}, 201, 112, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FillScreen();
    const std::vector<Cell> before = Cells();
    const int under_attr = AttrAt(c.box.r1 + 1, c.box.c2 - 1);
    const std::array lines = {ScreenText{c.box.r1 + 1, c.box.c1 + 2, 112, "Match not found!"}};
    ASSERT_FALSE(Run("", [&] { ShowMessageBoxOver(con, c.box, lines); }));
    EXPECT_EQ(con.At(c.box.r1, c.box.c1).ch, c.corner);
    EXPECT_EQ(AttrAt(c.box.r1, c.box.c1), c.box.frame_attr);
    EXPECT_TRUE(HasText(c.box.r1 + 1, c.box.c1 + 2, "Match not found!"));
    EXPECT_EQ(AttrAt(c.box.r1 + 1, c.box.c2 - 1), c.inside_attr < 0 ? under_attr : c.inside_attr);
    // The shadow: right of the box from its second row, below it from its third column.
    const int right = c.box.c2 + 1, below = c.box.r2 + 1;
    EXPECT_EQ(AttrAt(c.box.r1, right) == 8, false);
    EXPECT_EQ(AttrAt(c.box.r1 + 1, right + 1) == 8, c.shadow);
    EXPECT_EQ(AttrAt(below, right + 1) == 8, c.shadow);
    EXPECT_EQ(AttrAt(below, c.box.c1 + 2) == 8, c.shadow);
    EXPECT_EQ(AttrAt(below, c.box.c1 + 1) == 8, false);
    EXPECT_FALSE(con.cursor.visible);
    // After the key every cell is back, the shadow's row too.
    FillScreen();
    ASSERT_TRUE(Run("x", [&] { ShowMessageBoxOver(con, c.box, lines); }));
    EXPECT_TRUE(Cells() == before) << Dump();
  }
}

TEST_F(MessageBoxScreen, ErrorBoxSaysAFileWrittenWithoutItsFolderSynced) {
  struct Case {
    int r1;
    BoxName place;
    int top;  // where the box stands
    int name_row;
    int first_note_row;
  };
  // Three rows taller; a box that would pass row 22 moves up.
  const Case cases[] = {
      {12, BoxName::kOwnRow, 12, 15, 16},
      {17, BoxName::kOwnRow, 14, 17, 18},
      {10, BoxName::kOnFrame, 10, 10, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r1);
    FillScreen();
    const std::vector<Cell> before = Cells();
    const auto box = [&] {
      ShowErrorBox(con, 61, c.r1, 44, "OUT.PRO", c.place, Written::kFolderNotSynced);
    };
    ASSERT_FALSE(Run("", box));
    EXPECT_EQ(con.At(c.top, 44).ch, 218) << Dump();
    EXPECT_TRUE(HasText(c.top + 1, 47, "Error 61 occurred")) << Dump();
    EXPECT_TRUE(HasText(c.top + 2, 47, "Disk is full"));
    EXPECT_TRUE(HasText(c.name_row, 47, "OUT.PRO")) << Dump();
    EXPECT_EQ(AttrAt(c.name_row, 47), kErrorName);
    EXPECT_TRUE(HasText(c.first_note_row, 47, "The file was written, but its"));
    EXPECT_TRUE(HasText(c.first_note_row + 1, 47, "folder's entry may not be on"));
    EXPECT_TRUE(HasText(c.first_note_row + 2, 47, "disk yet."));
    EXPECT_TRUE(HasText(c.first_note_row + 3, 47, "Press any key to continue ..."));
    EXPECT_EQ(con.At(c.first_note_row + 4, 44).ch, 192);  // the bottom frame
    EXPECT_LE(c.first_note_row + 4, 22);
    FillScreen();
    ASSERT_TRUE(Run("x", box));
    EXPECT_TRUE(Cells() == before) << Dump();
  }
  // Without the note the box keeps its size.
  FillScreen();
  ASSERT_FALSE(Run("", [&] { ShowErrorBox(con, 61, 17, 44, "OUT.PRO"); }));
  EXPECT_TRUE(HasText(18, 47, "Error 61 occurred"));
  EXPECT_TRUE(HasText(21, 47, "Press any key to continue ..."));
  EXPECT_EQ(con.At(22, 44).ch, 192);
}

}  // namespace
}  // namespace tnvx
