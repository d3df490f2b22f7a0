// What the three rewriters' screens share about their files, on the virtual
// terminal: an output that is a symbolic link replaces the file it points to
// and stays a link; a FIFO is refused, never opened or waited for.
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "files/files.h"
#include "files/text.h"
#include "records/page_break_engine.h"
#include "records/reformat_engine.h"
#include "records/renumber_engine.h"
#include "records/rewrite_test_support.h"
#include "records/rewriter_screens.h"
#include "support/program_copy.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;
using testing::Lines;

const std::string kInput = Lines({"", "Record - 4 ", "", "TI- One", "    more", "DE- a|b|",
                                  "Record - 9 ", "TI-\tTwo", "Record - 2 "});

struct Rewriter {
  const char* name;
  std::function<void(App&)> screen;
  // The keys of a run on "in.pro", and the output it writes.
  std::string keys;
  std::string output;
  // The error box's error line row and column, and where it names the file.
  int error_row, col, name_row, name_col;
  std::function<RewriteResult(LineSource&, ByteSink&)> engine;
};

const std::vector<Rewriter>& Rewriters() {
  static const std::vector<Rewriter> all = {
      {"renumber", RenumberRecordFiles, "in.pro{Enter}out.pro{Enter}", "out.pro", 11, 26, 10, 26,
       [](LineSource& in, ByteSink& out) { return RenumberRecords(in, out, {}); }},
      {"page breaks", InsertPageBreaksScreen, "in{Enter}1{Enter}", "in.BRK", 13, 47, 15, 47,
       [](LineSource& in, ByteSink& out) { return InsertPageBreaks(in, out, 1, {}); }},
      {"reformat", ReformatTaggedRecords, "in{Enter}", "in.FMT", 13, 47, 15, 47,
       [](LineSource& in, ByteSink& out) { return ReformatRecords(in, out, {}); }},
  };
  return all;
}

std::string Expected(const Rewriter& r) {
  MemoryLineSource in(kInput);
  StringSink out;
  r.engine(in, out);
  return out.bytes();
}

class RewriteScreenTest : public testing::ScreenTest {
 protected:
  bool RunScreen(const Rewriter& r, std::string_view keys) {
    return Run(keys, [&] { r.screen(app); });
  }
  std::set<std::string> Files() const { return testing::DirEntries(dir.path()); }
};

TEST_F(RewriteScreenTest, AnOutputThatIsALinkReplacesTheLinkedFileAndStaysALink) {
  for (const Rewriter& r : Rewriters()) {
    SCOPED_TRACE(r.name);
    fs::create_directory(dir.path() / "kept");
    dir.Write("in.pro", kInput);
    dir.Write("kept/target", "older\r\n");
    fs::create_symlink("kept/target", dir.path() / r.output);
    EXPECT_FALSE(RunScreen(r, r.keys));
    EXPECT_TRUE(fs::is_symlink(dir.path() / r.output));
    EXPECT_EQ(fs::read_symlink(dir.path() / r.output), "kept/target");
    EXPECT_EQ(dir.Read("kept/target"), Expected(r));
    // No temporary file is left beside the link or beside its target.
    EXPECT_EQ(Files(), (std::set<std::string>{"in.pro", "kept", r.output}));
    EXPECT_EQ(testing::DirEntries(dir.path() / "kept"), std::set<std::string>{"target"});
    fs::remove_all(dir.path() / "kept");
    fs::remove(dir.path() / r.output);
  }
}

// An output that is the input file under another name (a hard link, a
// symbolic link) would replace what is read: refused, naming both, where the
// error box stands; nothing is written.
TEST_F(RewriteScreenTest, AnOutputThatIsTheInputUnderAnotherNameIsRefused) {
  for (const Rewriter& r : Rewriters()) {
    for (const bool hard : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (hard ? ", hard link" : ", symbolic link"));
      dir.Write("in.pro", kInput);
      if (hard) {
        fs::create_hard_link(dir.path() / "in.pro", dir.path() / r.output);
      } else {
        fs::create_symlink("in.pro", dir.path() / r.output);
      }
      EXPECT_FALSE(RunScreen(r, r.keys));
      EXPECT_TRUE(HasText(r.error_row, r.col, "The output is the input file:")) << Dump();
      EXPECT_TRUE(HasText(r.error_row + 1, r.col, "In:  IN.PRO"));
      EXPECT_TRUE(HasText(r.error_row + 2, r.col, "Out: " + ToUpper(r.output)));
      EXPECT_EQ(AttrAt(r.error_row + 2, r.col + 5), 12);
      EXPECT_EQ(dir.Read("in.pro"), kInput);
      EXPECT_EQ(Files(), (std::set<std::string>{"in.pro", r.output}));
      fs::remove(dir.path() / r.output);
    }
  }
}

// A FIFO, as the output or as the input, gets the error box naming it; it is
// never opened for reading or writing, so nothing waits for it.
TEST_F(RewriteScreenTest, AFifoIsRefusedAndNeverWaitedFor) {
  for (const Rewriter& r : Rewriters()) {
    SCOPED_TRACE(r.name);
    dir.Write("in.pro", kInput);
    ASSERT_EQ(::mkfifo(dir.Join(r.output).c_str(), 0644), 0);
    EXPECT_FALSE(RunScreen(r, r.keys));
    EXPECT_TRUE(HasText(r.error_row, r.col, "Error 54 occurred"));
    EXPECT_TRUE(HasText(r.error_row + 1, r.col, "Not a regular file"));
    EXPECT_TRUE(HasText(r.name_row, r.name_col, ToUpper(r.output)));
    EXPECT_EQ(AttrAt(r.name_row, r.name_col), 12);
    EXPECT_TRUE(fs::is_fifo(dir.path() / r.output));
    EXPECT_EQ(Files(), (std::set<std::string>{"in.pro", r.output}));
    fs::remove(dir.path() / r.output);

    fs::remove(dir.path() / "in.pro");
    ASSERT_EQ(::mkfifo(dir.Join("in.pro").c_str(), 0644), 0);
    EXPECT_FALSE(RunScreen(r, r.keys));
    EXPECT_TRUE(HasText(r.error_row, r.col, "Error 54 occurred")) << Dump();
    EXPECT_TRUE(HasText(r.error_row + 1, r.col, "Not a regular file"));
    EXPECT_TRUE(HasText(r.name_row, r.name_col, "IN.PRO"));
    EXPECT_TRUE(fs::is_fifo(dir.path() / "in.pro"));
    EXPECT_EQ(Files(), std::set<std::string>{"in.pro"});
    fs::remove(dir.path() / "in.pro");
  }
}

}  // namespace
}  // namespace tnvx
