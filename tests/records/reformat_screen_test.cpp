// Reformat TAGed Record Files on the virtual terminal: the prompt and its
// refusals, progress, report, and the failures of a write.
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

// Ten lines. The indented line continues the title, and the DE line holds the separators that
// reformatting replaces.
const std::string kTagged = Lines({"", "Record - 1 ", "", "TI- A title that goes", "    on",
                                   "DE- one|two^_three|", "", "Record - 2 ", "", "TI- B"});
// The continuation is joined to its title with one space. A "|" between terms becomes " / ", the
// one at the end of the line becomes a blank, and "^_" becomes ", ; ". Joining leaves nine lines,
// one fewer than the input.
const std::string kFormatted = Lines({"", "Record - 1 ", "", "TI- A title that goes on",
                                      "DE- one / two, ; three ", "", "Record - 2 ", "", "TI- B"});

class ReformatScreenTest : public testing::ScreenTest {
 protected:
  // The hook is not part of the fixture, so it is removed here for tests that stop before clearing
  // it themselves.
  ~ReformatScreenTest() override { SetFaultHook({}); }

  // True means that the keys left the screen; false means that they ran out with the screen still
  // waiting, its last state there to be checked.
  bool Reformat(std::string_view keys) {
    return Run(keys, [&] { ReformatTaggedRecords(app); });
  }
  std::set<std::string> Files() const { return testing::DirEntries(dir.path()); }
};

TEST_F(ReformatScreenTest, WritesTheFmtFileAndReports) {
  dir.Write("tagged.pro", kTagged);
  app.current_record_file = "capture.PRO";
  EXPECT_TRUE(Reformat("tagged{Enter}{Esc}"));
  EXPECT_EQ(dir.Read("tagged.FMT"), kFormatted);
  EXPECT_EQ(dir.Read("tagged.pro"), kTagged);
  EXPECT_EQ(app.current_record_file, "capture.PRO");  // not this operation's to touch
  EXPECT_EQ(term.bells, 1);

  // This second run ends without {Esc}, so that the report and the prompt can both be checked. It
  // also writes over the .FMT file of the first run.
  EXPECT_FALSE(Reformat("tagged{Enter}"));
  EXPECT_TRUE(HasText(5, 44, " Reformat TAGed Record Files "));
  EXPECT_EQ(AttrAt(5, 44), 13);
  EXPECT_TRUE(HasText(7, 45, "File to reformat:"));
  EXPECT_TRUE(HasText(11, 45, "Processing:  line number"));
  // The count is of lines read, so it is 10 although the output has nine.
  EXPECT_TRUE(HasText(11, 71, " 10 "));
  EXPECT_TRUE(HasText(12, 45, "             record number"));
  EXPECT_TRUE(HasText(12, 71, " 2 "));
  EXPECT_TRUE(HasText(14, 45, "Reformatted records saved to:"));
  EXPECT_TRUE(HasText(15, 45, "TAGGED.FMT"));
  EXPECT_EQ(AttrAt(15, 45), 13);
  EXPECT_TRUE(HasText(17, 45, "Filtered record file unaltered:"));
  EXPECT_TRUE(HasText(18, 45, "TAGGED.PRO"));
  EXPECT_EQ(AttrAt(18, 45), 13);
  EXPECT_TRUE(HasText(9, 45, ".PRO "));
}

TEST_F(ReformatScreenTest, TheNextNameClearsTheReport) {
  dir.Write("tagged.pro", kTagged);
  // The second name is refused, so no new report covers the old one: the blanks below come from
  // clearing alone.
  EXPECT_FALSE(Reformat("tagged{Enter}none{Enter}"));
  EXPECT_TRUE(HasText(11, 45, "NONE.PRO does not exist in the"));
  EXPECT_TRUE(HasText(15, 45, std::string(34, ' ')));
  EXPECT_TRUE(HasText(18, 45, std::string(34, ' ')));
}

TEST_F(ReformatScreenTest, RefusesWildcardsItsOwnExtensionAndMissingFiles) {
  dir.Write("tagged.pro", kTagged);
  // "t?gged" would match the existing file and is still refused. a.fmt does not exist, so its
  // refusal shows that the extension is checked before the file is looked for.
  const struct {
    const char* keys;
    int row, col;
    const char* text;
  } cases[] = {
      {"t?gged{Enter}", 11, 47, "The wildcards * and ? do not"},
      {"a.fmt{Enter}", 12, 47, "a .FMT extension.  Tarnovelle"},
      {"none{Enter}", 11, 45, "NONE.PRO does not exist in the"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_FALSE(Reformat(c.keys));
    EXPECT_TRUE(HasText(c.row, c.col, c.text));
    // The extra key only dismisses the message; it does not end up in the field, which shows
    // ".PRO" again.
    EXPECT_FALSE(Reformat(std::string(c.keys) + "x"));
    EXPECT_TRUE(HasText(9, 45, ".PRO "));
  }
  EXPECT_EQ(Files(), (std::set<std::string>{"tagged.pro"}));
}

TEST_F(ReformatScreenTest, HelpIsTopic90) {
  std::filesystem::copy_file(std::filesystem::path(TNVX_SOURCE_DIR) / "data" / "TNVX.HLP",
                             dir.path() / "TNVX.HLP");
  EXPECT_FALSE(Reformat("{F1}"));
  EXPECT_TRUE(HasText(7, 5, " HELP:  Reformat TAGed Records "));
}

TEST_F(ReformatScreenTest, AFailedWriteLeavesNoPartialFileAndKeepsAnOlderOne) {
  // The three faults hit different stages. By the time of the rename the new text has been written
  // out in full under another name, so that file has to be removed as well.
  const struct {
    const char* name;
    FileOp op;
    int err;
    const char* error_line;
  } cases[] = {
      {"cannot create", FileOp::Create, EACCES, "Error 75 occurred"},
      {"disk full", FileOp::Write, ENOSPC, "Error 61 occurred"},
      {"rename refused", FileOp::Rename, EACCES, "Error 75 occurred"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("tagged.pro", kTagged);
    dir.Write("tagged.FMT", "older\r\n");
    SetFaultHook([&](FileOp op, const std::string&) { return op == c.op ? c.err : 0; });
    EXPECT_FALSE(Reformat("tagged{Enter}"));
    EXPECT_TRUE(HasText(13, 47, c.error_line));
    // The bell belongs to a finished run; a failed one stays silent.
    EXPECT_EQ(term.bells, 0);
    EXPECT_EQ(dir.Read("tagged.FMT"), "older\r\n");
    // The exact set of names proves that no temporary file remains.
    EXPECT_EQ(Files(), (std::set<std::string>{"tagged.FMT", "tagged.pro"}));
    EXPECT_FALSE(Reformat("tagged{Enter}x"));
    SetFaultHook({});
    EXPECT_FALSE(HasText(14, 45, "Reformatted records saved to:"));
    EXPECT_TRUE(HasText(9, 45, ".PRO "));
  }
}

}  // namespace
}  // namespace tnvx
