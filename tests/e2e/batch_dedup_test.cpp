// tnvx dedup as a user runs it: two searches' record files in, the records
// kept (whole, renumbered), the counts on standard error, the log; and the
// files it refuses or cannot write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e/batch_run.h"
#include "support/labelled_records.h"
#include "support/program_copy.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

// The second search: record 1 is the first's record 1 written otherwise,
// record 2 its title another year, record 3 an erratum, record 4 new.
const char kSecond[] =
    "Record - 1 \r\n\r\n"
    "TI- MASS DEACIDIFICATION OF BOUND VOLUMES - RESULTS OF A FIVE YEAR TRIAL\r\n"
    "AU- Vantongeren P; Okafor N; Lindqvist M\r\n"
    "SO- J Pap Conserv. 1991;12(3):141-59\r\n\r\n"
    "Record - 2 \r\n\r\n"
    "TI- The care of paper collections\r\n"
    "AU- Harrowgate, E.\r\n"
    "PY- 1998\r\n\r\n"
    "Record - 3 \r\n\r\n"
    "TI- Erratum: Alkaline reserves in treated newsprint\r\n"
    "AU- Duarte, I.\r\n"
    "PY- 1993\r\n\r\n"
    "Record - 4 \r\n\r\n"
    "TI- Storage of leather bindings\r\n"
    "AU- Moreau, Lucia\r\n"
    "PY- 2001\r\n";

// Each test starts with two record files in the work directory: tagged.PRO, five records made by
// running filter on the sample, and second.PRO, the four records above. The tests lean on those
// counts and on the order in which the files are named, since the earlier file's record is the one
// kept when two are alike.
class BatchDedupTest : public BatchProgramTest {
 protected:
  BatchDedupTest() {
    copy_.CopySample("tagged.cap");
    // GoogleTest's fatal assertions cannot be used in a constructor, so a failed filter is
    // recorded here and the test body still runs.
    EXPECT_EQ(Tnvx({"filter", "tagged.cap"}).status, 0);
    Write("second.PRO", kSecond);
  }
};

TEST_F(BatchDedupTest, TheRecordsKeptTheCountsAndTheLog) {
  const ChildRun run =
      Tnvx({"dedup", "tagged.PRO", "second.PRO", "-o", "unique.PRO", "--log", "dups.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The figures have to add up: 5 + 4 = 9 identified, 1 removed, 8 remaining. The possible
  // duplicate is among the 8, not taken off them. The whole text is compared, so an extra line or
  // a changed order fails too.
  EXPECT_EQ(run.err,
            "tnvx dedup: tagged.PRO: 5 records\n"
            "tnvx dedup: second.PRO: 4 records\n"
            "tnvx dedup: records identified in all: 9\n"
            "tnvx dedup: duplicates removed: 1\n"
            "tnvx dedup: records remaining: 8\n"
            "tnvx dedup: possible duplicates kept: 1\n");
  // The first file as renumbering writes it, then the second's records kept.
  ASSERT_EQ(Tnvx({"renumber", "tagged.PRO", "renumbered.PRO"}).status, 0);
  const std::string unique = Read("unique.PRO");
  const std::string first = Read("renumbered.PRO");
  // This has to be a fatal check: the substr at first.size() below would throw if the output were
  // shorter than the renumbered first file.
  ASSERT_TRUE(unique.starts_with(first)) << unique;
  // The expected tail is built from the input itself: record 1 is cut off as the duplicate, and
  // the other three follow the first file's five, so 2, 3 and 4 become 6, 7 and 8. The search text
  // includes the space after the number and the replacement does not, so "Record - 2 \r\n" turns
  // into "Record - 6\r\n". Everything else must come through byte for byte.
  std::string rest(kSecond);
  rest = rest.substr(rest.find("Record - 2 "));
  for (const auto& [from, to] :
       std::vector<std::pair<std::string, std::string>>{{"Record - 2 ", "Record - 6"},
                                                        {"Record - 3 ", "Record - 7"},
                                                        {"Record - 4 ", "Record - 8"}})
    rest.replace(rest.find(from), from.size(), to);
  EXPECT_EQ(unique.substr(first.size()), rest);

  const std::string log = Read("dups.txt");
  EXPECT_NE(log.find("records identified in all: 9\r\n"), std::string::npos) << log;
  // The pair matches although case, punctuation and the form of the authors' names differ. Each
  // title is logged as its own file has it. A kept record is given by its number in the input and
  // then, after "now", its number in the output.
  EXPECT_NE(log.find("Removed: second.PRO, record 1: MASS DEACIDIFICATION OF BOUND VOLUMES - "
                     "RESULTS OF A FIVE YEAR TRIAL\r\n"
                     "  duplicate of: tagged.PRO, record 1 (now 1): Mass deacidification of "
                     "bound volumes: results of a five-year trial\r\n"
                     "  evidence: same title, year, first author, volume and pages\r\n"),
            std::string::npos)
      << log;
  // Record 2 is the first one kept from the second file, so it comes sixth in the output. The
  // match ends at the two years, which leaves the rest of that evidence line open.
  EXPECT_NE(log.find("Possible duplicate, kept: second.PRO, record 2 (now 6): The care of paper "
                     "collections\r\n"
                     "  looks like: tagged.PRO, record 2 (now 2): The care of paper "
                     "collections\r\n"
                     "  evidence: same title and first author; but another year (1992, 1998)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Erratum"), std::string::npos);  // not even a possible duplicate
  // Standard output for the records, and the same again: runs are the same.
  const ChildRun piped = Tnvx({"dedup", "tagged.PRO", "second.PRO", "-o", "-"});
  EXPECT_EQ(piped.out, unique);
}

// The same run is made once with a named file and once through a pipe. The records written must
// not differ, only the name used in the messages and the log.
TEST_F(BatchDedupTest, StandardInputIsOneRecordFileReadTwice) {
  const ChildRun named = Tnvx({"dedup", "tagged.PRO", "second.PRO", "-o", "named.PRO"});
  ASSERT_EQ(named.status, 0) << named.err;
  // Piped, so it cannot be read again but from the copy.
  ChildOptions piped;
  // These are the bytes of second.PRO, so the run with named files serves as the expected result.
  piped.input = kSecond;
  const ChildRun run =
      Tnvx({"dedup", "tagged.PRO", "-", "-o", "unique.PRO", "--log", "dups.txt"}, piped);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("unique.PRO"), Read("named.PRO"));
  EXPECT_NE(run.err.find("tnvx dedup: standard input: 4 records\n"), std::string::npos) << run.err;
  EXPECT_NE(Read("dups.txt").find("Removed: standard input, record 1: MASS DEACIDIFICATION"),
            std::string::npos);
  // Alone, and to standard output.
  const ChildRun alone = Tnvx({"dedup", "-", "-o", "-"}, piped);
  ASSERT_EQ(alone.status, 0) << alone.err;
  // Twelve characters are the ten of "Record - 1" and the line end. The input has a space before
  // that line end, so this also shows that the heading was written anew and not copied.
  EXPECT_EQ(alone.out.substr(0, 12), "Record - 1\r\n");
  // None of the four records duplicates another within the same file, so all are kept.
  EXPECT_NE(alone.err.find("records remaining: 4\n"), std::string::npos) << alone.err;

  // Standard input once: not twice, nor beside the file it reads.
  struct Case {
    std::vector<std::string> words;
    std::string input_file;
    std::string err;
  };
  const Case refused[] = {
      {{"tagged.PRO", "-", "-", "-o", "u.PRO"},
       "",
       "tnvx dedup: \"-\" is named twice: standard input is one record file\n"},
      {{"second.PRO", "-", "-o", "u.PRO"},
       "second.PRO",
       "tnvx dedup: standard input: is named twice: its records would all be duplicates\n"},
  };
  for (const Case& c : refused) {
    std::vector<std::string> words = {"dedup"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    ChildOptions options = piped;
    // In the second case standard input is second.PRO itself. The words "-" and "second.PRO"
    // differ, so the clash can only be found by comparing the files behind them.
    options.input_file = c.input_file;
    const ChildRun no = Tnvx(words, options);
    EXPECT_NE(no.status, 0) << c.err;
    // Only the start of standard error is compared, so text after the expected line is allowed.
    EXPECT_EQ(no.err.substr(0, c.err.size()), c.err);
  }
  // Both cases name u.PRO as their output, so one check after the loop covers them.
  EXPECT_FALSE(fs::exists(copy_.work() / "u.PRO"));
}

TEST_F(BatchDedupTest, ALabelledSetAsFiles) {
  const LabelledRecords set = MakeLabelledRecords(400, 3, 7);
  std::vector<std::string> words = {"dedup"};
  for (size_t f = 0; f < set.files.size(); ++f) {
    Write("search" + std::to_string(f) + ".PRO", set.files[f]);
    words.push_back("search" + std::to_string(f) + ".PRO");
  }
  words.insert(words.end(), {"-o", "unique.PRO"});
  const ChildRun run = Tnvx(words);
  ASSERT_EQ(run.status, 0) << run.err;
  std::set<int> works(set.work.begin(), set.work.end());
  // Every work is there once at least, and few more than once.
  const std::string unique = Read("unique.PRO");
  // Headings are counted in the output itself, which gives a figure independent of the program's
  // own. The last check then holds the reported count to it.
  size_t records = 0;
  for (size_t at = unique.find("Record - "); at != std::string::npos;
       at = unique.find("Record - ", at + 1))
    ++records;
  // The lower bound fails when different works are taken for one, the upper when too many
  // duplicates stay. The division is in whole numbers: 400 works, for example, would allow up to
  // 413 records.
  EXPECT_GE(records, works.size());
  EXPECT_LE(records, works.size() + works.size() / 30);
  EXPECT_NE(run.err.find("records remaining: " + std::to_string(records) + "\n"), std::string::npos)
      << run.err;
}

TEST_F(BatchDedupTest, RefusedAndFailedRunsLeaveEveryFileAsItWas) {
  const std::string tagged = Read("tagged.PRO");
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // The link's target is relative, so it resolves beside the link, to the work directory's
  // tagged.PRO. Cases using alias.PRO are refused only if files are compared and not their names.
  fs::create_symlink("tagged.PRO", copy_.work() / "alias.PRO");
  const std::vector<Case> cases = {
      {{"tagged.PRO", "second.PRO", "-o", "second.PRO"},
       "tnvx dedup: second.PRO: is the same file as the input second.PRO; nothing is written\n"},
      {{"tagged.PRO", "second.PRO", "-o", "u.PRO", "--log", "alias.PRO"},
       "tnvx dedup: alias.PRO: is the same file as the input tagged.PRO; nothing is written\n"},
      {{"tagged.PRO", "alias.PRO", "-o", "u.PRO"},
       "tnvx dedup: alias.PRO: is named twice: its records would all be duplicates\n"},
      {{"tagged.PRO", "-o", "u.PRO", "--log", "u.PRO"},
       "tnvx dedup: u.PRO: is the output too: the log needs a file of its own\n"},
      {{"tagged.PRO", "missing.PRO", "-o", "u.PRO"},
       "tnvx dedup: missing.PRO: Error 53 occurred: File not found\n"},
      {{"tagged.cap", "-o", "u.PRO"},
       "tnvx dedup: tagged.cap: hold no records (no \"Record -\" line); nothing written\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"dedup"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const ChildRun run = Tnvx(words);
    EXPECT_EQ(run.status, 1) << c.err;
    // Only the last line is compared, as counts of files already read may come before it. Starting
    // at size - 2 steps over the final newline, and rfind then gives the newline before the last
    // line. With a single line it gives npos, and adding 1 wraps to 0, the start of the text.
    EXPECT_EQ(
        run.err.substr(run.err.find("tnvx dedup: ", run.err.rfind("\n", run.err.size() - 2) + 1)),
        c.err);
  }
  EXPECT_EQ(Read("tagged.PRO"), tagged);
  EXPECT_EQ(Read("second.PRO"), kSecond);
  EXPECT_FALSE(fs::exists(copy_.work() / "u.PRO"));

  // A full disk: neither the records nor the log is written.
  ChildOptions full;
  full.file_size_limit = 1000;  // the records kept are 2.5 KB
  ChildRun run = Tnvx({"dedup", "tagged.PRO", "second.PRO", "-o", "u.PRO", "--log", "l.txt"}, full);
  EXPECT_EQ(run.status, 1);
  // The whole of standard error is compared here, so no counts may be reported for records that
  // could not be written.
  EXPECT_EQ(run.err, "tnvx dedup: u.PRO: Error 61 occurred: Disk is full\n");
  // An input the user may not read.
  fs::permissions(copy_.work(), fs::perms::all);
  fs::copy_file(copy_.install() / "ris_map.txt", copy_.work() / "map.txt");
  fs::permissions(copy_.work() / "map.txt", fs::perms::all);
  fs::permissions(copy_.work() / "second.PRO", fs::perms::owner_read | fs::perms::owner_write);
  ChildOptions nobody;
  // The run needs another user because the owner may read second.PRO, and root is not held back by
  // permission bits at all.
  nobody.prefix = AsNobody();
  run = Tnvx({"dedup", "--map", "map.txt", "tagged.PRO", "second.PRO", "-o", "u.PRO"}, nobody);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tnvx dedup: second.PRO: Error 75 occurred: Access denied\n");
  // The full listing covers every run above: a partial u.PRO, a log or a leftover temporary file
  // would show as an extra name. The test itself made alias.PRO and map.txt.
  const std::set<std::string> left = DirEntries(copy_.work());
  EXPECT_EQ(left, (std::set<std::string>{"alias.PRO", "map.txt", "second.PRO", "tagged.PRO",
                                         "tagged.cap"}));
}

}  // namespace
}  // namespace tnvx::testing
