// File names on the command line as Linux has them: every name exactly as
// given, no command writing over its own input, runs in parallel on one
// output, "-" for every input and output, and the failures of standard
// output and of a keep told as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/batch_run.h"
#include "support/program_copy.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(TNVX_SOURCE_DIR) / "samples";

std::string Sample(const std::string& name) {
  return ReadFile(kSamples / name);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class BatchNamesTest : public BatchProgramTest {
 protected:
  // Every file of the working directory with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : Files())
      if (fs::is_regular_file(copy_.work() / name)) files[name] = Read(name);
    return files;
  }
};

TEST_F(BatchNamesTest, NamesAreTakenExactlyAsGiven) {
  const std::string pro = Sample("expected/capture.PRO");
  Write("in.PRO", pro);
  Write("notes.txt", "my notes\r\n");
  // Capitals name another file: NOTES.TXT is made, notes.txt stays.
  ChildRun run = Tnvx({"renumber", "in.PRO", "NOTES.TXT"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("notes.txt"), "my notes\r\n");
  EXPECT_NE(Read("NOTES.TXT").find("Record - 1\r\n"), std::string::npos);
  // A backslash is a letter of the name, a trailing blank too.
  EXPECT_EQ(Tnvx({"renumber", "in.PRO", "out\\name"}).status, 0);
  EXPECT_EQ(Tnvx({"renumber", "in.PRO", "blank "}).status, 0);
  EXPECT_EQ(Files(),
            (std::set<std::string>{"NOTES.TXT", "blank ", "in.PRO", "notes.txt", "out\\name"}));
  run = Tnvx({"renumber", "in.PRO ", "x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tnvx renumber: in.PRO : Error 53 occurred: File not found\n");

  // Two captures whose names differ only in case give two record files; a
  // derived name keeps the input's directory and base as they are.
  fs::create_directory(copy_.work() / "Sub Dir");
  Write("capture.txt", Sample("capture.txt"));
  Write("Capture.txt", Sample("tagged.cap"));
  Write("Sub Dir/Cap.Two.txt", Sample("capture.txt"));
  run = Tnvx({"filter", "capture.txt", "Capture.txt", "Sub Dir/Cap.Two.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("capture.PRO"), pro);
  EXPECT_EQ(Read("Capture.PRO"), Sample("expected/tagged.PRO"));
  EXPECT_EQ(Read("Sub Dir/Cap.PRO"), pro);

  // An output in other capitals is another file: the input stays as it was.
  run = Tnvx({"ris", "capture.PRO", "-o", "CAPTURE.pro"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("capture.PRO"), pro);
  EXPECT_TRUE(Read("CAPTURE.pro").starts_with("TY  - "));
}

// An output that is the file of an input, under any name that leads to it, is
// refused naming both before anything is written.
TEST_F(BatchNamesTest, NoCommandWritesOverItsOwnInput) {
  const std::string pro = Sample("expected/capture.PRO");
  Write("in.PRO", pro);
  Write("cap.txt", Sample("capture.txt"));
  Write("map.txt", "TI  TI\n");
  fs::create_directory(copy_.work() / "sub");
  fs::create_hard_link(copy_.work() / "in.PRO", copy_.work() / "hard.PRO");
  fs::create_symlink("in.PRO", copy_.work() / "soft.PRO");
  fs::create_symlink("in.PRO", copy_.work() / "in.BRK");
  fs::create_hard_link(copy_.work() / "in.PRO", copy_.work() / "in.FMT");
  fs::create_hard_link(copy_.work() / "in.PRO", copy_.work() / "in.ndx");
  fs::create_symlink("cap.txt", copy_.work() / "cap.PRO");
  fs::create_symlink("cap.txt", copy_.work() / "LONG.PRO");
  const std::string absolute = (copy_.work() / "in.PRO").string();
  const struct {
    std::vector<std::string> words;
    const char* output;
    const char* input;
  } cases[] = {
      {{"renumber", "in.PRO", "./in.PRO"}, "./in.PRO", "in.PRO"},
      {{"renumber", "in.PRO", "sub/../in.PRO"}, "sub/../in.PRO", "in.PRO"},
      {{"renumber", "in.PRO", absolute}, absolute.c_str(), "in.PRO"},
      {{"renumber", "soft.PRO", "hard.PRO"}, "hard.PRO", "soft.PRO"},
      {{"breaks", "in.PRO", "2"}, "in.BRK", "in.PRO"},
      {{"reformat", "in.PRO"}, "in.FMT", "in.PRO"},
      {{"ris", "in.PRO", "-o", "soft.PRO"}, "soft.PRO", "in.PRO"},
      {{"ris", "in.PRO", "--map", "map.txt", "-o", "./map.txt"}, "./map.txt", "map.txt"},
      {{"index", "in.PRO"}, "in.ndx", "in.PRO"},
      {{"keep", "in.PRO", "1", "-o", "hard.PRO"}, "hard.PRO", "in.PRO"},
      {{"select", "in.PRO", "--nest1", "library", "-o", "./soft.PRO"}, "./soft.PRO", "in.PRO"},
      {{"filter", "sub/../cap.txt"}, "sub/../cap.PRO", "sub/../cap.txt"},
      {{"filter", "--separate", "L=long", "cap.txt"}, "LONG.PRO", "cap.txt"},
  };
  const auto before = Snapshot();
  for (const auto& c : cases) {
    const ChildRun run = Tnvx(c.words);
    EXPECT_EQ(run.status, 1) << c.output;
    EXPECT_NE(run.err.find(std::string(c.output) + ": is the same file as the input " + c.input +
                           "; nothing is written"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Snapshot(), before) << c.output;
  }
  EXPECT_TRUE(fs::is_symlink(copy_.work() / "cap.PRO"));

  // Standard input and output that are one file.
  ChildOptions same;
  same.input_file = "in.PRO";
  same.output_file = "in.PRO";
  const ChildRun run = Tnvx({"renumber", "-", "-"}, same);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "tnvx renumber: standard output: is the same file as the input standard input; "
            "nothing is written\n");
  EXPECT_EQ(Snapshot(), before);
}

// Runs writing one output at once never fail falsely: the last to finish
// wins and the file is always whole (four runs at once failed about one
// round in ten when a run's backup of the file went under it).
TEST_F(BatchNamesTest, ParallelRunsWritingOneOutput) {
  Write("same.txt", Sample("capture.txt"));
  const std::string program = copy_.program().string();
  const std::string script =
      "for round in $(seq 50); do\n"
      "  for run in 1 2 3 4; do\n"
      "    ('" +
      program +
      "' filter same.txt || echo \"filter $?\" >>status) &\n"
      "    ('" +
      program +
      "' filter --separate L=long,S=short same.txt"
      "      || echo \"separate $?\" >>status) &\n"
      "  done\n"
      "  wait\n"
      "done\n";
  ChildOptions here;
  here.dir = copy_.work();
  const ChildRun run = RunChild({"/bin/sh", "-c", script}, here);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(fs::exists(copy_.work() / "status")) << Read("status");
  EXPECT_EQ(Read("same.PRO"), Sample("expected/capture.PRO"));
  EXPECT_EQ(Files(), (std::set<std::string>{"LONG.PRO", "SHORT.PRO", "same.PRO", "same.txt"}));
}

TEST_F(BatchNamesTest, DashIsStandardInputOrOutputForEveryCommand) {
  const std::string pro = Sample("expected/capture.PRO");
  Write("r.PRO", pro);
  ChildOptions records;
  records.input = pro;

  // keep: to standard output, and from standard input.
  ASSERT_EQ(Tnvx({"keep", "r.PRO", "1", "3", "-o", "named.txt"}).status, 0);
  ChildRun run = Tnvx({"keep", "r.PRO", "1", "3", "-o", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Read("named.txt"));
  run = Tnvx({"keep", "-", "1", "3", "-o", "kept.txt"}, records);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read("kept.txt"), Read("named.txt"));

  // index: standard input's index to standard output, as the named file's.
  ASSERT_EQ(Tnvx({"index", "r.PRO"}).status, 0);
  run = Tnvx({"index", "-"}, records);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Read("r.ndx"));
  run = Tnvx({"index", "-", "--print"}, records);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("would both go to standard output"), std::string::npos);

  // select: from standard input to standard output (no index file).
  ASSERT_EQ(Tnvx({"select", "r.PRO", "--nest1", "library", "-o", "hits.txt"}).status, 0);
  fs::remove(copy_.work() / "r.ndx");
  run = Tnvx({"select", "-", "--nest1", "library", "-o", "-"}, records);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Read("hits.txt"));

  // ris: the table from standard input; not the records and the table both.
  ASSERT_EQ(Tnvx({"ris", "r.PRO", "-o", "named.ris"}).status, 0);
  ChildOptions table;
  table.input = ReadFile(copy_.install() / "ris_map.txt");
  run = Tnvx({"ris", "r.PRO", "--map", "-", "-o", "-"}, table);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Read("named.ris"));
  run = Tnvx({"ris", "-", "--map", "-"}, table);
  EXPECT_EQ(run.status, 2);

  // filter: one type of --separate to standard output.
  Write("cap.txt", Sample("capture.txt"));
  ASSERT_EQ(Tnvx({"filter", "--separate", "L=long,S=short", "cap.txt"}).status, 0);
  const std::string long_records = Read("LONG.PRO");
  fs::remove(copy_.work() / "LONG.PRO");
  run = Tnvx({"filter", "--separate", "L=-,S=short", "cap.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, long_records);

  // "./-" is a file named "-".
  run = Tnvx({"keep", "r.PRO", "2", "-o", "./-"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  ASSERT_TRUE(fs::exists(copy_.work() / "-"));
  run = Tnvx({"renumber", "./-", "-"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Record - 1\r\n"), std::string::npos);
  EXPECT_EQ(Files(), (std::set<std::string>{"-", "SHORT.PRO", "cap.txt", "hits.txt", "kept.txt",
                                            "named.ris", "named.txt", "r.PRO"}));
}

TEST_F(BatchNamesTest, AWildcardIsRefusedWithoutAWordAboutMatches) {
  Write("s1.PRO", Sample("expected/capture.PRO"));
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"select", "s*.PRO", "--nest1", "soil", "-o", "a.SEL"},
        std::vector<std::string>{"renumber", "s1.PRO", "x*"}}) {
    const ChildRun run = Tnvx(words);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(": the wildcards * and ? do not work here"), std::string::npos);
    EXPECT_EQ(run.err.find("match"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Files(), std::set<std::string>{"s1.PRO"});
}

// A standard output that cannot be written is told on standard error, once,
// with the error words, whatever the command writes there.
TEST_F(BatchNamesTest, AFailedStandardOutputIsToldOnce) {
  Write("r.PRO", Sample("expected/capture.PRO"));
  Write("cap.txt", Sample("capture.txt"));
  const std::vector<std::vector<std::string>> commands = {
      {"--help"},
      {"--version"},
      {"keep", "--help"},
      {"index", "r.PRO", "--print"},
      {"keep", "r.PRO", "1", "2", "-o", "-"},
      {"renumber", "r.PRO", "-"},
      {"filter", "-"},
      {"ris", "r.PRO", "-o", "-"},
      {"select", "r.PRO", "--nest1", "library", "-o", "-"},
  };
  ChildOptions full;
  full.output_file = "/dev/full";
  full.input = Sample("capture.txt");
  for (const auto& words : commands) {
    const ChildRun run = Tnvx(words, full);
    EXPECT_EQ(run.status, 1) << words[0];
    EXPECT_EQ(Count(run.err, "standard output: Error 61 occurred: Disk is full\n"), 1u)
        << words[0] << ": " << run.err;
  }
  // A closed standard output is no output: no file the command opens takes
  // its place (the index of standard input went into the copy it was read
  // from, and the run ended 0).
  ChildOptions closed;
  closed.close_output = true;
  closed.input_file = "r.PRO";
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"index", "-"}, std::vector<std::string>{"renumber", "-", "-"}}) {
    const ChildRun run = Tnvx(words, closed);
    EXPECT_EQ(run.status, 1) << words[0];
    EXPECT_EQ(run.err,
              "tnvx " + words[0] + ": standard output: Error 52 occurred: Invalid file handle\n");
  }
}

// A keep stopped part-way (the disk full at the third record of four) cuts
// the keep file back to its length before the run and says that nothing was
// kept, so a second run cannot keep the first records twice.
TEST_F(BatchNamesTest, AKeepAppendsAllItsRecordsOrNone) {
  Write("r.PRO", Sample("expected/capture.PRO"));
  const std::string before = "kept before\r\n";
  ASSERT_EQ(Tnvx({"keep", "r.PRO", "1", "2", "-o", "two.txt"}).status, 0);
  ASSERT_EQ(Tnvx({"keep", "r.PRO", "1", "2", "3", "-o", "three.txt"}).status, 0);
  const size_t two = Read("two.txt").size();
  const size_t three = Read("three.txt").size();
  ASSERT_LT(two + 30, three);
  Write("keep.txt", before);
  ChildOptions full;
  full.file_size_limit = static_cast<long>(before.size() + (two + three) / 2);
  const ChildRun run = Tnvx({"keep", "r.PRO", "1", "2", "3", "4", "-o", "keep.txt"}, full);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tnvx keep: keep.txt: Error 61 occurred: Disk is full; nothing was kept\n");
  EXPECT_EQ(Read("keep.txt"), before);
  // A keep file the run made goes again.
  const ChildRun fresh = Tnvx({"keep", "r.PRO", "1", "2", "3", "4", "-o", "new.txt"}, full);
  EXPECT_EQ(fresh.status, 1);
  EXPECT_FALSE(fs::exists(copy_.work() / "new.txt"));
}

}  // namespace
}  // namespace tnvx::testing
