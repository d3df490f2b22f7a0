// Renumber Record Files on the virtual terminal: the two prompts, their
// refusals, the progress numbers, the report and the failures of a write.
#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "files/files.h"
#include "files/text.h"
#include "records/rewrite_test_support.h"
#include "records/rewriter_screens.h"
#include "support/program_copy.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

using testing::Lines;

// The record numbers are out of order and have gaps, the headers end in a blank, and one title
// holds a tab.
const std::string kSelected =
    Lines({"", "Record - 4 ", "", "TI- One", "", "Record - 9 ", "", "TI-\tTwo", "Record - 2 "});
// Numbers follow the position in the file, so 4, 9 and 2 become 1, 2 and 3. The blank after each
// number is dropped and the tab becomes a space.
const std::string kRenumbered =
    Lines({"", "Record - 1", "", "TI- One", "", "Record - 2", "", "TI- Two", "Record - 3"});

class RenumberScreenTest : public testing::ScreenTest {
 protected:
  // Keeps a fault set by one test from reaching the next, also when an assertion ends the test
  // early.
  ~RenumberScreenTest() override { SetFaultHook({}); }

  // Returns true when the keys left the screen and false when they were used up at a prompt or
  // message, which is then still on the terminal.
  bool Renumber(std::string_view keys) {
    return Run(keys, [&] { RenumberRecordFiles(app); });
  }
  std::set<std::string> Files() const { return testing::DirEntries(dir.path()); }
};

TEST_F(RenumberScreenTest, RenumbersIntoTheNamedFileAndReports) {
  dir.Write("sel.pro", kSelected);
  // Unlike the prompts that start with ".PRO", this one starts empty, so the extension is typed.
  EXPECT_FALSE(Renumber("sel.pro{Enter}Numbered{Enter}"));
  EXPECT_EQ(dir.Read("Numbered"), kRenumbered);  // the name as typed, no extension added
  EXPECT_EQ(dir.Read("sel.pro"), kSelected);
  EXPECT_TRUE(HasText(5, 44, " Renumber Record Files "));
  EXPECT_EQ(AttrAt(5, 44), 13);
  EXPECT_TRUE(HasText(7, 45, "File to renumber:"));
  EXPECT_TRUE(HasText(11, 45, "Name for renumbered file:"));
  EXPECT_TRUE(HasText(15, 45, "Processing:  line number    "));
  EXPECT_TRUE(HasText(15, 72, " 9 "));
  EXPECT_TRUE(HasText(16, 45, "             record number  "));
  EXPECT_TRUE(HasText(16, 72, " 3 "));
  // The labels are padded to 22 characters, which puts both file names at column 67.
  EXPECT_TRUE(HasText(18, 45, "Renumbered file       NUMBERED"));
  EXPECT_EQ(AttrAt(18, 67), 13);
  EXPECT_TRUE(HasText(19, 45, "Record file unaltered SEL.PRO"));
  EXPECT_EQ(AttrAt(19, 45), 11);
  EXPECT_EQ(AttrAt(19, 67), 13);
  // The input prompt comes again, empty, without a redraw; no tune sounds.
  EXPECT_TRUE(HasText(9, 45, std::string(33, ' ')));
  EXPECT_EQ(term.bells, 0);
  EXPECT_TRUE(app.current_record_file.empty());
}

TEST_F(RenumberScreenTest, TheNextNameClearsTheReport) {
  dir.Write("sel.pro", kSelected);
  // The third name is only the input of a second run. Entering it is enough to blank the old
  // report, before any output name is given.
  EXPECT_FALSE(Renumber("sel.pro{Enter}out{Enter}sel.pro{Enter}"));
  EXPECT_TRUE(HasText(18, 45, std::string(34, ' ')));
  EXPECT_TRUE(HasText(15, 45, std::string(34, ' ')));
  EXPECT_TRUE(HasText(11, 45, "Name for renumbered file:"));
  EXPECT_TRUE(HasText(13, 45, std::string(33, ' ')));
}

TEST_F(RenumberScreenTest, AFileWithoutRecordsIsCopiedCleanedAndShowsNoRecordCount) {
  dir.Write("plain.txt", Lines({"caf\xe9", "\tx"}));
  EXPECT_FALSE(Renumber("plain.txt{Enter}out.txt{Enter}"));
  // Cleaning clears the top bit of a byte: 0xE9 becomes 0x69, the letter "i". The tab becomes a
  // space.
  EXPECT_EQ(dir.Read("out.txt"), Lines({"cafi", " x"}));
  EXPECT_TRUE(HasText(15, 72, " 2 "));
  // The field stays blank and does not show 0.
  EXPECT_TRUE(HasText(16, 72, "   "));
}

// Writing the copy would replace the file being read: refused, naming both,
// before anything is written, through any spelling of the name or a link; the
// output name is asked again.
TEST_F(RenumberScreenTest, RefusesAnOutputThatIsTheInputFileItself) {
  namespace fs = std::filesystem;
  dir.Write("sel.pro", kSelected);
  // A hard link has a name and path of its own and nothing to resolve, so only comparing the files
  // themselves can tell that it is the input.
  fs::create_hard_link(dir.path() / "sel.pro", dir.path() / "hard.pro");
  fs::create_symlink("sel.pro", dir.path() / "soft.pro");
  const std::set<std::string> files = {"hard.pro", "sel.pro", "soft.pro"};
  for (const char* output : {"sel.pro", "SEL.PRO", "./sel.pro", "hard.pro", "soft.pro"}) {
    SCOPED_TRACE(output);
    EXPECT_FALSE(Renumber(std::string("sel.pro{Enter}") + output + "{Enter}"));
    EXPECT_TRUE(HasText(11, 26, "The output is the input file:"));
    EXPECT_TRUE(HasText(12, 26, "In:  SEL.PRO"));
    EXPECT_EQ(AttrAt(12, 31), 12);
    // The box shows the output as it was typed, in capitals, and not the file it leads to; for
    // hard.pro and soft.pro the two lines therefore differ.
    EXPECT_TRUE(HasText(13, 26, "Out: " + ToUpper(output)));
    EXPECT_EQ(AttrAt(13, 31), 12);
    EXPECT_TRUE(HasText(14, 26, "Press any key to continue ..."));
    EXPECT_TRUE(HasText(10, 23, "\xda"));
    EXPECT_TRUE(HasText(15, 23, "\xc0"));
    EXPECT_EQ(dir.Read("sel.pro"), kSelected);
    // Also shows that the links are still there and were not replaced by a new file.
    EXPECT_EQ(Files(), files);
    // After the key the box is gone and the output name is asked again.
    EXPECT_FALSE(Renumber(std::string("sel.pro{Enter}") + output + "{Enter}x"));
    EXPECT_FALSE(HasText(11, 26, "The output"));
    EXPECT_TRUE(HasText(11, 45, "Name for renumbered file:"));
    EXPECT_TRUE(HasText(13, 45, std::string(33, ' ')));
  }
  // A long name shows its end, "~" first.
  const std::string deep = "a/deeper/nested/folder/sel.pro";
  fs::create_directories(dir.path() / "a/deeper/nested/folder");
  dir.Write(deep, kSelected);
  EXPECT_FALSE(Renumber(deep + "{Enter}" + deep + "{Enter}"));
  // The name has 30 characters and the box has room for 26, so "~" and the last 25 are shown. The
  // frame right after it shows that nothing spills over.
  EXPECT_TRUE(HasText(12, 26, "In:  ~PER/NESTED/FOLDER/SEL.PRO\xb3"));
  EXPECT_EQ(dir.Read(deep), kSelected);
}

TEST_F(RenumberScreenTest, RefusesWildcardsInTheInput) {
  dir.Write("sel.pro", kSelected);
  // The pattern would match sel.pro, but it is refused and not expanded.
  EXPECT_FALSE(Renumber("s*.pro{Enter}"));
  EXPECT_TRUE(HasText(11, 47, "The wildcards * and ? do not"));
  EXPECT_TRUE(HasText(12, 47, "work here."));
  EXPECT_TRUE(HasText(14, 47, "Press any key to continue ..."));
  EXPECT_TRUE(HasText(10, 45, "\xda"));
  // After the key the screen is drawn again with an empty field.
  EXPECT_FALSE(Renumber("s*.pro{Enter}x"));
  EXPECT_TRUE(HasText(9, 45, std::string(33, ' ')));
  EXPECT_TRUE(HasText(11, 47, std::string(29, ' ')));
  EXPECT_EQ(Files(), (std::set<std::string>{"sel.pro"}));
}

TEST_F(RenumberScreenTest, RefusesAMissingInput) {
  EXPECT_FALSE(Renumber("data/a-very-long-record-name.pro{Enter}"));
  // Only the last 12 of the 32 characters are shown, here without a "~", so that the sentence
  // still fits the line. The colour changes at column 57, right after the name.
  EXPECT_TRUE(HasText(11, 45, "ORD-NAME.PRO does not exist in the"));
  EXPECT_EQ(AttrAt(11, 45), 12);
  EXPECT_EQ(AttrAt(11, 57), 11);
  EXPECT_TRUE(HasText(12, 45, "current or specified subdirectory"));
  EXPECT_TRUE(HasText(14, 45, "Press any key to continue."));
  EXPECT_FALSE(Renumber("missing{Enter}x"));
  EXPECT_TRUE(HasText(9, 45, std::string(33, ' ')));
  EXPECT_TRUE(HasText(11, 45, std::string(34, ' ')));
  EXPECT_TRUE(Files().empty());
}

TEST_F(RenumberScreenTest, AsksForTheOutputAgainWhenEmptyOrWithWildcards) {
  dir.Write("sel.pro", kSelected);
  // The empty answer brings no message, just the same prompt again; the wildcard then gets its
  // box, placed below the output field so that the prompt stays in view.
  EXPECT_FALSE(Renumber("sel.pro{Enter}{Enter}out?{Enter}"));
  EXPECT_TRUE(HasText(15, 47, "The wildcards * and ? do not"));
  EXPECT_TRUE(HasText(16, 47, "work here."));
  EXPECT_TRUE(HasText(18, 47, "Press any key to continue ..."));
  EXPECT_TRUE(HasText(14, 45, "\xda"));
  EXPECT_FALSE(Renumber("sel.pro{Enter}{Enter}out?{Enter}x"));
  EXPECT_TRUE(HasText(14, 45, std::string(33, ' ')));
  EXPECT_TRUE(HasText(18, 47, std::string(29, ' ')));
  EXPECT_TRUE(HasText(11, 45, "Name for renumbered file:"));
  EXPECT_TRUE(HasText(13, 45, std::string(33, ' ')));
  // The "x" is used up by the box. If it reached the field, the file would be named "xout" and the
  // next check would fail.
  EXPECT_FALSE(Renumber("sel.pro{Enter}{Enter}out?{Enter}xout{Enter}"));
  EXPECT_EQ(dir.Read("out"), kRenumbered);
}

TEST_F(RenumberScreenTest, EscLeavesFromEitherPrompt) {
  dir.Write("sel.pro", kSelected);
  EXPECT_TRUE(Renumber("{Esc}"));
  EXPECT_TRUE(Renumber("sel.pro{Enter}{Esc}"));
  EXPECT_TRUE(Renumber("sel.pro{Enter}out{Enter}{Esc}"));
  // "out" comes from the third run alone, where Esc follows a finished copy; the first two runs
  // write nothing.
  EXPECT_EQ(Files(), (std::set<std::string>{"out", "sel.pro"}));
}

TEST_F(RenumberScreenTest, HelpAtEitherPromptIsTopic80) {
  std::filesystem::copy_file(std::filesystem::path(TNVX_SOURCE_DIR) / "data" / "TNVX.HLP",
                             dir.path() / "TNVX.HLP");
  dir.Write("sel.pro", kSelected);
  EXPECT_FALSE(Renumber("{F1}"));
  EXPECT_TRUE(HasText(7, 5, " HELP:  Renumber Record Files "));
  EXPECT_FALSE(Renumber("sel.pro{Enter}ou{F1}"));
  EXPECT_TRUE(HasText(7, 5, " HELP:  Renumber Record Files "));
  // After the help the output prompt is asked again.
  EXPECT_FALSE(Renumber("sel.pro{Enter}ou{F1}{Esc}out{Enter}"));
  EXPECT_EQ(dir.Read("out"), kRenumbered);
}

TEST_F(RenumberScreenTest, AFailedWriteShowsTheErrorBoxKeepsTheOldOutputAndAsksAgain) {
  // Each fault stops the work at a different stage, and the old output must survive all of them. A
  // null words entry means that the second line of the box is not checked.
  const struct {
    const char* name;
    FileOp op;
    int err;
    const char* error_line;
    const char* words;
    const char* file;  // the box names the file that failed
  } cases[] = {
      {"cannot create", FileOp::Create, EACCES, "Error 75 occurred", "Access denied", "OUT"},
      {"disk full", FileOp::Write, ENOSPC, "Error 61 occurred", "Disk is full", "OUT"},
      {"rename refused", FileOp::Rename, EROFS, "Error 70 occurred", nullptr, "OUT"},
      {"input unreadable", FileOp::Open, EACCES, "Error 75 occurred", "Access denied", "SEL.PRO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("sel.pro", kSelected);
    dir.Write("out", "older output\r\n");
    // An Open fault hits the input, so the box names SEL.PRO there, while the other three name the
    // output.
    SetFaultHook([&](FileOp op, const std::string&) { return op == c.op ? c.err : 0; });
    EXPECT_FALSE(Renumber("sel.pro{Enter}out{Enter}"));
    // Rows 10-14, the file named on the top border.
    EXPECT_TRUE(HasText(11, 26, c.error_line));
    if (c.words) {
      EXPECT_TRUE(HasText(12, 26, c.words));
    }
    EXPECT_TRUE(HasText(13, 26, "Press any key to continue ..."));
    EXPECT_TRUE(HasText(10, 23, "\xda\xc4 " + std::string(c.file) + " \xc4"));
    // The corner, one line character and a space come first, so the file name starts at column 26
    // and has its own colour within the border.
    EXPECT_EQ(AttrAt(10, 26), 12);
    EXPECT_TRUE(HasText(14, 23, "\xc0"));
    EXPECT_EQ(AttrAt(10, 23), 13);
    EXPECT_EQ(dir.Read("out"), "older output\r\n");
    // With the rename refused, the finished temporary file must be gone too.
    EXPECT_EQ(Files(), (std::set<std::string>{"out", "sel.pro"}));
    // The key puts the screen back and asks for another output name.
    EXPECT_FALSE(Renumber("sel.pro{Enter}out{Enter}x"));
    SetFaultHook({});
    EXPECT_TRUE(HasText(11, 45, "Name for renumbered file:"));
    EXPECT_TRUE(HasText(13, 45, std::string(33, ' ')));
    EXPECT_TRUE(HasText(15, 45, std::string(34, ' ')));
    EXPECT_FALSE(HasText(11, 26, "Error"));
    EXPECT_EQ(dir.Read("out"), "older output\r\n");
  }
}

// The box names the whole path, so that the directory a "Path not found" is
// about shows; a path longer than its room keeps its end, "~" first.
TEST_F(RenumberScreenTest, TheErrorBoxNamesTheWholePathOnItsFrame) {
  dir.Write("sel.pro", kSelected);
  EXPECT_FALSE(Renumber("sel.pro{Enter}reports/2024/out.pro{Enter}"));
  EXPECT_TRUE(HasText(11, 26, "Error 76 occurred"));
  EXPECT_TRUE(HasText(12, 26, "Path not found"));
  EXPECT_TRUE(HasText(10, 25, " REPORTS/2024/OUT.PRO \xc4"));
  EXPECT_FALSE(Renumber("sel.pro{Enter}no/such/folder/for/renumber.pro{Enter}"));
  // The path has 31 characters and the border takes 28, so "~" and the last 27 are shown and the
  // corner stays in its place.
  EXPECT_TRUE(HasText(10, 23, "\xda\xc4 ~UCH/FOLDER/FOR/RENUMBER.PRO \xc4\xc4\xbf"));
  EXPECT_TRUE(HasText(14, 23, "\xc0"));
  // The missing directories are not created on the way to the error.
  EXPECT_EQ(Files(), std::set<std::string>{"sel.pro"});
}

TEST_F(RenumberScreenTest, AnotherNameAfterAFailureIsWritten) {
  dir.Write("sel.pro", kSelected);
  // Only names ending in "full" are refused, so the second name goes through with the hook still
  // installed.
  SetFaultHook([](FileOp op, const std::string& path) {
    return op == FileOp::Create && path.ends_with("full") ? ENOSPC : 0;
  });
  // After the failure "x" dismisses the box and "other" is taken as the new output name, without
  // sel.pro being typed again.
  EXPECT_FALSE(Renumber("sel.pro{Enter}full{Enter}xother{Enter}"));
  EXPECT_EQ(dir.Read("other"), kRenumbered);
  EXPECT_TRUE(HasText(18, 45, "Renumbered file       OTHER"));
  EXPECT_EQ(Files(), (std::set<std::string>{"other", "sel.pro"}));
}

TEST_F(RenumberScreenTest, CountsPastTheOldLimits) {
  std::string big;
  // Each header carries the number 1, so the numbers in the output can come only from counting.
  // Two lines per record give 80000 lines, which is more than a 16-bit counter can hold.
  for (int n = 0; n < 40000; ++n) big += "Record - 1 \r\nTI- x\r\n";
  dir.Write("big.pro", big);
  EXPECT_FALSE(Renumber("big.pro{Enter}out{Enter}"));
  EXPECT_TRUE(HasText(15, 72, " 80000 "));
  EXPECT_TRUE(HasText(16, 72, " 40000 "));
  const std::string out = dir.Read("out");
  // The last 23 bytes are exactly the final record: 16 for the header line and 7 for the title
  // line.
  EXPECT_EQ(out.substr(out.size() - 23), "Record - 40000\r\nTI- x\r\n");
}

TEST_F(RenumberScreenTest, NamesWithBlanksAndQuotesAndADirectoryAsOutput) {
  namespace fs = std::filesystem;
  dir.Write("my sel.pro", kSelected);
  // Blanks and quotes are bytes of the name like any other.
  EXPECT_FALSE(Renumber("my sel.pro{Enter}it's \"q\" out.txt{Enter}"));
  EXPECT_EQ(dir.Read("it's \"q\" out.txt"), kRenumbered);

  // A directory as the output: the error box, the directory left alone.
  fs::create_directory(dir.path() / "adir");
  // The directory cannot be replaced by a file, and the attempt must not leave anything inside it
  // either.
  EXPECT_FALSE(Renumber("my sel.pro{Enter}adir{Enter}"));
  EXPECT_TRUE(HasText(11, 26, "Error 75 occurred"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "adir"));
  EXPECT_TRUE(fs::is_empty(dir.path() / "adir"));
}

TEST_F(RenumberScreenTest, LongNamesInTheReportStayInsideTheWindow) {
  const std::string input = "abcdefghijklmnopqrstuvwxyz01.pro";   // 32 characters
  const std::string output = "zyxwvutsrqponmlkjihgfedcba98.txt";  // 32 characters
  dir.Write(input, kSelected);
  EXPECT_FALSE(Renumber(input + "{Enter}" + output + "{Enter}"));
  EXPECT_EQ(dir.Read(output), kRenumbered);
  // The end of each name, up to column 79; the frame at column 80 stays.
  EXPECT_TRUE(HasText(18, 67, "GFEDCBA98.TXT\xb3"));
  EXPECT_TRUE(HasText(19, 67, "TUVWXYZ01.PRO\xb3"));
}

}  // namespace
}  // namespace tnvx
