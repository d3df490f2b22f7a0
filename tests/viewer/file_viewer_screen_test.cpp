#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/virtual_terminal.h"
#include "files/files.h"
#include "files/limits.h"
#include "files/text.h"
#include "support/screen_fixture.h"
#include "viewer/file_viewer.h"

namespace tnvx {
namespace {

constexpr int kBlinking = 0x80 | 13;

// "line 1" ... "line n", CR LF.
std::string NumberedLines(int n, std::string_view prefix = "line ") {
  std::string out;
  for (int k = 1; k <= n; ++k) out += std::string(prefix) + std::to_string(k) + "\r\n";
  return out;
}

// Keeps a copy of every screen presented: a box that covers the window is
// put back when the key script runs dry inside it, so tests look at what the
// user saw at each key wait. Counts the polls that do not wait, to see the
// idle-time indexing.
class RecordingTerminal : public VirtualTerminal {
 public:
  void Present(const Screen& screen) override {
    VirtualTerminal::Present(screen);
    shown = screen;
    dumps.push_back(last_dump);
  }
  std::optional<Event> PollEvent(int timeout_ms) override {
    if (timeout_ms == 0) ++immediate_polls;
    if (on_poll) on_poll();
    std::optional<Event> event = VirtualTerminal::PollEvent(timeout_ms);
    if (event && on_key) on_key(event->key);
    return event;
  }
  // Runs as each key is handed over, before the program sees it.
  std::function<void(const std::string&)> on_key;
  // Runs at every poll.
  std::function<void()> on_poll;
  Screen shown;
  std::vector<std::string> dumps;
  int immediate_polls = 0;
};

class ViewerScreenTest : public ::testing::Test {
 protected:
  ViewerScreenTest() : con(term), app(con) {
    BuildColourSet(app, false);
    app.install_dir = dir.path().string();
  }
  ~ViewerScreenTest() override { SetFaultHook({}); }

  // Runs the viewer with the keys; true when it ended before they ran out.
  bool Run(std::string_view keys) {
    term.Keys(keys);
    try {
      RunFileViewer(app);
    } catch (const ScriptExhausted&) {
      return false;
    }
    return true;
  }
  // Views `bytes` as view.txt with the keys after the name.
  bool View(const std::string& bytes, std::string_view keys) {
    dir.Write("view.txt", bytes);
    return Run("view.txt{Enter}" + std::string(keys));
  }

  // ---- the screen as last shown ----
  ::testing::AssertionResult HasText(int row, int col, std::string_view text) const {
    const std::string got =
        term.shown.RowBytes(row).substr(static_cast<size_t>(col - 1), text.size());
    if (got == text) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at row " << row << ", column " << col << " expected \""
                                         << text << "\" but found \"" << got << "\"\n"
                                         << term.shown.Dump();
  }
  int AttrAt(int row, int col) const { return term.shown.At(row, col).attr; }
  std::string RowBytes(int row) const { return term.shown.RowBytes(row); }
  std::string Dump() const { return term.shown.Dump(); }
  // The text of window row i (from 1), without trailing blanks.
  std::string WindowRow(int i) const { return TrimRight(RowBytes(6 + i)); }
  bool EndOfFileShown() const {
    return HasText(5, 44, "End of File") && AttrAt(5, 44) == kBlinking;
  }
  bool EverShown(std::string_view text) const {
    for (const std::string& d : term.dumps)
      if (d.find(text) != std::string::npos) return true;
    return false;
  }

  testing::ScratchDir dir;
  RecordingTerminal term;
  Console con;
  App app;
};

// ---- the prompt ------------------------------------------------------------------

TEST_F(ViewerScreenTest, PromptWindowAndEscLeaves) {
  EXPECT_FALSE(Run(""));
  EXPECT_TRUE(HasText(5, 44, " File Viewer "));
  EXPECT_EQ(AttrAt(5, 44), kTitle);
  EXPECT_TRUE(HasText(7, 45, "File to view:  "));
  EXPECT_EQ(AttrAt(9, 45), kField);
  EXPECT_EQ(AttrAt(9, 77), kField);
  EXPECT_TRUE(HasText(5, 42, "\xda"));  // the window's frame
  EXPECT_TRUE(HasText(16, 80, "\xd9"));
  EXPECT_TRUE(Run("{Esc}"));
}

TEST_F(ViewerScreenTest, HelpTopicsOfThePromptAndTheScreen) {
  std::filesystem::copy_file(std::string(TNVX_SOURCE_DIR) + "/data/TNVX.HLP",
                             dir.path() / "TNVX.HLP");
  EXPECT_FALSE(Run("{F1}"));
  EXPECT_NE(Dump().find(" HELP:  File Viewer "), std::string::npos) << Dump();
  EXPECT_FALSE(View("text\r\n", "{F1}"));
  EXPECT_NE(Dump().find(" HELP:  Viewing/Searching/Record Stepping a File "), std::string::npos)
      << Dump();
}

TEST_F(ViewerScreenTest, ThePromptKeepsWhatWasTypedAcrossTheCommands) {
  dir.Write("abc", "the file abc\r\n");
  dir.Write("tnutil", "#!/bin/sh\nexit 0\n");  // the utilities program beside the program
  ::chmod(dir.Join("tnutil").c_str(), 0755);
  const testing::ScopedEnv shell("SHELL", "/bin/true");
  for (const char* command : {"{F9}", "{CtrlF1}", "{F2}{Esc}", "{AltF5}{Esc}"}) {
    SCOPED_TRACE(command);
    term.events.clear();
    EXPECT_FALSE(Run(std::string("abc") + command));
    EXPECT_TRUE(HasText(9, 45, "abc "));
    EXPECT_FALSE(Run(std::string("abc") + command + "{Enter}"));
    EXPECT_EQ(WindowRow(1), "the file abc");
  }
}

TEST_F(ViewerScreenTest, RefusedNamesComeBackToAnEmptyPrompt) {
  dir.Write("empty.txt", "");
  std::filesystem::create_directory(dir.path() / "folder");
  struct RefusalCase {
    const char* name;
    std::string keys;
    int row, col;
    std::string text;
  };
  const RefusalCase cases[] = {
      {"wildcards", "*.txt{Enter}", 11, 47, "The wildcards * and ? do not"},
      {"missing", "nothere.txt{Enter}", 11, 45, "NOTHERE.TXT does not exist in the"},
      {"missing, long name cut", "a-very-long-name.txt{Enter}", 11, 45,
       "ONG-NAME.TXT does not exist in the"},
      {"zero-length", "empty.txt{Enter}", 11, 45, "EMPTY.TXT is a zero-length file"},
      {"a directory", "folder{Enter}", 13, 47, "Error 75 occurred"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Run(c.keys));
    EXPECT_TRUE(HasText(c.row, c.col, c.text));
    // After any key: the prompt again, with an empty field.
    EXPECT_FALSE(Run(c.keys + "x"));
    EXPECT_TRUE(HasText(9, 45, std::string(33, ' ')));
    EXPECT_TRUE(HasText(c.row, c.col, std::string(c.text.size(), ' ')));
  }
  EXPECT_FALSE(Run("nothere.txt{Enter}"));
  EXPECT_TRUE(HasText(14, 45, "Press any key to continue ...")) << Dump();
  EXPECT_FALSE(Run("empty.txt{Enter}"));
  EXPECT_TRUE(HasText(12, 45, "and cannot be viewed."));
  EXPECT_TRUE(HasText(14, 45, "Press any key to continue ..."));
  EXPECT_EQ(AttrAt(11, 45), kErrorName);
}

TEST_F(ViewerScreenTest, AnUnreadableFileShowsTheErrorBoxAndThePromptAgain) {
  dir.Write("secret.txt", "text\r\n");
  SetFaultHook([](FileOp op, const std::string& path) {
    return op == FileOp::Open && path.ends_with("secret.txt") ? EACCES : 0;
  });
  EXPECT_FALSE(Run("secret.txt{Enter}"));
  EXPECT_TRUE(HasText(13, 47, "Error 75 occurred"));
  EXPECT_TRUE(HasText(14, 47, "Access denied")) << Dump();
  EXPECT_FALSE(Run("secret.txt{Enter}x"));
  EXPECT_TRUE(HasText(7, 45, "File to view:  "));
  EXPECT_TRUE(HasText(9, 45, std::string(33, ' ')));
}

// ---- the viewing screen --------------------------------------------------------------

TEST_F(ViewerScreenTest, TheScreensRowsAndColours) {
  EXPECT_FALSE(View(NumberedLines(40), ""));
  EXPECT_TRUE(HasText(24, 1, "F1 Help  F3 Text Search  F4 Move to Line  F7 Exit  F8 \"Record\""));
  EXPECT_TRUE(HasText(25, 48, "\x18 \x19 PgUp PgDn Ctrl-PgUp Ctrl-PgDn"));
  EXPECT_TRUE(HasText(5, 1, "Bottom Line  16 "));
  EXPECT_EQ(AttrAt(5, 14), kTitle);
  EXPECT_TRUE(HasText(5, 21, "File  VIEW.TXT"));
  EXPECT_EQ(AttrAt(5, 27), kTitle);
  EXPECT_TRUE(HasText(5, 44, std::string(11, ' ')));
  EXPECT_EQ(WindowRow(1), "line 1");
  EXPECT_EQ(WindowRow(16), "line 16");
  EXPECT_EQ(AttrAt(7, 1), kText);
  EXPECT_EQ(AttrAt(22, 80), kText);
  EXPECT_EQ(RowBytes(5).find("Lines:"), std::string::npos);
  EXPECT_TRUE(View(NumberedLines(40), "{Esc}"));
  EXPECT_TRUE(View(NumberedLines(40), "{F7}"));
}

TEST_F(ViewerScreenTest, ShortFilesShowWholeAndDoNotMove) {
  for (int n : {1, 16}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(View(NumberedLines(n), "{Down}{PgDn}{F8}"));
    EXPECT_TRUE(EndOfFileShown()) << Dump();
    EXPECT_TRUE(HasText(5, 13, NumberText(n)));
    EXPECT_EQ(WindowRow(1), "line 1");
    EXPECT_EQ(WindowRow(n), "line " + std::to_string(n));
    if (n < 16) {
      EXPECT_EQ(WindowRow(n + 1), "");
    }
  }
}

TEST_F(ViewerScreenTest, SeventeenLinesDownOnce) {
  EXPECT_FALSE(View(NumberedLines(17), ""));
  EXPECT_FALSE(HasText(5, 44, "End of File"));
  EXPECT_FALSE(View(NumberedLines(17), "{Down}"));
  EXPECT_EQ(WindowRow(1), "line 2");
  EXPECT_EQ(WindowRow(16), "line 17");
  EXPECT_TRUE(HasText(5, 13, " 17 "));
  EXPECT_TRUE(EndOfFileShown());
  EXPECT_FALSE(View(NumberedLines(17), "{Down}{Down}{Up}{Up}{Up}"));
  EXPECT_EQ(WindowRow(1), "line 1");
}

TEST_F(ViewerScreenTest, PagingKeys) {
  const std::string file = NumberedLines(40);
  struct PageCase {
    const char* keys;
    int top;
  };
  const PageCase cases[] = {
      {"{PgDn}", 17},
      {"{PgDn}{PgDn}", 25},  // the last page ends with line 40
      {"{PgDn}{PgDn}{PgDn}", 25},
      {"{PgDn}{PgDn}{PgUp}", 9},
      {"{PgDn}{PgUp}{PgUp}", 1},
      {"{Down}{Down}{CtrlPgUp}", 1},
      {"{CtrlPgDn}", 25},
      {"{CtrlPgDn}{Down}", 25},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_FALSE(View(file, c.keys));
    EXPECT_EQ(WindowRow(1), "line " + std::to_string(c.top));
  }
}

TEST_F(ViewerScreenTest, LineEndsAndTheLastLines) {
  EXPECT_FALSE(View("one\ntwo\r\nthree", ""));
  EXPECT_EQ(WindowRow(1), "one");
  EXPECT_EQ(WindowRow(2), "two");
  EXPECT_EQ(WindowRow(3), "three");
  EXPECT_TRUE(HasText(5, 13, " 3 "));
  // A Ctrl-Z after the last line end is one more, empty line.
  EXPECT_FALSE(View("one\r\ntwo\r\n\x1a", ""));
  EXPECT_TRUE(HasText(5, 13, " 3 "));
  EXPECT_EQ(WindowRow(3), "");
  EXPECT_EQ(AttrAt(9, 1), kText);
}

TEST_F(ViewerScreenTest, ALongLineIsShownWholeByScrollingRight) {
  std::string line;
  for (int k = 0; k < 300; ++k) line += static_cast<char>('a' + k % 26);
  const std::string file = "short\r\n" + line + "\r\n";
  EXPECT_FALSE(View(file, ""));
  EXPECT_EQ(WindowRow(2), line.substr(0, 80));
  std::string keys;
  for (int k = 0; k < 250; ++k) keys += "{Right}";
  EXPECT_FALSE(View(file, keys));
  EXPECT_EQ(WindowRow(2), line.substr(250));
  EXPECT_EQ(WindowRow(1), "");
  // Right stops once the longest line has scrolled out: H may reach 301.
  keys.clear();
  for (int k = 0; k < 400; ++k) keys += "{Right}";
  EXPECT_FALSE(View(file, keys + "{Left}"));
  EXPECT_EQ(WindowRow(2), line.substr(299));
  EXPECT_FALSE(View(file, keys + "{CtrlLeft}"));
  EXPECT_EQ(WindowRow(2), line.substr(0, 80));
  EXPECT_FALSE(View(file, "{Left}"));
  EXPECT_EQ(WindowRow(1), "short");
}

TEST_F(ViewerScreenTest, TwentyThousandLinesAgainstTheLimit) {
  const std::string file = NumberedLines(20000);
  EXPECT_FALSE(View(file, ""));
  EXPECT_TRUE(HasText(5, 57, "Lines:  12500 of 20000 ")) << Dump();
  EXPECT_EQ(AttrAt(5, 65), kTitle);
  EXPECT_EQ(AttrAt(5, 71), kText);
  EXPECT_EQ(AttrAt(5, 75), kTitle);
  EXPECT_FALSE(View(file, "{CtrlPgDn}"));
  EXPECT_EQ(WindowRow(1), "line 12485");
  EXPECT_EQ(WindowRow(16), "line 12500");
  EXPECT_TRUE(EndOfFileShown());
  EXPECT_TRUE(HasText(5, 13, " 12500 "));
  EXPECT_FALSE(View(file, "{CtrlPgDn}{PgDn}{Down}"));
  EXPECT_EQ(WindowRow(16), "line 12500");
  EXPECT_FALSE(View(file, "{F4}"));
  EXPECT_TRUE(HasText(12, 25, "Choose line 1 to 12500 "));
  EXPECT_FALSE(View(file, "{F4}12500{Enter}"));
  EXPECT_EQ(WindowRow(16), "line 12500");
}

TEST_F(ViewerScreenTest, WholeFilesAreViewedAndSearchedToTheirLastLine) {
  app.limits = kWholeFileLimits;
  const std::string file = NumberedLines(20000);
  EXPECT_FALSE(View(file, ""));
  EXPECT_FALSE(HasText(5, 57, "Lines:")) << Dump();
  EXPECT_FALSE(View(file, "{CtrlPgDn}"));
  EXPECT_EQ(WindowRow(16), "line 20000");
  EXPECT_TRUE(EndOfFileShown());
  EXPECT_TRUE(HasText(5, 13, " 20000 "));
  EXPECT_FALSE(View(file, "{F4}"));
  EXPECT_TRUE(HasText(12, 25, "Choose line 1 to 20000 "));
  EXPECT_FALSE(View(file, "{F4}16000{Enter}"));
  EXPECT_EQ(WindowRow(1), "line 16000");
  // A text only past line 12500: found and shown, the way back to line 1 wraps.
  EXPECT_FALSE(View(file + "the word\r\n", "{F3}the word{Enter}"));
  EXPECT_EQ(WindowRow(16), "the word") << Dump();
  EXPECT_EQ(AttrAt(22, 1), 112);  // the match
  EXPECT_FALSE(View(file, "{CtrlPgDn}{F3}line 14{Enter}"));
  EXPECT_EQ(WindowRow(2), "line 14") << Dump();
  EXPECT_FALSE(View(file, "{F3}not there{Enter}"));
  EXPECT_TRUE(HasText(18, 34, "is not found")) << Dump();
}

TEST_F(ViewerScreenTest, WholeFilesTakeAsManyDigitsAsTheyHaveLines) {
  app.limits = kWholeFileLimits;
  // Move to line: a field of six digits in a box grown to hold it.
  const std::string file = NumberedLines(123456);
  EXPECT_FALSE(View(file, "{F4}"));
  EXPECT_TRUE(HasText(12, 25, "Choose line 1 to 123456 ")) << Dump();
  EXPECT_EQ(AttrAt(12, 49), kText);
  EXPECT_EQ(AttrAt(12, 50), kField);
  EXPECT_EQ(AttrAt(12, 55), kField);
  EXPECT_FALSE(View(file, "{F4}123000{Enter}"));
  EXPECT_EQ(WindowRow(1), "line 123000");
  // A bottom line of eight digits moves the file's name on.
  EXPECT_FALSE(View(std::string(12345678, '\n'), "{CtrlPgDn}"));
  EXPECT_TRUE(HasText(5, 1, "Bottom Line  12345678 File  VIEW.TXT")) << Dump();
}

TEST_F(ViewerScreenTest, ACountPastAMillionStaysOnTheHeaderRow) {
  EXPECT_FALSE(View(std::string(1234567, '\n'), ""));
  // From column 56 instead of 57, so that the count ends in column 80.
  EXPECT_TRUE(HasText(5, 56, "Lines:  12500 of 1234567 ")) << Dump();
  EXPECT_EQ(RowBytes(6), std::string(80, ' '));
}

TEST_F(ViewerScreenTest, ProgressBoxWhileIndexingAndTheRowsItCovered) {
  // A short file: the progress box lies below the window and must go again.
  EXPECT_FALSE(View(NumberedLines(5), "{CtrlPgDn}"));
  EXPECT_TRUE(EverShown("Indexing line:"));
  EXPECT_EQ(RowBytes(17), std::string(80, ' '));
}

// ---- move to line (F4) --------------------------------------------------------------------

TEST_F(ViewerScreenTest, MoveToLineBoxAndItsRefusals) {
  const std::string file = NumberedLines(100);
  EXPECT_FALSE(View(file, "{F4}"));
  EXPECT_TRUE(HasText(10, 24, " Move to line "));
  EXPECT_TRUE(HasText(12, 25, "Choose line 1 to 100 "));
  EXPECT_EQ(AttrAt(12, 49), kField);
  EXPECT_EQ(AttrAt(10, 22), kTitle);  // the frame
  for (const char* entry : {"{Enter}", "0{Enter}", "101{Enter}", "{F2}"}) {
    SCOPED_TRACE(entry);
    EXPECT_FALSE(View(file, std::string("{F4}") + entry));
    EXPECT_TRUE(HasText(10, 24, " Move to line ")) << "the box comes back";
    EXPECT_EQ(WindowRow(1), "line 1");
  }
  EXPECT_FALSE(View(file, "{F4}50{Enter}"));
  EXPECT_EQ(WindowRow(1), "line 50");
  EXPECT_FALSE(HasText(10, 24, " Move to line "));
  EXPECT_FALSE(View(file, "{F4}5{Esc}"));
  EXPECT_EQ(WindowRow(1), "line 1");
  EXPECT_FALSE(View(file, "{F4}{Up}"));
  EXPECT_EQ(WindowRow(1), "line 1");
  // Near the end the window moves back so that the last line is at the bottom.
  EXPECT_FALSE(View(file, "{F4}95{Enter}"));
  EXPECT_EQ(WindowRow(1), "line 85");
  EXPECT_EQ(WindowRow(16), "line 100");
  // In a short file the box lies partly below the window and goes again.
  EXPECT_FALSE(View(NumberedLines(3), "{F4}2{Enter}"));
  EXPECT_EQ(WindowRow(1), "line 1");
  EXPECT_EQ(RowBytes(12), std::string(80, ' '));
}

// ---- search (F3) --------------------------------------------------------------------------

TEST_F(ViewerScreenTest, SearchBoxAndFieldKeepTheText) {
  EXPECT_FALSE(View(NumberedLines(30), "{F3}"));
  EXPECT_TRUE(HasText(13, 11, " Enter Search Text: "));
  EXPECT_EQ(AttrAt(13, 32), kField);
  EXPECT_EQ(AttrAt(13, 68), kField);
  EXPECT_TRUE(HasText(12, 31, "\xda"));
  EXPECT_FALSE(View(NumberedLines(30), "{F3}line 2{Enter}{F3}"));
  EXPECT_TRUE(HasText(13, 32, "LINE 2 "));
}

TEST_F(ViewerScreenTest, SearchFindsMovesAndHighlights) {
  const std::string file =
      NumberedLines(40) + "the needle is here\r\n" + NumberedLines(20, "tail ");
  EXPECT_FALSE(View(file, "{F3}NEEDLE{Enter}"));
  // Line 41 is found: the window shows line 40 at its top.
  EXPECT_EQ(WindowRow(1), "line 40");
  EXPECT_EQ(WindowRow(2), "the needle is here");
  for (int c = 5; c <= 10; ++c) EXPECT_EQ(AttrAt(8, c), kField) << c;
  EXPECT_EQ(AttrAt(8, 4), kText);
  EXPECT_EQ(AttrAt(8, 11), kText);
  // The highlight goes with the next key.
  EXPECT_FALSE(View(file, "{F3}needle{Enter}{Down}"));
  EXPECT_EQ(AttrAt(7, 5), kText);
  EXPECT_EQ(AttrAt(8, 5), kText);
  // A key of one character is ignored and the highlight stays.
  EXPECT_FALSE(View(file, "{F3}needle{Enter}x"));
  EXPECT_EQ(AttrAt(8, 5), kField);
}

TEST_F(ViewerScreenTest, SearchAgainFindsTheNextOccurrenceAlsoInTheSameLine) {
  const std::string file = "abc x abc\r\nnone\r\nabc\r\n";
  EXPECT_FALSE(View(file, "{F3}abc{Enter}"));
  EXPECT_EQ(AttrAt(7, 1), kField);
  EXPECT_FALSE(View(file, "{F3}abc{Enter}{F3}{Enter}"));
  EXPECT_EQ(AttrAt(7, 1), kText);
  EXPECT_EQ(AttrAt(7, 7), kField);
  EXPECT_FALSE(View(file, "{F3}abc{Enter}{F3}{Enter}{F3}{Enter}"));
  EXPECT_EQ(AttrAt(9, 1), kField);
  // ... and wraps round to the first match again.
  EXPECT_FALSE(View(file, "{F3}abc{Enter}{F3}{Enter}{F3}{Enter}{F3}{Enter}"));
  EXPECT_EQ(AttrAt(7, 1), kField);
  EXPECT_EQ(AttrAt(9, 1), kText);
}

TEST_F(ViewerScreenTest, AMatchInTheLastLineShowsTheLastPage) {
  const std::string file = NumberedLines(40) + "final word";
  EXPECT_FALSE(View(file, "{F3}WORD{Enter}"));
  EXPECT_EQ(WindowRow(16), "final word");
  EXPECT_EQ(AttrAt(22, 7), kField);
  EXPECT_TRUE(EndOfFileShown());
}

TEST_F(ViewerScreenTest, AMatchAtCharacter120ScrollsToColumn41) {
  const std::string file = "first\r\n" + std::string(119, '.') + "target\r\n";
  EXPECT_FALSE(View(file, "{F3}target{Enter}"));
  // H = 80: the window shows the line from its character 80.
  EXPECT_EQ(WindowRow(2), std::string(40, '.') + "target");
  for (int c = 41; c <= 46; ++c) EXPECT_EQ(AttrAt(8, c), kField) << c;
  EXPECT_EQ(AttrAt(8, 40), kText);
  // A match left of the window brings column 1 back.
  EXPECT_FALSE(View(file, "{F3}target{Enter}{F3}{AltC}first{Enter}"));
  EXPECT_EQ(WindowRow(1), "first");
  EXPECT_EQ(AttrAt(7, 1), kField);
}

TEST_F(ViewerScreenTest, ATextThatDoesNotOccurIsNotFound) {
  const std::string file = NumberedLines(40);
  EXPECT_FALSE(View(file, "{PgDn}{F3}absent{Enter}"));
  EXPECT_TRUE(HasText(17, 37, "ABSENT")) << Dump();  // 40 - 6/2
  EXPECT_TRUE(HasText(18, 34, "is not found"));      // 37 + 3 - 6
  EXPECT_TRUE(HasText(16, 18, "\xda"));
  EXPECT_TRUE(HasText(19, 62, "\xd9"));
  // The window has not moved, and after a key the box is gone.
  EXPECT_EQ(WindowRow(1), "line 17");
  EXPECT_FALSE(View(file, "{PgDn}{F3}absent{Enter}x"));
  EXPECT_EQ(WindowRow(11), "line 27");
  EXPECT_EQ(WindowRow(13), "line 29");
}

TEST_F(ViewerScreenTest, NotFoundInAFilePastTheLimitSaysWhatWasSearched) {
  // The word stands in line 12501: past what can be viewed, so it is not found, and the box
  // says that only the first 12500 lines were searched.
  const std::string file = NumberedLines(12500) + "the word\r\n";
  EXPECT_FALSE(View(file, "{F3}word{Enter}"));
  EXPECT_TRUE(HasText(17, 38, "WORD")) << Dump();
  EXPECT_TRUE(HasText(18, 22, "is not found in the first 12500 lines")) << Dump();  // 40 - 37/2
  EXPECT_TRUE(HasText(16, 18, "\xda"));
  EXPECT_TRUE(HasText(19, 62, "\xd9"));
}

TEST_F(ViewerScreenTest, TheNotFoundBoxRoundsHalvesToEven) {
  struct CentreCase {
    const char* text;
    int text_col, words_col;
  };
  // n = 5: 37.5 -> 38, 38 + 2.5 - 6 = 34.5 -> 34; n = 3: 38.5 -> 38, 33.5 -> 34;
  // n = 1: 39.5 -> 40, 34.5 -> 34; n = 7: 36.5 -> 36, 33.5 -> 34.
  const CentreCase cases[] = {
      {"abcde", 38, 34}, {"abc", 38, 34}, {"q", 40, 34}, {"abcdefg", 36, 34}};
  for (const CentreCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(View("zzz\r\n", std::string("{F3}") + c.text + "{Enter}"));
    EXPECT_TRUE(HasText(17, c.text_col, ToUpper(c.text))) << Dump();
    EXPECT_TRUE(HasText(18, c.words_col, "is not found"));
  }
}

TEST_F(ViewerScreenTest, SearchStopsWithoutEnterOrText) {
  EXPECT_FALSE(View(NumberedLines(30), "{F3}line 9{Esc}"));
  EXPECT_EQ(WindowRow(1), "line 1");
  EXPECT_EQ(AttrAt(15, 1), kText);
  EXPECT_FALSE(View(NumberedLines(30), "{F3}{Enter}"));
  EXPECT_EQ(WindowRow(1), "line 1");
  EXPECT_EQ(WindowRow(10), "line 10");  // the boxes are gone
  EXPECT_EQ(WindowRow(11), "line 11");
}

// ---- next record (F8) --------------------------------------------------------------------

std::string RecordFile(int records, int lines_each) {
  std::string out;
  for (int r = 1; r <= records; ++r) {
    out += "\r\nRecord - " + std::to_string(r) + " \r\n\r\n";
    for (int k = 1; k <= lines_each; ++k)
      out += "text " + std::to_string(r) + "." + std::to_string(k) + "\r\n";
  }
  return out;
}

TEST_F(ViewerScreenTest, NextRecordBringsTheNextHeaderToTheTop) {
  const std::string file = RecordFile(10, 5);  // 8 lines per record
  // Record 1's header is in row 2: it comes to the top.
  EXPECT_FALSE(View(file, "{F8}"));
  EXPECT_EQ(WindowRow(1), "Record - 1");
  // With a header in the top row, the next one below comes to the top.
  EXPECT_FALSE(View(file, "{F8}{F8}"));
  EXPECT_EQ(WindowRow(1), "Record - 2");
  EXPECT_FALSE(View(file, "{F8}{F8}{F8}"));
  EXPECT_EQ(WindowRow(1), "Record - 3");
}

TEST_F(ViewerScreenTest, NextRecordSearchesBelowTheWindow) {
  // The second header lies far below the first window.
  const std::string file = NumberedLines(30) + "Record - 2 \r\n" + NumberedLines(30);
  EXPECT_FALSE(View(file, "{F8}"));
  EXPECT_EQ(WindowRow(1), "Record - 2") << Dump();
}

TEST_F(ViewerScreenTest, NextRecordWithoutRecordsEndsAtTheEnd) {
  const std::string file = NumberedLines(40);
  EXPECT_FALSE(View(file, "{F8}"));
  EXPECT_TRUE(HasText(17, 30, "\"Record\" not found")) << Dump();
  EXPECT_EQ(WindowRow(16), "line 40");
  EXPECT_FALSE(View(file, "{F8}x"));
  EXPECT_EQ(WindowRow(16), "line 40");
  EXPECT_EQ(WindowRow(11), "line 35");  // the box is gone
  EXPECT_TRUE(EndOfFileShown());
}

// ---- hostile files ------------------------------------------------------------------------

TEST_F(ViewerScreenTest, ABinaryFileWithoutLineEnds) {
  std::string bytes;
  for (int k = 0; k < 300000; ++k) bytes += static_cast<char>(k % 256 == 10 ? 0 : k % 256);
  EXPECT_FALSE(View(bytes, "{CtrlPgDn}{Right}{Right}{F3}zz{Enter}x{F8}x{F4}1{Enter}"));
  EXPECT_TRUE(HasText(5, 1, "Bottom Line  1 "));
  EXPECT_TRUE(EndOfFileShown());
  EXPECT_EQ(RowBytes(7), bytes.substr(2, 80));
  EXPECT_EQ(WindowRow(2), "");
}

TEST_F(ViewerScreenTest, AFileCutShortWhileItIsViewed) {
  dir.Write("view.txt", NumberedLines(100));
  term.on_key = [&](const std::string& key) {
    if (key == ExtKey(scan::kPgDn)) std::filesystem::resize_file(dir.path() / "view.txt", 50);
  };
  // Lines past the new end show empty; nothing else breaks.
  EXPECT_FALSE(Run("view.txt{Enter}{PgDn}{CtrlPgDn}{F3}line 99{Enter}x{F8}x{CtrlPgUp}"));
  EXPECT_EQ(WindowRow(6), "line 6");
  EXPECT_EQ(WindowRow(7), "li");
  EXPECT_EQ(WindowRow(8), "");
  EXPECT_FALSE(Run("view.txt{Enter}{CtrlPgDn}"));
  EXPECT_TRUE(HasText(5, 13, " 7 "));  // six lines and "li" now
}

TEST_F(ViewerScreenTest, LinesNoLongerInTheFileAreNeitherShownNorFound) {
  // 40 lines of 13 bytes; cut to 50 bytes (truncate -s 50) once the first page is shown:
  // three lines and "grow line 4" without its line end are left.
  dir.Write("view.txt", NumberedLines(40, "grow line "));
  bool cut = false;
  term.on_key = [&](const std::string&) {
    if (!cut) std::filesystem::resize_file(dir.path() / "view.txt", 50);
    cut = true;
  };
  EXPECT_FALSE(Run("view.txt{Enter}{PgDn}"));
  EXPECT_EQ(WindowRow(1), "grow line 1");
  EXPECT_EQ(WindowRow(4), "grow line 4");
  for (int row = 5; row <= 16; ++row) EXPECT_EQ(WindowRow(row), "") << row;
  EXPECT_TRUE(HasText(5, 13, " 4 "));
  EXPECT_TRUE(EndOfFileShown());
  // "line 3" is found in line 3, not in the "grow line 30" that was there.
  cut = false;
  EXPECT_FALSE(Run("view.txt{Enter}{PgDn}{F3}line 3{Enter}"));
  EXPECT_EQ(AttrAt(9, 6), kField) << Dump();
  EXPECT_EQ(WindowRow(3), "grow line 3");
  cut = false;
  EXPECT_FALSE(Run("view.txt{Enter}{PgDn}{F3}line 30{Enter}"));
  EXPECT_TRUE(HasText(18, 34, "is not found")) << Dump();
  // A search typed while the file is cut searches what is left of it.
  cut = true;
  dir.Write("view.txt", NumberedLines(40, "grow line "));
  term.on_key = [&](const std::string& key) {
    if (key == kEnterKey && !cut) {
      std::filesystem::resize_file(dir.path() / "view.txt", 50);
      cut = true;
    }
    if (key == ExtKey(scan::kF3)) cut = false;
  };
  EXPECT_FALSE(Run("view.txt{Enter}{CtrlPgDn}{F3}line 30{Enter}"));
  EXPECT_TRUE(HasText(18, 34, "is not found")) << Dump();
}

TEST_F(ViewerScreenTest, NamesWithBlanksQuotesAndTheLongestField) {
  const std::string name = "my 'quoted' \"file\".txt";
  dir.Write(name, "inside\r\n");
  EXPECT_FALSE(Run(name + "{Enter}"));
  EXPECT_EQ(WindowRow(1), "inside");
  // "End of File" covers the rest of a long name.
  EXPECT_TRUE(HasText(5, 27, "MY 'QUOTED' \"FILEEnd of File"));
  // 33 characters fill the field; the header's right-hand items cover the name.
  const std::string longest = std::string(29, 'n') + ".txt";
  dir.Write(longest, "x\r\n");
  EXPECT_FALSE(Run(longest + "{Enter}"));
  EXPECT_TRUE(HasText(5, 27, std::string(17, 'N')));
  EXPECT_TRUE(EndOfFileShown());
  EXPECT_TRUE(HasText(5, 55, "N.TXT "));  // the name's end, after "End of File"
}

TEST_F(ViewerScreenTest, ANamePickedFromAListStaysOnTheHeaderRow) {
  // Longer than the field, so the choice is the answer at once.
  const std::string name = std::string(70, 'p') + ".txt";
  dir.Write(name, "inside\r\n");
  EXPECT_FALSE(Run("{F5}{Enter}"));
  EXPECT_EQ(WindowRow(1), "inside") << Dump();
  EXPECT_TRUE(HasText(5, 27, std::string(17, 'P')));
  EXPECT_TRUE(EndOfFileShown());
  EXPECT_TRUE(HasText(5, 55, std::string(25, 'P') + "~")) << Dump();
  EXPECT_EQ(RowBytes(6), std::string(80, ' ')) << Dump();
}

TEST_F(ViewerScreenTest, ANineDigitCountStaysClearOfEndOfFile) {
  dir.Write("view.txt", std::string(123456789, '\n'));
  EXPECT_FALSE(Run("view.txt{Enter}"));
  EXPECT_TRUE(HasText(5, 44, std::string(11, ' ')));
  // The count loses its trailing blank so that the row still holds it.
  EXPECT_TRUE(HasText(5, 55, "Lines:  12500 of 123456789")) << Dump();
  EXPECT_FALSE(Run("view.txt{Enter}{CtrlPgDn}"));
  EXPECT_TRUE(EndOfFileShown());
  EXPECT_TRUE(HasText(5, 55, "Lines:  12500 of 123456789")) << Dump();
}

// Reads that fail once the first page is shown.
class FailingReads {
 public:
  explicit FailingReads(int error) : error_(error) {}
  void Start() {
    SetFaultHook([this](FileOp op, const std::string& path) {
      return op == FileOp::Read && path.ends_with("view.txt") ? (++reads, error_) : 0;
    });
  }
  int reads = 0;

 private:
  int error_;
};

TEST_F(ViewerScreenTest, AReadFailureDuringIdleIndexingDoesNotSpin) {
  dir.Write("view.txt", NumberedLines(20000));
  FailingReads failing(EIO);
  term.on_key = [&](const std::string& key) {
    if (key == ExtKey(scan::kDown)) failing.Start();
  };
  // Down is handled (line 17 lies in the block already read), then idle-time
  // indexing reads the next block and fails: the box comes without a key.
  term.Keys("view.txt{Enter}{Down}");
  int polls_left = 100000;
  term.on_poll = [&] {
    if (--polls_left == 0) throw ScriptExhausted();
  };
  EXPECT_FALSE(Run(""));
  EXPECT_GT(polls_left, 0) << "idle-time indexing spun on the failing read";
  EXPECT_TRUE(HasText(13, 47, "Error 57 occurred")) << Dump();
  EXPECT_TRUE(HasText(14, 47, "Disk not formatted")) << Dump();
}

TEST_F(ViewerScreenTest, NamesWithLettersBeyondAscii) {
  dir.Write("caf\u00e9.txt", "accented\r\n");
  // Typed: the PC letter (130).
  EXPECT_FALSE(Run("caf\x82.txt{Enter}"));
  EXPECT_EQ(WindowRow(1), "accented") << Dump();
  EXPECT_TRUE(HasText(5, 27, "CAF\x82.TXT"));
  // Picked from the list: shown with the PC letter too.
  EXPECT_FALSE(Run("{F5}{Enter}{Enter}"));
  EXPECT_EQ(WindowRow(1), "accented") << Dump();
  EXPECT_TRUE(HasText(5, 27, "CAF\x82.TXT"));
}

// ---- idle-time indexing -------------------------------------------------------------------

TEST_F(ViewerScreenTest, OneLinePerIdlePollThenTheWaitBlocks) {
  dir.Write("view.txt", NumberedLines(20));
  term.Keys("view.txt{Enter}");
  for (int k = 0; k < 10; ++k) term.Keys("{Pause 1}");  // no key for ten polls
  EXPECT_TRUE(Run("{Esc}"));
  // Lines 17 to 20 were indexed in four polls; then the wait blocked.
  EXPECT_EQ(term.immediate_polls, 4);
}

}  // namespace
}  // namespace tnvx
