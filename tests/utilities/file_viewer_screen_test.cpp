#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "console/virtual_terminal.h"
#include "files/limits.h"
#include "support/screen_fixture.h"
#include "utilities/file_viewer.h"

namespace tnvx {
namespace {

class FileViewerScreen : public testing::ScreenTest {
 protected:
  // The viewer as the file display runs it: at row 1, column 1, 78 x 23.
  bool View(std::string_view keys, const std::string& name, bool strip = false, int colour = 11,
            int64_t limit = kUtilitiesLimits.viewer_lines) {
    return Run(keys, [&] {
      con.Locate(1, 1);
      ViewFileWindow(con, name, {78, 23, colour, strip, limit});
    });
  }
  std::string Bytes(int row, int col, int length) const {
    return con.RowBytes(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(length));
  }
  uint8_t Ch(int row, int col) const { return con.At(row, col).ch; }
  static std::string Lines(int n, std::string_view prefix = "line ") {
    std::string text;
    for (int i = 1; i <= n; ++i) text += std::string(prefix) + std::to_string(i) + "\r\n";
    return text;
  }
};

TEST_F(FileViewerScreen, FrameTitleAndTracks) {
  dir.Write("notes.txt", Lines(3));
  EXPECT_FALSE(View("", "notes.txt"));
  EXPECT_EQ(Ch(1, 1), 201);
  EXPECT_EQ(Ch(1, 80), 187);
  EXPECT_EQ(Ch(1, 2), 205);
  // "[ NOTES.TXT ]" from position (80 - 9 - 4) \ 2 = 33, "[F3-Search]" from position 3.
  EXPECT_TRUE(HasText(1, 33, "[ NOTES.TXT ]"));
  EXPECT_TRUE(HasText(1, 3, "[F3-Search]"));
  EXPECT_EQ(Ch(2, 1), 186);
  EXPECT_EQ(Ch(2, 80), 24);
  EXPECT_EQ(Ch(3, 80), 4);
  EXPECT_EQ(Ch(4, 80), 177);
  EXPECT_EQ(Ch(24, 80), 25);
  // The tracks swap the colour into the background: colour 11 has low three bits 3, and 3 * 16 =
  // 48. The frame and text keep 11.
  EXPECT_EQ(AttrAt(2, 80), 48);
  EXPECT_EQ(AttrAt(2, 1), 11);
  // The bottom border starts with the corner, then the left arrow, the marker at its leftmost
  // place and the track.
  EXPECT_EQ(Bytes(25, 1, 4), "\xc8\x1b\x04\xb1");
  EXPECT_EQ(Ch(25, 79), 26);
  EXPECT_EQ(Ch(25, 80), 188);
  EXPECT_EQ(AttrAt(25, 1), 11);
  EXPECT_EQ(AttrAt(25, 2), 48);
  EXPECT_EQ(AttrAt(25, 79), 48);
  EXPECT_EQ(AttrAt(25, 80), 11);
  EXPECT_TRUE(HasText(2, 2, "line 1 "));
  EXPECT_TRUE(HasText(4, 2, "line 3 "));
  EXPECT_EQ(Bytes(5, 2, 78), std::string(78, ' '));
  EXPECT_EQ(AttrAt(5, 2), 11);
}

TEST_F(FileViewerScreen, TitleRulesForLongNames) {
  struct Case {
    int length;
    bool title;
    bool tag;
  };
  // The lengths sit on both sides of two limits: a title fits up to 73 characters, and the search
  // tag appears up to 62.
  for (const Case c : {Case{74, false, false}, Case{73, true, false}, Case{63, true, false},
                       Case{62, true, true}, Case{49, true, true}, Case{20, true, true}}) {
    SCOPED_TRACE(c.length);
    const std::string name = std::string(static_cast<size_t>(c.length - 4), 'n') + ".txt";
    dir.Write(name, "x\r\n");
    const std::string shown = std::string(static_cast<size_t>(c.length - 4), 'N') + ".TXT";
    EXPECT_FALSE(View("", name));
    const std::string top = con.RowBytes(1);
    EXPECT_EQ(
        top.find(shown) != std::string::npos || top.find(shown.substr(11)) != std::string::npos,
        c.title);
    EXPECT_EQ(top.substr(2, 11) == "[F3-Search]", c.tag);
  }
}

TEST_F(FileViewerScreen, ShortFileScrollsNowhere) {
  dir.Write("three.txt", Lines(3));
  EXPECT_FALSE(View("{Down}{PgDn}{End}", "three.txt"));
  EXPECT_TRUE(HasText(2, 2, "line 1"));
  EXPECT_EQ(Ch(3, 80), 4);  // the vertical marker stays where the frame put it
  for (int r = 4; r <= 23; ++r) EXPECT_EQ(Ch(r, 80), r == 3 ? 4 : 177) << r;
  // Three lines use rows 2 to 4; the rows after them must stay blank, with no text repeated by
  // scrolling.
  for (int r = 5; r <= 24; ++r) EXPECT_EQ(Bytes(r, 2, 78), std::string(78, ' ')) << r;
}

TEST_F(FileViewerScreen, TabsExpandAndStripClearsHighBits) {
  dir.Write("tabs.txt", "a\tb\r\n\t\tx\r\nabcdefgh\tZ\r\n\x82\xe9\x01t\x1b\r\n");
  EXPECT_FALSE(View("", "tabs.txt"));
  // Tab stops are 8 columns apart: "a" is followed by 7 blanks. A tab that already stands on a
  // stop, as after "abcdefgh", moves a full 8.
  EXPECT_EQ(Bytes(2, 2, 10), "a       b ");
  EXPECT_EQ(Bytes(3, 2, 18), std::string(16, ' ') + "x ");
  EXPECT_EQ(Bytes(4, 2, 18), "abcdefgh        Z ");
  EXPECT_EQ(Bytes(5, 2, 5), "\x82\xe9\x01t\x1b");
  EXPECT_FALSE(View("", "tabs.txt", true));
  // Stripping clears the top bit and then blanks control codes: 0xE9 becomes 0x69, "i", while 0x82
  // becomes 0x02 and shows as a blank, like 0x01 and 0x1B.
  EXPECT_EQ(Bytes(5, 2, 6), " i t  ");
}

TEST_F(FileViewerScreen, PagingToTheEndAndTheLimit) {
  dir.Write("long.txt", Lines(30));
  // The window shows 23 lines, so the last top line is 30 - 23 + 1 = 8. A full page down would
  // pass it and is cut back.
  EXPECT_FALSE(View("{PgDn}", "long.txt"));
  EXPECT_TRUE(HasText(2, 2, "line 8 "));  // the last page ends with line 30
  EXPECT_TRUE(HasText(24, 2, "line 30 "));
  // The top line goes 1, 8, 1, 2, 3, 2.
  EXPECT_FALSE(View("{PgDn}{PgUp}{Down}{Down}{Up}", "long.txt"));
  EXPECT_TRUE(HasText(2, 2, "line 2 "));
  EXPECT_FALSE(View("{End}{Home}", "long.txt"));
  EXPECT_TRUE(HasText(2, 2, "line 1 "));

  dir.Write("huge.txt", Lines(20000));
  EXPECT_FALSE(View("{End}", "huge.txt"));
  EXPECT_TRUE(HasText(24, 2, "line 16383 "));
  EXPECT_TRUE(HasText(2, 2, "line 16361 "));
  EXPECT_FALSE(View("{End}{Down}{PgDn}", "huge.txt"));
  EXPECT_TRUE(HasText(24, 2, "line 16383 "));
  // Complete index, window at the end: the marker sits low on the track.
  EXPECT_EQ(Ch(23, 80), 4);
  EXPECT_EQ(Ch(3, 80), 177);
}

TEST_F(FileViewerScreen, HorizontalScrollAndMarker) {
  dir.Write("wide.txt", std::string(200, 'w') + "END\r\nshort\r\n");
  std::string keys;
  // 130 steps right make text column 131 the first one shown. "END" starts at text column 201,
  // which lands on screen column 2 + 201 - 131 = 72.
  for (int i = 0; i < 130; ++i) keys += "{Right}";
  EXPECT_FALSE(View(keys, "wide.txt"));
  EXPECT_TRUE(HasText(2, 2 + 201 - 131, "END"));
  // Marker column (78 - 2) * 131 \ 203 = 49 from column 3.
  EXPECT_EQ(Ch(25, 3 + 49), 4);
  EXPECT_EQ(Ch(25, 3), 177);
  // Ctrl+Left jumps back to the first column, so the short second line is visible again and the
  // marker returns to its start.
  EXPECT_FALSE(View(keys + "{CtrlLeft}", "wide.txt"));
  EXPECT_TRUE(HasText(3, 2, "short"));
  EXPECT_EQ(Ch(25, 3), 4);
  // Left at the first column has no effect.
  EXPECT_FALSE(View("{Left}{Left}", "wide.txt"));
  EXPECT_TRUE(HasText(2, 2, "www"));
}

TEST_F(FileViewerScreen, SearchHighlightsAndTheNextKeyClearsIt) {
  dir.Write("find.txt", Lines(40, "entry ") + "the Needle here and a needle there\r\n" + Lines(30));
  // The search ignores case: "needle" finds "Needle" first. Four characters precede it, so it
  // covers columns 6 to 11, and the cells on both sides keep the normal attribute.
  EXPECT_FALSE(View("{F3}needle{Enter}", "find.txt"));
  // Line 41 is brought to the second row (top line 40).
  EXPECT_TRUE(HasText(2, 2, "entry 40"));
  EXPECT_TRUE(HasText(3, 2, "the Needle here"));
  EXPECT_EQ(AttrAt(3, 6), 112);
  EXPECT_EQ(AttrAt(3, 11), 112);
  EXPECT_EQ(AttrAt(3, 12), 11);
  EXPECT_EQ(AttrAt(3, 5), 11);
  // F3 and Enter again: the second occurrence in the same line.
  EXPECT_FALSE(View("{F3}needle{Enter}{F3}{Enter}", "find.txt"));
  EXPECT_EQ(AttrAt(3, 6), 11);
  // Enter without typing repeats the last text from behind the previous match. The second "needle"
  // follows 22 characters, so it starts at column 24.
  EXPECT_EQ(AttrAt(3, 24), 112);
  // Down scrolls and the highlight is gone.
  EXPECT_FALSE(View("{F3}needle{Enter}{Down}", "find.txt"));
  EXPECT_TRUE(HasText(2, 2, "the Needle"));
  for (int c = 2; c <= 79; ++c) ASSERT_EQ(AttrAt(2, c), 11) << c;
  // Near the end the last page is shown, the match lower in the window.
  dir.Write("end.txt", Lines(40) + "needle\r\n");
  EXPECT_FALSE(View("{F3}needle{Enter}", "end.txt"));
  EXPECT_TRUE(HasText(24, 2, "needle"));
  EXPECT_EQ(AttrAt(24, 2), 112);
}

TEST_F(FileViewerScreen, SearchBoxAndMatchNotFound) {
  dir.Write("find.txt", Lines(3));
  // The keys run out while the box is open, so its frame, prompt and input field can be checked on
  // the screen.
  EXPECT_FALSE(View("{F3}", "find.txt"));
  EXPECT_TRUE(HasText(6, 11, " Enter Search Text: "));
  EXPECT_EQ(Ch(4, 10), 201);
  EXPECT_EQ(Ch(5, 31), 218);
  EXPECT_EQ(AttrAt(5, 71), 8);
  EXPECT_EQ(AttrAt(9, 12), 8);
  EXPECT_EQ(AttrAt(6, 32), 112);

  EXPECT_FALSE(View("{F3}absent{Enter}", "find.txt"));
  EXPECT_TRUE(HasText(5, 32, "Match not found!"));
  EXPECT_EQ(Ch(4, 30), 201);
  EXPECT_EQ(AttrAt(5, 50), 8);
  EXPECT_EQ(AttrAt(7, 32), 8);
  // After a key the box is gone and the page is as before.
  EXPECT_FALSE(View("{F3}absent{Enter}x", "find.txt"));
  EXPECT_TRUE(HasText(5, 2, "          "));
  EXPECT_TRUE(HasText(2, 2, "line 1"));

  // A file of one line searched in vain ends too.
  dir.Write("one.txt", "only line");
  // With no second line and no line end, the search must still stop at the end of the file.
  EXPECT_FALSE(View("{F3}zzz{Enter}", "one.txt"));
  EXPECT_TRUE(HasText(5, 32, "Match not found!"));
}

TEST_F(FileViewerScreen, WholeFilesAreShownAndSearchedToTheirLastLine) {
  dir.Write("huge.txt", Lines(20000));
  EXPECT_FALSE(View("{End}", "huge.txt", false, 11, kNoLimit));
  EXPECT_TRUE(HasText(24, 2, "line 20000 "));
  EXPECT_TRUE(HasText(2, 2, "line 19978 "));
  EXPECT_FALSE(View("{F3}line 18000{Enter}", "huge.txt", false, 11, kNoLimit));
  EXPECT_TRUE(HasText(3, 2, "line 18000 ")) << Dump();  // its line below the top one
  EXPECT_EQ(AttrAt(3, 2), 112);
  // Within the limit the same text is not there.
  EXPECT_FALSE(View("{F3}line 18000{Enter}", "huge.txt"));
  EXPECT_TRUE(HasText(5, 32, "Match not found!"));
}

// The viewer on a terminal of its own, which cuts the file short as a key arrives, as
// truncate or an editor writing in place would.
class ShrinkingFileViewer : public FileViewerScreen {
 protected:
  class CuttingTerminal : public testing::ShowingTerminal {
   public:
    std::optional<Event> PollEvent(int timeout_ms) override {
      std::optional<Event> event = ShowingTerminal::PollEvent(timeout_ms);
      if (event && keys_handed++ == cut_at) cut();
      return event;
    }
    std::function<void()> cut;
    int cut_at = 0;
    int keys_handed = 0;
  };
  // Views the file with the keys; as the key numbered `cut_at` (from 0) is handed over,
  // the file is cut to `size` bytes.
  void ViewCut(std::string_view keys, int cut_at, const std::string& name, uintmax_t size) {
    CuttingTerminal screen;
    screen.Keys(keys);
    screen.cut_at = cut_at;
    screen.cut = [&] { std::filesystem::resize_file(dir.path() / name, size); };
    Console own(screen);
    try {
      own.Locate(1, 1);
      ViewFileWindow(own, name, {78, 23, 11, false});
    } catch (const ScriptExhausted&) {
    }
    shown = screen.shown.Dump();  // the screen the viewer waited on last
  }
  std::string shown;
};

TEST_F(ShrinkingFileViewer, AFileCutShortUnderTheViewerShowsAndFindsNoLinePastItsEnd) {
  // 40 lines of 8 and 9 bytes, all indexed (End), then cut to 50 bytes: six lines and the
  // first bytes of line 7. The last page is then the file's first page.
  dir.Write("cut.txt", Lines(40));
  ViewCut("{End}{Home}{End}", 1, "cut.txt", 50);
  EXPECT_NE(shown.find("║line 1 "), std::string::npos) << shown;
  EXPECT_NE(shown.find("║li "), std::string::npos) << shown;
  EXPECT_EQ(shown.find("line 18"), std::string::npos) << shown;
  ViewCut("{End}{F3}line 30{Enter}", 1, "cut.txt", 50);
  EXPECT_NE(shown.find("Match not found!"), std::string::npos) << shown;
}

TEST_F(FileViewerScreen, EscPutsTheScreenBackAndMissingFilesCloseAtOnce) {
  dir.Write("a.txt", Lines(5));
  con.Cls();
  con.PrintAt("underneath", 10, 30, 14);
  // The screen and cursor are recorded before the viewer opens. Esc must restore both, even after
  // scrolling and a search box have drawn over them.
  const std::string before = con.Dump();
  const CursorState cursor = con.cursor;
  EXPECT_TRUE(View("{Down}{F3}line{Enter}{Esc}", "a.txt"));
  EXPECT_EQ(con.Dump(), before);
  EXPECT_EQ(AttrAt(10, 30), 14);
  EXPECT_EQ(con.cursor, cursor);
  EXPECT_TRUE(View("", "missing.txt"));
  EXPECT_EQ(con.Dump(), before);
  std::filesystem::create_directory("adir");
  // A directory is treated like a missing file: the viewer returns at once and leaves the screen
  // untouched.
  EXPECT_TRUE(View("", "adir"));
  EXPECT_EQ(con.Dump(), before);
}

TEST_F(FileViewerScreen, MonochromeColours) {
  dir.Write("a.txt", Lines(30));
  EXPECT_FALSE(View("", "a.txt", false, 2));
  EXPECT_EQ(AttrAt(2, 2), 2);
  // The same rule as for colour 11: 2 * 16 = 32.
  EXPECT_EQ(AttrAt(2, 80), 32);
  EXPECT_EQ(AttrAt(25, 40), 32);
}

}  // namespace
}  // namespace tnvx
