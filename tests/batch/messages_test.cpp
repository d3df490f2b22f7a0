// What the batch commands write on standard error: a typed name, an option
// value or a line of the mapping table can hold control bytes (an escape
// sequence), and none of them reaches the terminal as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "support/temp_dir.h"

namespace tnvx::batch {
namespace {

namespace fs = std::filesystem;

std::string StandardErrorOf(const std::vector<std::string>& words, int& exit) {
  ::testing::internal::CaptureStderr();
  exit = RunBatch(words);
  return ::testing::internal::GetCapturedStderr();
}

bool HoldsControlBytes(const std::string& text) {
  for (const char c : text)
    if ((static_cast<unsigned char>(c) < 32 && c != '\n') || c == 127) return true;
  return false;
}

TEST(BatchMessagesTest, ControlBytesComeOutAsQuestionMarks) {
  const fs::path dir = testing::MakeTempDir("tnvx-messages");
  const fs::path table = dir / "map\x1b[2J.txt";
  std::ofstream(table, std::ios::binary) << "\x1b]0;title\a TI\n";
  const std::string missing = (dir / "no\x1b[31mfile.txt").string();

  struct Case {
    std::vector<std::string> words;
    int exit;
    std::string shown;  // what stands in the message for the control bytes
  };
  const std::vector<Case> cases = {
      // Option errors of the command line.
      {{"filter", "--ty\x1b[2Jpes", "a.txt"}, 2, "unknown option --ty?[2Jpes"},
      {{"keep", "-\x7f", "a.PRO"}, 2, "unknown option -?"},
      // Option values read by the command.
      {{"filter", "--types", "L\x1b", "a.txt"}, 2, "--types: \"?\" is not a record type"},
      {{"filter", "--separate", "\x1b=a", "a.txt"}, 2, "--separate: \"?\" is not a record type"},
      {{"keep", "-o", "k.PRO", "a.PRO", "1\x1b"}, 2, "\"1?\" is not a record number"},
      {{"\x1b[2Jfilter"}, 2, "\"?[2Jfilter\" is not a command"},
      // Names of files, and the mapping table's lines.
      {{"filter", missing}, 1, "no?[31mfile.txt"},
      {{"ris", "--map", table.string(), "a.PRO"}, 1, "map?[2J.txt:1: bad line: \"?]0;title?\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1 % c.words.size()]);
    int exit = -1;
    const std::string err = StandardErrorOf(c.words, exit);
    EXPECT_EQ(exit, c.exit) << err;
    EXPECT_FALSE(HoldsControlBytes(err)) << err;
    EXPECT_NE(err.find(c.shown), std::string::npos) << err;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tnvx::batch
