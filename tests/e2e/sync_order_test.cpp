// What a real run asks of the kernel when it replaces a file, seen by strace:
// every byte written to the new file, the file synced, linked to its hidden
// name, renamed over the old name, and then the folder synced, in that order;
// with several files, every one synced before any is renamed. The fault seam
// cannot see a sync that is left out; the kernel's own record does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/batch_run.h"
#include "support/program_copy.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(TNVX_SOURCE_DIR) / "samples";

// One system call of the trace (strace -y: descriptors with their paths).
struct Call {
  std::string name;  // "write", "fsync", "linkat", "rename", "openat"
  int fd = -1;       // the first argument's descriptor (write, fsync)
  std::string fd_path;
  std::vector<std::string> strings;  // the quoted arguments
  std::string result;                // what follows "= "
  bool ok = false;
  int returned_fd = -1;  // openat
};

std::vector<Call> ReadTrace(const fs::path& file) {
  static const std::regex line_re(R"(^(?:\d+ +)?([a-z0-9_]+)\((.*)\) += (.*)$)");
  static const std::regex fd_re(R"(^(\d+)<([^>]*)>)");
  static const std::regex string_re(R"re("((?:[^"\\]|\\.)*)")re");
  std::vector<Call> calls;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, line_re)) continue;
    Call c;
    c.name = m[1];
    const std::string args = m[2];
    c.result = m[3];
    c.ok = !c.result.starts_with("-1");
    std::smatch f;
    if (std::regex_search(args, f, fd_re)) {
      c.fd = std::stoi(f[1]);
      c.fd_path = f[2];
    }
    for (auto it = std::sregex_iterator(args.begin(), args.end(), string_re);
         it != std::sregex_iterator(); ++it)
      c.strings.push_back((*it)[1]);
    std::smatch r;
    if (c.ok && std::regex_search(c.result, r, fd_re)) c.returned_fd = std::stoi(r[1]);
    calls.push_back(std::move(c));
  }
  return calls;
}

// Where each step of one file's replacement stands in the trace.
struct Replacement {
  size_t opened = 0, last_write = 0, synced = 0, linked = 0, renamed = 0;
  int fd = -1;
  int writes = 0;
};

// The steps that made `target` (a name as the program renamed onto it);
// nullopt with `why` when a step is missing.
std::optional<Replacement> Steps(const std::vector<Call>& calls, const std::string& target,
                                 std::string& why) {
  Replacement r;
  std::string hidden;
  bool renamed = false;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call& c = calls[i];
    if (c.name == "rename" && c.ok && c.strings.size() == 2 && c.strings[1] == target) {
      r.renamed = i;
      hidden = c.strings[0];
      renamed = true;
    }
  }
  if (!renamed) {
    why = "no rename onto " + target;
    return std::nullopt;
  }
  bool linked = false;
  for (size_t i = 0; i < r.renamed; ++i) {
    const Call& c = calls[i];
    if (c.name == "linkat" && c.ok && c.strings.size() == 2 && c.strings[1] == hidden &&
        c.strings[0].starts_with("/proc/self/fd/")) {
      r.linked = i;
      r.fd = std::stoi(c.strings[0].substr(14));
      linked = true;
    }
  }
  if (!linked) {
    why = "no link of the new file to " + hidden + " before its rename";
    return std::nullopt;
  }
  bool opened = false;
  for (size_t i = 0; i < r.linked; ++i)
    if (calls[i].name == "openat" && calls[i].returned_fd == r.fd) {
      r.opened = i;
      opened = true;
    }
  if (!opened) {
    why = "descriptor " + std::to_string(r.fd) + " was not opened";
    return std::nullopt;
  }
  bool synced = false;
  for (size_t i = r.opened + 1; i < r.linked; ++i) {
    const Call& c = calls[i];
    if (c.fd != r.fd) continue;
    if (c.name == "write") {
      ++r.writes;
      r.last_write = i;
    }
    if (c.name == "fsync" || c.name == "fdatasync") {
      r.synced = i;
      synced = c.ok;
    }
  }
  if (r.writes == 0) {
    why = "nothing written to the new file";
    return std::nullopt;
  }
  if (!synced) {
    why = "the new file was not synced before its link";
    return std::nullopt;
  }
  return r;
}

class SyncOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ChildRun probe = RunChild({"strace", "-o", "/dev/null", "true"});
    if (probe.status == 127) FAIL() << "strace is missing (scripts/setup-deps installs it)";
    if (probe.status != 0) GTEST_SKIP() << "strace cannot trace here: " << probe.err;
  }

  // Runs the program's command under strace in the working directory.
  std::vector<Call> Traced(const std::vector<std::string>& words) {
    const fs::path trace = copy_.install() / "trace.txt";
    std::vector<std::string> argv = {
        "strace",
        "-f",
        "-y",
        "-s",
        "0",
        "-o",
        trace.string(),
        "-e",
        "trace=openat,write,fsync,fdatasync,linkat,rename,renameat,renameat2",
        copy_.program().string()};
    argv.insert(argv.end(), words.begin(), words.end());
    ChildOptions options;
    options.dir = copy_.work();
    const ChildRun run = RunChild(argv, options);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<Call> calls = ReadTrace(trace);
    fs::remove(trace);
    return calls;
  }

  ProgramCopy copy_;
};

TEST_F(SyncOrderTest, WriteSyncLinkRenameThenTheFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::vector<std::string> outputs;  // as renamed onto, in the working directory
  };
  const Case cases[] = {
      {"one file over an older one", {"renumber", "in.PRO", "out.PRO"}, {"out.PRO"}},
      {"several files, all or none",
       {"filter", "--separate", "L=long,S=short", "capture.txt"},
       {"LONG.PRO", "SHORT.PRO"}},
  };
  fs::copy_file(kSamples / "expected" / "capture.PRO", copy_.work() / "in.PRO");
  fs::copy_file(kSamples / "capture.txt", copy_.work() / "capture.txt");
  for (const char* older : {"out.PRO", "LONG.PRO"})
    std::ofstream(copy_.work() / older, std::ios::binary) << "an older file\r\n";
  const std::string dir = fs::canonical(copy_.work()).string();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Call> calls = Traced(c.words);
    ASSERT_FALSE(calls.empty()) << "no trace";
    size_t first_rename = calls.size(), last_rename = 0, last_sync = 0;
    for (const std::string& output : c.outputs) {
      std::string why;
      const std::optional<Replacement> r = Steps(calls, output, why);
      ASSERT_TRUE(r) << output << ": " << why;
      EXPECT_LT(r->last_write, r->synced) << output << ": written after its sync";
      EXPECT_LT(r->synced, r->linked) << output;
      EXPECT_LT(r->linked, r->renamed) << output;
      first_rename = std::min(first_rename, r->renamed);
      last_rename = std::max(last_rename, r->renamed);
      last_sync = std::max(last_sync, r->synced);
      EXPECT_NE(ReadFile(copy_.work() / output), "an older file\r\n") << output;
    }
    EXPECT_LT(last_sync, first_rename) << "a file was renamed before every file was synced";
    bool folder_synced = false;
    for (size_t i = last_rename + 1; i < calls.size(); ++i)
      folder_synced =
          folder_synced || (calls[i].name == "fsync" && calls[i].ok && calls[i].fd_path == dir);
    EXPECT_TRUE(folder_synced) << "the folder " << dir << " was not synced after the renames";
  }
}

}  // namespace
}  // namespace tnvx::testing
