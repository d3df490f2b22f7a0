// The fault sweep of the batch commands (tnvx filter, renumber, breaks,
// reformat, index, keep, select, ris, export, dedup): each command runs once to count the
// file operations it reaches, then once for every one of them failed in turn
// with ENOSPC, EIO and EACCES. After every failed run the command has ended
// with a non-zero status, standard error holds the error number and its
// words, and the directory is exactly as before (after a failed sync of the
// folder, which comes once the new file is in place, the message says that
// the file was written).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "files/files.h"
#include "filters/capture_engine.h"
#include "hardening/fault_sweep.h"
#include "support/temp_dir.h"
#include "ui/error_box.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

// Standard output and error of what runs while it lives, into a file.
class CapturedOutput {
 public:
  CapturedOutput() {
    // Whatever is already buffered must go out first, or it would land in the temporary file once
    // descriptors 1 and 2 point there.
    std::fflush(stdout);
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_out_ = ::dup(1);
    saved_err_ = ::dup(2);
    ::dup2(::fileno(file_), 1);
    ::dup2(::fileno(file_), 2);
  }
  ~CapturedOutput() {
    Restore();
    std::fclose(file_);
  }
  // Restoring first flushes what the command left in the stdio buffers into the file and gives
  // later output its old destination. The duplicated descriptors share one file offset with file_,
  // so it stands at the end after the writes and has to be rewound.
  std::string Text() {
    Restore();
    std::rewind(file_);
    std::string text;
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  // Both Text and the destructor come here; saved_out_ at -1 marks the work as done, so the second
  // call returns at once. The flush has to come before dup2, or buffered text would escape to the
  // real output.
  void Restore() {
    if (saved_out_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out_, 1);
    ::dup2(saved_err_, 2);
    ::close(saved_out_);
    ::close(saved_err_);
    saved_out_ = saved_err_ = -1;
  }
  std::FILE* file_;
  int saved_out_, saved_err_;
};

// Builds a capture of numbered records whose set numbers run through 1 to 50 and whose letters run
// through LSMFK. Record 1 gets " 2/S/1" and record 50 gets " 1/L/50".
std::string Capture(int records) {
  std::string text = "?t 1-" + std::to_string(records) + "/5\r\n";
  for (int i = 1; i <= records; ++i) {
    text +=
        " " + std::to_string(i % 50 + 1) + "/" + "LSMFK"[i % 5] + "/" + std::to_string(i) + "\r\n";
    text += "TI- Library automation, part " + std::to_string(i) + "\r\n";
    text +=
        "AU- Author, An; Other, Some\r\nDE- automation|libraries\r\nDT- Journal article\r\n?\r\n";
  }
  return text;
}

const std::string kCapture = Capture(1000);
const std::string kRecords = testing::RecordFile(kCapture);
const std::string kOld = "\r\nRecord - 1 \r\n\r\nAn older file\r\n";
// The field table the exports and duplicate removal read, as installed.
const std::string kFieldTable = [] {
  std::ifstream in(fs::path(TNVX_SOURCE_DIR) / "data" / "ris_map.txt", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}();

struct Command {
  std::vector<std::string> words;
  std::map<std::string, std::string> files;  // the directory before the run
  std::string fault_on = {};                 // only operations on such paths fail
  // Files the command may change besides its result; RunOnce drops them from both snapshots, so
  // their state is not judged.
  std::vector<std::string> also_written = {};
};

struct Outcome {
  int status = 0;
  std::string output;
  std::map<std::string, std::string> before, after;
  // Holds only operations whose path matched fault_on, in call order, the failed one included.
  std::vector<FileOp> reached;
  std::string failed_path;
};

// Runs the command in a fresh directory and fails the fail_at-th operation of the given kind with
// err. With fail_at at 0 nothing fails and the run only records what it reaches.
Outcome RunOnce(const Command& c, FileOp kind = FileOp::Create, int fail_at = 0, int err = 0) {
  const fs::path dir = testing::MakeTempDir("tnvx-batch-sweep");
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir);
  for (const auto& [name, bytes] : c.files) std::ofstream(name, std::ios::binary) << bytes;
  Outcome out;
  out.before = testing::Snapshot(dir);
  int seen = 0;
  SetFaultHook([&](FileOp op, const std::string& path) {
    if (path.find(c.fault_on) == std::string::npos) return 0;
    out.reached.push_back(op);
    // seen advances only for operations of this kind and passes fail_at after the hit, so exactly
    // one fails: with fail_at 3 the third gets err, the fourth goes through.
    if (fail_at > 0 && op == kind && ++seen == fail_at) {
      out.failed_path = path;
      return err;
    }
    return 0;
  });
  {
    CapturedOutput captured;
    out.status = batch::RunBatch(c.words);
    out.output = captured.Text();
  }
  SetFaultHook({});
  out.after = testing::Snapshot(dir);
  for (const std::string& name : c.also_written) {
    out.before.erase(name);
    out.after.erase(name);
  }
  // The working directory must be left before it is removed, or the next run could not read its
  // current path.
  fs::current_path(old_cwd);
  fs::remove_all(dir);
  return out;
}

std::vector<Command> Commands() {
  const std::string map =
      "TI  TI\nAU  AU  each\nDE  KW  each\nDT  TY\ntype  JOUR  Journal article\n";
  return {
      {{"filter", "capture.txt"}, {{"capture.txt", kCapture}, {"capture.PRO", kOld}}},
      {{"filter", "--types", "LS", "capture.txt"},
       {{"capture.txt", kCapture}, {"capture.PRO", kOld}}},
      {{"filter", "--separate", "L=long,S=short", "capture.txt"},
       {{"capture.txt", kCapture}, {"LONG.PRO", kOld}, {"SHORT.PRO", kOld + "s"}}},
      {{"renumber", "capture.PRO", "numbered"}, {{"capture.PRO", kRecords}, {"numbered", kOld}}},
      {{"breaks", "capture.PRO", "2"}, {{"capture.PRO", kRecords}, {"capture.BRK", kOld}}},
      {{"reformat", "capture.PRO"}, {{"capture.PRO", kRecords}, {"capture.FMT", kOld}}},
      {{"index", "capture.PRO"}, {{"capture.PRO", kRecords}, {"capture.ndx", "an older index"}}},
      // The records of one run are kept all or none.
      {{"keep", "capture.PRO", "3", "5", "3", "-o", "keep.txt"},
       {{"capture.PRO", kRecords}, {"keep.txt", "Record - 9 \r\n\r\nkept before\r\n\r\n"}}},
      {{"select", "capture.PRO", "--nest1", "automation", "-o", "hits.sel"},
       {{"capture.PRO", kRecords}, {"hits.sel", kOld}},
       "hits.sel",
       {"capture.ndx"}},
      {{"ris", "capture.PRO", "--map", "map.txt"},
       {{"capture.PRO", kRecords}, {"capture.RIS", "an older export"}, {"map.txt", map}}},
      {{"export", "capture.PRO", "--format", "bibtex", "--map", "ris_map.txt"},
       {{"capture.PRO", kRecords},
        {"capture.BIB", "an older export"},
        {"ris_map.txt", kFieldTable}}},
      {{"export", "capture.PRO", "--format", "csl-json", "--map", "ris_map.txt"},
       {{"capture.PRO", kRecords},
        {"capture.JSON", "an older export"},
        {"ris_map.txt", kFieldTable}}},
      // The records kept and the log.
      {{"dedup", "a.PRO", "b.PRO", "-o", "unique.PRO", "--log", "dups.txt", "--map", "ris_map.txt"},
       {{"a.PRO", kRecords},
        {"b.PRO", testing::RecordFile(Capture(200))},
        {"unique.PRO", kOld},
        {"dups.txt", "an older log"},
        {"ris_map.txt", kFieldTable}}},
  };
}

std::string Words(const std::vector<std::string>& words) {
  std::string text = "tnvx";
  for (const std::string& w : words) text += " " + w;
  return text;
}

// GoogleTest finds this by argument lookup and prints the command line for a parameter instead of
// its raw bytes.
void PrintTo(const Command& c, std::ostream* os) {
  *os << Words(c.words);
}

class BatchFaultSweep : public ::testing::TestWithParam<Command> {};

TEST_P(BatchFaultSweep, EveryFailedWriteEndsTheCommandWithItsErrorAndLosesNothing) {
  const Command& c = GetParam();
  const Outcome clean = RunOnce(c);
  ASSERT_EQ(clean.status, 0) << clean.output;
  ASSERT_NE(clean.after, clean.before);
  int faults = 0;
  for (FileOp kind : testing::kWriteOps) {
    int reached = 0;
    for (FileOp op : clean.reached) reached += op == kind;
    for (int k = 1; k <= reached; ++k) {
      for (int err : testing::kFaultErrnos) {
        SCOPED_TRACE(std::string(testing::OpName(kind)) + " " + std::to_string(k) + " of " +
                     std::to_string(reached) + " fails with " + std::strerror(err));
        const Outcome o = RunOnce(c, kind, k, err);
        ++faults;
        const int number = ErrnoToDosError(err);
        EXPECT_NE(o.status, 0);
        EXPECT_NE(o.output.find(ErrorLine(number)), std::string::npos) << o.output;
        EXPECT_NE(o.output.find(ErrorWords(number)), std::string::npos) << o.output;
        if (testing::DirectorySync(kind, o.failed_path)) {
          // The new file is in place: the message says so.
          EXPECT_NE(o.output.find(
                        "; the file was written, but its folder's entry may not be on disk yet"),
                    std::string::npos)
              << o.output;
          EXPECT_TRUE(o.after == o.before || o.after == clean.after)
              << testing::Differences(o.before, o.after);
        } else {
          EXPECT_TRUE(o.after == o.before) << testing::Differences(o.before, o.after);
        }
      }
    }
  }
  std::printf("%s: %d faults injected\n", Words(c.words).c_str(), faults);
}

INSTANTIATE_TEST_SUITE_P(Commands, BatchFaultSweep, ::testing::ValuesIn(Commands()),
                         [](const ::testing::TestParamInfo<Command>& info) {
                           // Test names may hold only letters, digits and underscores and must be
                           // unique. Options and file names are skipped and the index is appended,
                           // so the third command becomes filter_L_long_S_short_2 and the first
                           // filter_0.
                           std::string name;
                           for (const std::string& w : info.param.words) {
                             if (w.starts_with("-") || w.find('.') != std::string::npos) continue;
                             for (char ch : w)
                               name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             name += '_';
                           }
                           return name + std::to_string(info.index);
                         });

}  // namespace
}  // namespace tnvx
