// Insert Page Breaks on the virtual terminal: the file prompt and its
// refusals, the records-per-page question, progress, report, the current
// record file name on leaving, and the failures of a write.
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "files/files.h"
#include "records/rewrite_test_support.h"
#include "records/rewriter_screens.h"
#include "support/program_copy.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

using testing::Lines;

// Ten lines and five records; the tab in the first title must come out as a space. Records 4 and 5
// are bare headers, so breaks are counted by header and not by text.
const std::string kFive = Lines({"", "Record - 1 ", "", "TI-\tOne", "Record - 2 ", "TI- Two",
                                 "Record - 3 ", "TI- Three", "Record - 4 ", "Record - 5 "});

class PageBreaksScreenTest : public testing::ScreenTest {
 protected:
  // Clears the hook even when a test ends early, since the hook outlives the fixture.
  ~PageBreaksScreenTest() override { SetFaultHook({}); }

  // Starts the screen afresh with these keys. The result is true when the keys led out of the
  // screen, as {Esc} at a prompt does, and false when they ran out while it still waited for
  // input; the terminal then shows what the user would see at that moment.
  bool PageBreaks(std::string_view keys) {
    return Run(keys, [&] { InsertPageBreaksScreen(app); });
  }
  std::set<std::string> Files() const { return testing::DirEntries(dir.path()); }
};

TEST_F(PageBreaksScreenTest, WritesTheBrkFileBesideTheInputAndReports) {
  dir.Write("rec.pro", kFive);
  // The field starts as ".PRO"; the name is typed in front of it.
  EXPECT_FALSE(PageBreaks("rec{Enter}2{Enter}"));
  // With 2 per page a form feed stands on its own line before records 3 and 5, and none comes
  // before the first record or at the end of the file.
  EXPECT_EQ(dir.Read("rec.BRK"),
            Lines({"", "Record - 1 ", "", "TI- One", "Record - 2 ", "TI- Two", "\f", "Record - 3 ",
                   "TI- Three", "Record - 4 ", "\f", "Record - 5 "}));
  EXPECT_EQ(dir.Read("rec.pro"), kFive);
  EXPECT_TRUE(HasText(5, 44, " Insert Page Breaks "));
  EXPECT_EQ(AttrAt(5, 44), 13);
  EXPECT_TRUE(HasText(22, 42, "\xc0"));  // the window reaches row 22
  EXPECT_TRUE(HasText(7, 45, "File to page break:"));
  EXPECT_TRUE(HasText(11, 45, "Records per page:"));
  EXPECT_TRUE(HasText(11, 64, "2 "));
  EXPECT_EQ(AttrAt(11, 64), 112);
  EXPECT_TRUE(HasText(13, 45, "Processing:  line number"));
  // Both numbers are final totals: all ten input lines, not counting the two form feeds added to
  // the output, and five records.
  EXPECT_TRUE(HasText(13, 71, " 10 "));
  EXPECT_TRUE(HasText(14, 45, "             record number"));
  EXPECT_TRUE(HasText(14, 71, " 5 "));
  EXPECT_TRUE(HasText(16, 45, "File with page breaks:"));
  EXPECT_TRUE(HasText(17, 45, "REC.BRK"));
  EXPECT_EQ(AttrAt(17, 45), 13);
  EXPECT_TRUE(HasText(19, 45, "Input file unaltered:"));
  EXPECT_EQ(AttrAt(19, 45), 11);
  EXPECT_TRUE(HasText(20, 45, "REC.PRO"));
  EXPECT_EQ(AttrAt(20, 45), 13);
  EXPECT_EQ(term.bells, 1);
  // The prompt comes again with ".PRO".
  EXPECT_TRUE(HasText(9, 45, ".PRO "));
}

TEST_F(PageBreaksScreenTest, PerPageAnswersAsGiven) {
  const struct {
    const char* answer;
    std::string expected;
  } cases[] = {
      {"1", Lines({"", "Record - 1 ", "", "TI- One", "\f", "Record - 2 ", "TI- Two", "\f",
                   "Record - 3 ", "TI- Three", "\f", "Record - 4 ", "\f", "Record - 5 "})},
      {"99", Lines({"", "Record - 1 ", "", "TI- One", "Record - 2 ", "TI- Two", "Record - 3 ",
                    "TI- Three", "Record - 4 ", "Record - 5 "})},
      {"0", Lines({"", "\f", "Record - 1 ", "\f", "", "\f", "TI- One", "Record - 2 ", "TI- Two",
                   "Record - 3 ", "TI- Three", "Record - 4 ", "Record - 5 "})},
      {"03", Lines({"", "Record - 1 ", "", "TI- One", "Record - 2 ", "TI- Two", "Record - 3 ",
                    "TI- Three", "\f", "Record - 4 ", "Record - 5 "})},
  };
  // The .BRK file of the previous answer is still there, so each pass also shows that a finished
  // run replaces it completely.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    dir.Write("rec.pro", kFive);
    EXPECT_FALSE(PageBreaks(std::string("rec{Enter}") + c.answer + "{Enter}"));
    EXPECT_EQ(dir.Read("rec.BRK"), c.expected);
  }
}

TEST_F(PageBreaksScreenTest, AnEmptyPerPageAnswerIsAskedAgainAndLettersAreNotTaken) {
  dir.Write("rec.pro", kFive);
  // The second Enter answers with nothing, and since "x" is not taken into the field, the third
  // does too; only "2" starts the run.
  EXPECT_FALSE(PageBreaks("rec{Enter}{Enter}x{Enter}2{Enter}"));
  EXPECT_TRUE(dir.Exists("rec.BRK"));
  EXPECT_TRUE(HasText(14, 71, " 5 "));
}

TEST_F(PageBreaksScreenTest, RefusesWildcardsItsOwnExtensionAndMissingFiles) {
  dir.Write("rec.pro", kFive);
  dir.Write("old.brk", kFive);
  // The four {Del} keys remove the preset ".PRO". Neither r* nor x.brkfile names a file on disk,
  // yet each gets its own refusal and not the missing-file one, so the name is checked before the
  // file is looked for. "x.brkfile" is refused although its extension only begins with brk.
  const struct {
    const char* keys;
    int row, col;
    const char* text;
  } cases[] = {
      {"r*{Enter}", 11, 47, "The wildcards * and ? do not"},
      {"{Del}{Del}{Del}{Del}old.brk{Enter}", 12, 47, "a .BRK extension.  Tarnovelle"},
      {"x.brkfile{Enter}", 14, 47, "input file name plus .BRK for"},
      {"none{Enter}", 11, 45, "NONE.PRO does not exist in the"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // The keys stop at the message, so it is still on the screen for these checks.
    EXPECT_FALSE(PageBreaks(c.keys));
    EXPECT_TRUE(HasText(c.row, c.col, c.text));
    EXPECT_FALSE(HasText(11, 45, "Records per page:"));
    // After the key: redrawn, the field back to ".PRO".
    EXPECT_FALSE(PageBreaks(std::string(c.keys) + "x"));
    EXPECT_TRUE(HasText(9, 45, ".PRO "));
  }
  // A refused name leaves no output behind, not even an empty file.
  EXPECT_EQ(Files(), (std::set<std::string>{"old.brk", "rec.pro"}));
}

TEST_F(PageBreaksScreenTest, LeavingPutsBackTheCurrentRecordFileOfTheLastSuccessfulRun) {
  dir.Write("rec.pro", kFive);
  // What counts is whether a run has finished since the screen was entered. In the last case the
  // second run is abandoned at the question, and the first one still keeps the name.
  const struct {
    const char* name;
    const char* keys;
    const char* expected;
  } cases[] = {
      {"no run: emptied", "{Esc}", ""},
      {"no run, Esc at records per page", "rec{Enter}{Esc}", ""},
      {"after a run: kept", "rec{Enter}2{Enter}{Esc}", "capture.PRO"},
      {"after a run, Esc at records per page", "rec{Enter}2{Enter}rec{Enter}{Esc}", "capture.PRO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // app carries over from case to case, and the first two cases empty this name, so it is set
    // again each time.
    app.current_record_file = "capture.PRO";
    EXPECT_TRUE(PageBreaks(c.keys));
    EXPECT_EQ(app.current_record_file, c.expected);
  }
}

TEST_F(PageBreaksScreenTest, HelpTopicsOfBothPrompts) {
  // The help text is read from the scratch directory, so the real help file has to be copied there
  // first.
  std::filesystem::copy_file(std::filesystem::path(TNVX_SOURCE_DIR) / "data" / "TNVX.HLP",
                             dir.path() / "TNVX.HLP");
  dir.Write("rec.pro", kFive);
  EXPECT_FALSE(PageBreaks("{F1}"));
  EXPECT_TRUE(HasText(7, 5, " HELP:  File for Page Break Insertion "));
  EXPECT_FALSE(PageBreaks("rec{Enter}{F1}"));
  EXPECT_TRUE(HasText(7, 5, " HELP:  Number of Records Before Break "));
  // After that help the question is asked again.
  EXPECT_FALSE(PageBreaks("rec{Enter}{F1}{Esc}1{Enter}"));
  EXPECT_TRUE(dir.Exists("rec.BRK"));
}

TEST_F(PageBreaksScreenTest, WritesBesideTheInputInItsDirectory) {
  std::filesystem::create_directory(dir.path() / "data");
  dir.Write("data/Report", kFive);
  // The typed name differs from the one on disk in case and separator. The output takes the
  // spelling on disk, data/Report, while the screen shows capitals and a forward slash. An input
  // without an extension simply gets .BRK added.
  EXPECT_FALSE(PageBreaks("{Del}{Del}{Del}{Del}DATA\\REPORT{Enter}5{Enter}"));
  EXPECT_TRUE(dir.Exists("data/Report.BRK"));
  EXPECT_TRUE(HasText(17, 45, "DATA/REPORT.BRK"));
  EXPECT_TRUE(HasText(20, 45, "DATA/REPORT"));
}

TEST_F(PageBreaksScreenTest, AFailedWriteLeavesNoPartialFileAndKeepsAnOlderOne) {
  const struct {
    const char* name;
    FileOp op;
    int err;
    const char* error_line;
    const char* file;  // the box names the file that failed
  } cases[] = {
      {"cannot create", FileOp::Create, EACCES, "Error 75 occurred", "REC.BRK"},
      {"disk full", FileOp::Write, ENOSPC, "Error 61 occurred", "REC.BRK"},
      {"input unreadable", FileOp::Open, EACCES, "Error 75 occurred", "REC.PRO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("rec.pro", kFive);
    dir.Write("rec.BRK", "older\r\n");
    // The hook stays in place for all three runs below, so each of them fails in the same way.
    SetFaultHook([&](FileOp op, const std::string&) { return op == c.op ? c.err : 0; });
    EXPECT_FALSE(PageBreaks("rec{Enter}2{Enter}"));
    EXPECT_TRUE(HasText(13, 47, c.error_line));
    EXPECT_TRUE(HasText(15, 47, c.file));
    EXPECT_EQ(AttrAt(15, 47), 12);
    EXPECT_TRUE(HasText(16, 47, "Press any key to continue ..."));
    EXPECT_EQ(dir.Read("rec.BRK"), "older\r\n");
    // Comparing the whole directory also catches a temporary file left behind under some other
    // name.
    EXPECT_EQ(Files(), (std::set<std::string>{"rec.BRK", "rec.pro"}));
    EXPECT_FALSE(PageBreaks("rec{Enter}2{Enter}x"));
    EXPECT_FALSE(HasText(16, 45, "File with page breaks:"));
    EXPECT_TRUE(HasText(9, 45, ".PRO "));
    // A failed run does not count as a successful one, so leaving empties the name just as it does
    // when nothing was run.
    app.current_record_file = "kept";
    EXPECT_TRUE(PageBreaks("rec{Enter}2{Enter}x{Esc}"));
    // Has to come before the next pass writes its input files, and before c, which the hook refers
    // to, goes away.
    SetFaultHook({});
    EXPECT_EQ(app.current_record_file, "");
  }
}

}  // namespace
}  // namespace tnvx
