// The batch command line of the built program, as a script uses it: exit
// statuses, messages on standard error, standard input and output, names no
// one would choose, and files that cannot be read or written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/batch_run.h"
#include "support/program_copy.h"
#include "support/pty_process.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(TNVX_SOURCE_DIR) / "samples";

// Adds nothing to BatchProgramTest; the class gives these tests a suite name of their own.
class BatchCommandsTest : public BatchProgramTest {
 protected:
};

// Reads from the source tree, not from the work directory, so what a run writes there cannot
// change the text it is compared with.
std::string Sample(const std::string& name) {
  return ReadFile(kSamples / name);
}

// Help and version go to standard output with status 0. A command line that cannot be understood
// gives status 2, which the later tests keep apart from 1, the status of a run that was understood
// but failed.
TEST_F(BatchCommandsTest, HelpVersionAndUsageErrors) {
  ChildRun run = Tnvx({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* command :
       {"filter", "select", "renumber", "breaks", "reformat", "index", "keep", "ris"}) {
    // The two blanks before the name and the one after it tie the match to an entry in the list of
    // commands, so the same word inside a sentence is less likely to satisfy it.
    EXPECT_NE(run.out.find(std::string("  ") + command + " "), std::string::npos) << command;
    const ChildRun help = Tnvx({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_TRUE(help.out.starts_with(std::string("Usage: tnvx ") + command)) << help.out;
    EXPECT_EQ(help.err, "");
    for (const std::string& line : SplitLines(help.out))
      EXPECT_LE(line.size(), 79u) << command << ": " << line;
  }
  run = Tnvx({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "tnvx (Tarnovelle VX) 1.2\n");

  // Each message is searched for as a part of standard error, so a row may hold just the telling
  // words. The first two rows also pin the second line, which points to the help.
  const struct {
    std::vector<std::string> words;
    const char* message;
  } usage[] = {
      {{"fitler", "x"}, "tnvx: \"fitler\" is not a command\nTry 'tnvx --help'.\n"},
      {{"filter"}, "tnvx filter: no captured search file named\nTry 'tnvx filter --help'.\n"},
      {{"filter", "--bogus", "x"}, "tnvx filter: unknown option --bogus\n"},
      {{"filter", "--types", "LX", "x"}, "\"X\" is not a record type"},
      {{"filter", "--types", "LSMFKL", "x"}, "1 to 5 of the letters"},
      {{"filter", "--types", "L", "--separate", "L=a", "x"}, "do not go together"},
      {{"filter", "--separate", "L=a,S=A.X", "x"}, "different file names"},
      {{"filter", "--separate", "L=a", "x", "y"}, "give one capture"},
      {{"filter", "--separate", "long", "x"}, "TNVX.CFG names none"},
      {{"filter", "--types", "default", "x"}, "TNVX.CFG names no types"},
      {{"renumber", "a"}, "give the record file and the name of its copy"},
      {{"breaks", "a.PRO", "100"}, "a number from 0 to 99"},
      {{"breaks", "a.PRO", "-1"}, "unknown option -1"},
      {{"ris", "-", "b"}, "\"-\" (standard input) is the only record file"},
      {{"export", "a.PRO"}, "name the format with --format"},
      {{"export", "--format", "endnote", "a.PRO"}, "\"endnote\" is not a format"},
      {{"dedup", "a.PRO", "b.PRO"}, "name the record file of the records kept with -o"},
      {{"dedup", "-", "a.PRO", "-", "-o", "u.PRO"}, "\"-\" is named twice"},
  };
  for (const auto& u : usage) {
    run = Tnvx(u.words);
    EXPECT_EQ(run.status, 2) << u.words[0] << " " << u.message;
    EXPECT_NE(run.err.find(u.message), std::string::npos) << run.err;
    // Standard output may be feeding another program, so an error must leave it empty.
    EXPECT_EQ(run.out, "");
  }
  // The rows name files that do not exist, and the dedup row even names an output; a refused
  // command line must not have created anything.
  EXPECT_EQ(Files(), std::set<std::string>{});
}

// One run takes several captures, with the missing one in the middle. The capture after it must
// still be filtered, and the single failure is enough to make the status 1.
TEST_F(BatchCommandsTest, ManyCapturesEachOnItsOwn) {
  copy_.CopySamples();
  const ChildRun run = Tnvx({"filter", "capture.txt", "missing.txt", "session2.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tnvx filter: missing.txt: Error 53 occurred: File not found\n");
  EXPECT_EQ(Read("capture.PRO"), Sample("expected/capture.PRO"));
  EXPECT_EQ(Read("session2.PRO"), Sample("expected/session2.PRO"));
  EXPECT_EQ(run.out, "");
}

// These command lines are well formed, but their files or names are refused, so the status is 1
// and not 2. The rows cover wildcards, an input that already has the extension of the output,
// captures without records and paths that do not exist.
TEST_F(BatchCommandsTest, RefusedInputsWriteNothing) {
  copy_.CopySample("capture.txt");
  Write("nothing.txt", "? b 1\r\n>>> no records here\r\n");
  Write("nothing.PRO", "an older record file\r\n");
  const struct {
    std::vector<std::string> words;
    const char* message;
  } refused[] = {
      {{"filter", "cap*.txt"}, "tnvx filter: cap*.txt: the wildcards * and ? do not work here"},
      {{"filter", "capture.prox"}, "must not have a .PRO extension"},
      {{"filter", "nothing.txt"},
       "tnvx filter: nothing.txt: the filter has not recognized any records; no record file "
       "written; kept as it was: nothing.PRO\n"},
      {{"breaks", "x.brk", "2"}, "must not have a .BRK extension"},
      {{"reformat", "x.Fmt"}, "must not have a .FMT extension"},
      {{"renumber", "capture.txt", "a?"}, "wildcards"},
      {{"reformat", "missing.PRO"},
       "tnvx reformat: missing.PRO: Error 53 occurred: File not found"},
      {{"renumber", "capture.txt", "no/such/dir/x"}, "Error 76 occurred: Path not found"},
      {{"ris", "capture.txt"}, "holds no records"},
  };
  // Taken after the set-up files are written, so the comparison at the end shows just what the
  // refused runs added or removed.
  const auto before = Files();
  for (const auto& r : refused) {
    const ChildRun run = Tnvx(r.words);
    EXPECT_EQ(run.status, 1) << r.message;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  }
  EXPECT_EQ(Files(), before);
  // Files() compares names alone, so the older record file is read as well: a filter run that
  // finds no records must not empty or replace it.
  EXPECT_EQ(Read("nothing.PRO"), "an older record file\r\n");
}

// A "-" stands for standard input, and the result then goes to standard output unless -o names a
// file. What is streamed must be byte for byte what the same command writes to a file.
TEST_F(BatchCommandsTest, StandardInputAndOutput) {
  const std::string capture = Sample("capture.txt");
  const std::string pro = Sample("expected/capture.PRO");
  ChildOptions in;
  in.input = capture;
  ChildRun run = Tnvx({"filter", "-"}, in);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, pro);

  // Each rewriter writes to standard output what it writes to its file.
  Write("capture.PRO", pro);
  in.input = pro;
  // Each row holds the same command twice, once with file names and once with "-", and the file
  // that the first form writes. That file is the reference for the second form, so no stored
  // sample is needed.
  const struct {
    std::vector<std::string> named, streamed;
    const char* output;
  } rewriters[] = {
      {{"renumber", "capture.PRO", "numbered"}, {"renumber", "-", "-"}, "numbered"},
      {{"breaks", "capture.PRO", "2"}, {"breaks", "-", "2"}, "capture.BRK"},
      {{"reformat", "capture.PRO"}, {"reformat", "-"}, "capture.FMT"},
      {{"ris", "capture.PRO"}, {"ris", "-"}, "capture.RIS"},
  };
  for (const auto& r : rewriters) {
    // An assertion, because without the file of the named run there is nothing to compare the
    // streamed run with.
    ASSERT_EQ(Tnvx(r.named).status, 0) << r.output;
    run = Tnvx(r.streamed, in);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, Read(r.output)) << r.output;
    // Two empty results would be equal too, so the comparison alone would not show that the
    // command wrote anything.
    EXPECT_FALSE(run.out.empty());
    // Removed so that the list of files at the end holds just the inputs and the one output asked
    // for with -o.
    fs::remove(copy_.work() / r.output);
  }
  // A named input and standard output, and the reverse.
  Write("tagged.PRO", Sample("expected/tagged.PRO"));
  EXPECT_EQ(Tnvx({"ris", "tagged.PRO", "-o", "-"}).out, Sample("expected/tagged.RIS"));
  in.input = Sample("expected/tagged.PRO");
  EXPECT_EQ(Tnvx({"ris", "-", "-o", "tagged.ris"}, in).status, 0);
  EXPECT_EQ(Read("tagged.ris"), Sample("expected/tagged.RIS"));
  // The output named with -o keeps its small letters, tagged.ris, while the names the program
  // makes itself end in capitals, as capture.RIS does. The streamed runs have left no file of
  // their own.
  EXPECT_EQ(Files(), (std::set<std::string>{"capture.PRO", "tagged.PRO", "tagged.ris"}));

  // An empty standard input holds no record.
  ChildOptions empty;
  empty.pipe_input = true;
  run = Tnvx({"filter", "-"}, empty);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("standard input: the filter has not recognized any records"),
            std::string::npos);
  EXPECT_EQ(run.out, "");
}

// Blanks, quotes, bytes above 127, a leading dash and shell characters must all pass through to
// the output name unchanged. The words reach the program as separate arguments in one run.
TEST_F(BatchCommandsTest, NamesNoOneWouldChoose) {
  const std::string capture = Sample("capture.txt");
  const std::string pro = Sample("expected/capture.PRO");
  const std::vector<std::string> names = {"my capture 'one' \"two\".txt",
                                          "caf\xc3\xa9 r\xc3\xa9sum\xc3\xa9.txt",
                                          "-leading-dash.txt", "semi;colon&amp.txt"};
  for (const std::string& name : names) Write(name, capture);
  // "--" lets a name begin with a dash.
  std::vector<std::string> words = {"filter", "-v", "--"};
  words.insert(words.end(), names.begin(), names.end());
  const ChildRun run = Tnvx(words);
  EXPECT_EQ(run.status, 0) << run.err;
  for (const std::string& name : names) {
    // Each of these names has a single dot, so cutting at the first one gives the stem:
    // "-leading-dash.txt" becomes "-leading-dash.PRO".
    const std::string output = name.substr(0, name.find('.')) + ".PRO";
    EXPECT_EQ(Read(output), pro) << output;
    // With -v a successful run reports each capture on standard error; without it, other tests
    // here expect no message at all.
    EXPECT_NE(run.err.find(name + ": 85 lines, 10 records saved to " + output), std::string::npos)
        << run.err;
  }
  // A name is the file's name, byte for byte: capitals do not find a file in
  // small letters, as they do in the menus.
  Write("lower.txt", capture);
  const ChildRun upper = Tnvx({"filter", "LOWER.TXT"});
  EXPECT_EQ(upper.status, 1);
  EXPECT_EQ(upper.err, "tnvx filter: LOWER.TXT: Error 53 occurred: File not found\n");
  // The failed run must not leave an empty record file under the name it was about to use.
  EXPECT_FALSE(fs::exists(copy_.work() / "lower.PRO"));
  // A name holding an escape sequence is shown harmless.
  const ChildRun odd = Tnvx({"reformat", "esc\x1b[2J.PRO"});
  // The escape byte is shown as "?", and the harmless characters after it stay. Sent as it is, the
  // sequence would clear the user's screen.
  EXPECT_EQ(odd.err, "tnvx reformat: esc?[2J.PRO: Error 53 occurred: File not found\n");
}

// Command lines may leave out the extension and the record types, which then come from TNVX.CFG.
// The test writes its own file with blank entries between and after the letters, so the reader has
// to skip these and still keep the order.
TEST_F(BatchCommandsTest, TheConfigurationDefaultsApply) {
  copy_.CopySample("capture.txt");
  // The file goes into the install directory, while the captures lie in the work directory.
  std::ofstream(copy_.install() / "TNVX.CFG", std::ios::binary)
      << "This is your Tarnovelle VX default configuration file.\r\n\r\n"
         "Default search file extension\r\nTXT\r\n\r\n"
         "Default types to filter to one file\r\n"
         "S          First Type\r\n           Second Type\r\nF          Third Type\r\n"
         "           Fourth Type\r\n           Fifth Type\r\n\r\n"
         "Default types to filter to separate files\r\n"
         "L          First Type\r\nM          Second Type\r\n           Third Type\r\n"
         "           Fourth Type\r\n           Fifth Type\r\n\r\n";
  // "capture" is capture.TXT, the extension as TNVX.CFG holds it (the menus
  // would find capture.txt too); the types are S and F.
  ChildRun run = Tnvx({"filter", "--types", "default", "capture"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tnvx filter: capture.TXT: Error 53 occurred: File not found\n");
  // With the extension in capitals the name made from the configuration now exists, so the same
  // words that have just failed must succeed.
  fs::rename(copy_.work() / "capture.txt", copy_.work() / "capture.TXT");
  run = Tnvx({"filter", "--types", "default", "capture"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string types = Read("capture.PRO");
  // The blank after the number matters: without it "Record - 1" would also be found in "Record -
  // 10". Record 1 is of a chosen type, and record 6 is not.
  EXPECT_NE(types.find("Record - 1 "), std::string::npos);
  EXPECT_EQ(types.find("Record - 6 "), std::string::npos);
  // The names come without letters, so the types are taken in order from the list for separate
  // files: long gets L and med gets M. The output files have their names in capitals.
  run = Tnvx({"filter", "--separate", "long,med", "capture"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Read("LONG.PRO").starts_with("\r\n\r\nRecord - 1 \r\n\r\nTI- Automating"));
  EXPECT_NE(Read("MED.PRO").find("Choosing an integrated"), std::string::npos);
}

// Three ways a run can fail at the file system: no room, no permission and an input that is not a
// regular file. Each has its own error number, and the directory must hold the same names after
// the first two as before.
TEST_F(BatchCommandsTest, FailedWritesLeaveTheOlderFileAndNoPart) {
  copy_.CopySample("capture.txt");
  Write("capture.PRO", "older\r\n");
  // A disk that fills up: the file size limit of the child.
  ChildOptions full;
  // The limit has to lie below the size of the record file, or the write would succeed. It is also
  // above the size of the older file, which therefore plays no part in the failure.
  full.file_size_limit = 1024;  // the record file is 3.7 KB
  ChildRun run = Tnvx({"filter", "capture.txt"}, full);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tnvx filter: capture.PRO: Error 61 occurred: Disk is full\n");
  EXPECT_EQ(Read("capture.PRO"), "older\r\n");
  // A partly written temporary file would show up here as a third name.
  EXPECT_EQ(Files(), (std::set<std::string>{"capture.PRO", "capture.txt"}));

  // A directory the user may not write.
  fs::permissions(copy_.work(),
                  fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  ChildOptions nobody;
  // The mode set above leaves writing to the owner alone, so the run must be made by somebody
  // else; the prefix puts another command in front of the program for this. Others can still read
  // and enter the directory, so the input opens and the failure comes from the output.
  nobody.prefix = AsNobody();
  run = Tnvx({"reformat", "capture.PRO"}, nobody);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tnvx reformat: capture.FMT: Error 75 occurred: Access denied\n");
  EXPECT_EQ(Files(), (std::set<std::string>{"capture.PRO", "capture.txt"}));

  // Only regular files are read: a FIFO is refused, never waited for.
  ASSERT_EQ(::mkfifo((copy_.work() / "fifo.txt").c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until somebody opens it for writing. Nobody does so
  // here, so a program that simply opened the name would hang the test.
  run = Tnvx({"filter", "fifo.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tnvx filter: fifo.txt: Error 54 occurred: Not a regular file\n");
}

// Replacing a file by renaming a new one over its name would replace the link itself and leave the
// real file old. The output must land in the file the link points to, with the link still in
// place.
TEST_F(BatchCommandsTest, AWriteThroughALinkKeepsTheLink) {
  copy_.CopySample("capture.txt");
  fs::create_directory(copy_.work() / "store");
  Write("store/real.PRO", "older\r\n");
  // The target is relative, so it is resolved from the directory of the link and not from where
  // the test runs.
  fs::create_symlink("store/real.PRO", copy_.work() / "capture.PRO");
  EXPECT_EQ(Tnvx({"filter", "capture.txt"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(copy_.work() / "capture.PRO"));
  EXPECT_EQ(Read("store/real.PRO"), Sample("expected/capture.PRO"));
}

// Nine runs, up to four at a time, work in one directory. They must not disturb each other's
// temporary or output files, and the one that fails must not stop the other eight.
TEST_F(BatchCommandsTest, ParallelRunsThroughXargs) {
  const std::string capture = Sample("capture.txt");
  for (int i = 0; i < 8; ++i) Write("cap" + std::to_string(i) + ".txt", capture);
  Write("cap8.txt", "no records\r\n");
  // The names are separated by NUL bytes, which no file name can hold, and -n 1 gives each run a
  // single capture. The quotes keep a program path with blanks in one piece.
  const std::string script =
      "printf '%s\\0' cap*.txt | xargs -0 -n 1 -P 4 '" + copy_.program().string() + "' filter";
  ChildOptions here;
  // The shell expands cap*.txt in its own directory, so it has to start where the captures are.
  here.dir = copy_.work();
  const ChildRun run = RunChild({"/bin/sh", "-c", script}, here);
  EXPECT_NE(run.status, 0);  // xargs tells that one run failed
  // An exact comparison works although the order of the runs is not fixed: the eight good runs
  // print nothing, so the one message is the whole text.
  EXPECT_EQ(run.err,
            "tnvx filter: cap8.txt: the filter has not recognized any records; no record file "
            "written\n");
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(Read("cap" + std::to_string(i) + ".PRO"), Sample("expected/capture.PRO")) << i;
}

// Refusals of index, keep and select. Status 2 is for words that are wrong in themselves, such as
// record number 0 or a nest without a term; status 1 is for those that depend on the files, such
// as record 11 of a file that holds ten.
TEST_F(BatchCommandsTest, TheRecordToolsRefuseWhatTheirScreensRefuse) {
  Write("capture.PRO", Sample("expected/capture.PRO"));
  Write("capture.txt", Sample("capture.txt"));
  Write("empty.PRO", "");
  Write("plain.PRO", "no header line here\r\n");
  Write("keep.txt", "kept before\r\n");
  // Two rows give the input as the output under another spelling, "./capture.PRO" and the full
  // path. Comparing the names as text would miss both, and the input would be overwritten.
  const struct {
    std::vector<std::string> words;
    int status;
    const char* message;
  } refused[] = {
      {{"index", "capture.txt"}, 1, "capture.txt: the record tools need a .PRO file"},
      {{"index", "empty.PRO"}, 1, "empty.PRO: is a zero-length file and cannot be indexed"},
      {{"index", "plain.PRO"}, 1, "plain.PRO: holds no records and cannot be indexed"},
      {{"index", "absent.PRO"}, 1, "absent.PRO: Error 53 occurred: File not found"},
      {{"index", "-"}, 1, "standard input: is a zero-length file and cannot be indexed"},
      {{"keep", "capture.PRO", "3", "11", "-o", "keep.txt"}, 1, "there is no record 11"},
      {{"keep", "capture.PRO", "0", "-o", "keep.txt"}, 2, "\"0\" is not a record number"},
      {{"keep", "capture.PRO", "x2", "-o", "keep.txt"}, 2, "is not a record number"},
      {{"keep", "capture.PRO", "1"}, 2, "name the keep file with -o"},
      {{"keep", "capture.PRO", "1", "-o", "./capture.PRO"},
       1,
       "./capture.PRO: is the same file as the input capture.PRO; nothing is written"},
      {{"select", "capture.PRO", "-o", "s.txt"}, 2, "nest 1 needs a term"},
      {{"select", "capture.PRO", "--nest1", "a,b,c,d", "-o", "s.txt"}, 2, "at most 3 terms"},
      {{"select", "capture.PRO", "--nest1", "a,,c", "-o", "s.txt"}, 2, "an empty term"},
      {{"select", "capture.PRO", "--nest1", std::string(21, 'x'), "-o", "s.txt"},
       2,
       "longer than 20 characters"},
      {{"select", "capture.PRO", "--nest1", "library"}, 2, "name the select file with -o"},
      {{"select", "capture.PRO", "--nest1", "library", "-o",
        (copy_.work() / "capture.PRO").string()},
       1,
       "capture.PRO: is the same file as the input capture.PRO; nothing is written"},
  };
  for (const auto& r : refused) {
    const ChildRun run = Tnvx(r.words);
    EXPECT_EQ(run.status, r.status) << r.message;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
  }
  // No s.txt from the refused selects and no index file from the refused index runs may appear.
  EXPECT_EQ(Files(), (std::set<std::string>{"capture.PRO", "capture.txt", "empty.PRO", "keep.txt",
                                            "plain.PRO"}));
  // The row with records 3 and 11 is the telling one: record 3 exists, but the bad number after it
  // must stop the command before the older keep file is touched.
  EXPECT_EQ(Read("keep.txt"), "kept before\r\n");

  // Twice the record count is the limit of one session, and 20 keeps are not.
  std::vector<std::string> words = {"keep", "capture.PRO", "-o", "keep.txt"};
  // The numbers run from 1 to 10 and start again, so each of them exists and just their count is
  // at fault. The file holds ten records, so the limit is 20, and these are 21.
  for (int i = 0; i < 21; ++i) words.push_back(std::to_string(i % 10 + 1));
  ChildRun run = Tnvx(words);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("the limit of keeps"), std::string::npos) << run.err;
  // Dropping the last number leaves exactly 20, which must be accepted.
  words.pop_back();
  EXPECT_EQ(Tnvx(words).status, 0);

  // The listing of --print, the index file beside.
  run = Tnvx({"index", "--print", "capture.PRO"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      run.out.starts_with("  record     start       end        offset\n"
                          "       1         3        12            15\n"))
      << run.out;
  // One heading and ten records.
  EXPECT_EQ(SplitLines(run.out).size(), 11u);
  EXPECT_TRUE(fs::exists(copy_.work() / "capture.ndx"));
}

// By default the record commands stop at a line limit, and --whole-files lifts it. Each command
// runs both ways on the same file, with the record it looks for far beyond the limit.
TEST_F(BatchCommandsTest, TheRecordCommandsTakeWholeFilesOnRequest) {
  // 30 000 records of three lines, 90 001 lines; a word only in record 29 999.
  std::string file = "\r\n";
  for (int r = 1; r <= 30000; ++r)
    file +=
        "Record - " + std::to_string(r) + " \r\n\r\n" + (r == 29999 ? "needle" : "hay") + "\r\n";
  Write("big.PRO", file);
  const std::string record_29999 = "Record - 29999 \r\n\r\nneedle\r\n";

  ChildRun run = Tnvx({"index", "big.PRO", "--print", "--whole-files"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no word of a limit
  // The last record: its header on line 89 999, the offset that of the line end before it.
  const std::string last =
      "   30000     89998     90001  " +
      std::string(12 - std::to_string(file.find("Record - 30000") - 2).size(), ' ') +
      std::to_string(file.find("Record - 30000") - 2) + "\n";
  // The offset is the position of the header, counted from 0, less the two bytes of the line end
  // before it. It has six digits here, so six blanks fill it up to the column width of 12.
  EXPECT_TRUE(run.out.ends_with(last)) << run.out.substr(run.out.size() - 100);
  // Reaching the limit is no failure: the status stays 0, and a notice on standard error tells how
  // far the records were processed.
  run = Tnvx({"index", "big.PRO", "--print"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("has 90001 lines: the records before line 16383 are processed"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(SplitLines(run.out).size(), 5461u);  // the heading and 5460 records

  run = Tnvx({"select", "big.PRO", "--nest1", "needle", "-o", "found.txt", "--whole-files"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("found.txt"), record_29999);
  // The same output name is used again on purpose: the word lies beyond the limit, so finding
  // nothing must replace the earlier result with an empty file, still with status 0.
  run = Tnvx({"select", "big.PRO", "--nest1", "needle", "-o", "found.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("found.txt"), "");

  run = Tnvx({"keep", "big.PRO", "29999", "-o", "keep.txt", "--whole-files"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The keep file has an empty line after the record, which the select file does not.
  EXPECT_EQ(Read("keep.txt"), record_29999 + "\r\n");
  // Unlike a select without a match, asking for a record that lies beyond the limit is an error,
  // and the message gives the number of records within reach.
  run = Tnvx({"keep", "big.PRO", "29999", "-o", "keep.txt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("holds 5460 records: there is no record 29999"), std::string::npos)
      << run.err;
}

// A run with two outputs is stopped by SIGTERM while it waits for more input. Neither output may
// appear, the older LONG.PRO must survive, and no temporary file may stay behind.
TEST_F(BatchCommandsTest, ASignalLeavesNoTemporaryFile) {
  Write("LONG.PRO", "older\r\n");
  // The capture comes through a pipe this test keeps open, so the run waits
  // with its outputs begun.
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  const std::string program = copy_.program().string();
  const std::string work = copy_.work().string();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::close(in[0]);
    ::close(in[1]);
    // The child leaves with _Exit when something fails, so that it neither goes on with the tests
    // nor runs the exit handlers copied from the parent.
    if (::chdir(work.c_str()) != 0) std::_Exit(126);
    ::execl(program.c_str(), program.c_str(), "filter", "--separate", "L=long,S=short", "-",
            static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  ::close(in[0]);
  const std::string capture = Sample("capture.txt");
  ASSERT_EQ(::write(in[1], capture.data(), capture.size()), static_cast<ssize_t>(capture.size()));
  // Wait until both temporary files stand beside their names: hidden files,
  // or files without a name that the run holds open in the directory.
  const auto temporaries = [&] {
    int n = 0;
    // A temporary file with a hidden name is seen in the directory itself.
    for (const std::string& name : Files()) n += name.starts_with(".") ? 1 : 0;
    std::error_code ec;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // On Linux a file opened without a name shows up among the open descriptors of the process, as
    // a link to "#", a number and " (deleted)" in its directory. With ec, a process that cannot be
    // looked at gives an empty loop and not an exception.
    for (const auto& fd : std::filesystem::directory_iterator(fds, ec)) {
      // A descriptor may be closed between the listing and this call; the link then reads as empty
      // and is not counted.
      const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
      n += target.starts_with(work + "/#") && target.ends_with(" (deleted)") ? 1 : 0;
    }
    return n;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The signal must not be sent before both files exist, or the test would pass without anything
  // to clean up. The deadline keeps a broken run from hanging it.
  while (temporaries() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Counted once more, because the loop also ends when the time is up. There is one file for L and
  // one for S.
  EXPECT_EQ(temporaries(), 2);
  ::kill(pid, SIGTERM);
  // The writing end stays open until the child is gone, so the run cannot finish by reaching the
  // end of its input.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(in[1]);
  // The process must die of the signal itself. Cleaning up and then exiting with a code would hide
  // from a calling script that the run was interrupted.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(Files(), std::set<std::string>{"LONG.PRO"});
  EXPECT_EQ(Read("LONG.PRO"), "older\r\n");
}

// The bar has to appear while a long run reads its input, and it must be wiped away at the end.
// The output gathered from the terminal is checked for both.
TEST_F(BatchCommandsTest, AProgressBarOnATerminalOnly) {
  // The capture arrives slowly through a pipe, so the run lasts long enough
  // for the bar; its standard error is a terminal.
  const std::string program = copy_.program().string();
  std::string chunk;
  // The feeder sends this chunk 40 times with 20 ms between, so the run lasts at least 0.8
  // seconds.
  for (int i = 0; i < 20; ++i) chunk += Sample("capture.txt");
  PtyProcess p(25, 80, {}, [&]() {
    int fds[2];
    if (::pipe(fds) != 0) return 126;
    // A second process feeds the pipe while this one turns into the program. The program's side
    // closes its copy of the writing end first; if it kept that open, it would wait for ever for
    // the end of its input.
    if (::fork() == 0) {
      ::close(fds[0]);
      for (int i = 0; i < 40; ++i) {
        if (::write(fds[1], chunk.data(), chunk.size()) < 0) std::_Exit(1);
        ::usleep(20000);
      }
      std::_Exit(0);
    }
    ::close(fds[1]);
    ::dup2(fds[0], STDIN_FILENO);
    // Standard output would otherwise reach the terminal too, and the records would mix with the
    // bar. This way the terminal receives just standard error.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execl(program.c_str(), program.c_str(), "filter", "-", static_cast<char*>(nullptr));
    return 127;
  });
  // The transfer rate is part of the bar, so seeing its unit shows that the bar was drawn while
  // the run was still going on.
  EXPECT_TRUE(p.ReadUntil("B/s")) << p.output();
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_NE(p.output().find("\rstandard input "), std::string::npos) << p.output();
  // A carriage return and "erase to the end of the line" come last, so the shell prompt that
  // follows starts on a clear line.
  EXPECT_TRUE(p.output().ends_with("\r\x1b[K")) << p.output();
}

}  // namespace
}  // namespace tnvx::testing
