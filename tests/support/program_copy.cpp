/*
 * Runs the built program from a scratch copy in a terminal session, and runs test code in forked
 * children or without root's rights. A ProgramCopy first copies the binary and its help file;
 * samples may then be put in the working directory, and Start creates the session, which session()
 * must not be asked for earlier. PeakInChild builds on RunInChild and StatusKiB: the figure comes
 * back through a pipe and counts only when the exit code is 0.
 */
#include "support/program_copy.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace tnvx::testing {

namespace fs = std::filesystem;

namespace {
const fs::path kSamples = fs::path(TNVX_SOURCE_DIR) / "samples";
}  // namespace

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A last line without LF is kept, while a final LF adds no empty line: "a\r\n\nb" gives "a", ""
// and "b", and an empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::set<std::string> DirEntries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

std::vector<std::string> AsNobody() {
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

// Gives the raw wait status of system(), so an exit code of 1 comes back as 256; 0 still means
// success.
int RunAsNobody(const std::string& command) {
  std::string line;
  for (const std::string& a : AsNobody()) line += a + " ";
  return std::system((line + command + " >/dev/null 2>&1").c_str());
}

bool DropRootTo65534() {
  // The group goes first: once setuid has given up root, setgid would be refused.
  return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0);
}

int RunInChild(const std::function<int()>& body, unsigned alarm_seconds) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (alarm_seconds > 0) ::alarm(alarm_seconds);
    ::_exit(body());
  }
  int status = 0;
  // A child ended by a signal, the alarm's included, has no exit code and counts as -1.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int64_t StatusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The colon keeps a longer field name from matching; stoll then skips the blanks and stops
  // before the unit.
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::stoll(line.substr(prefix.size()));
  return -1;
}

int64_t PeakInChild(const std::function<bool()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const int exit_code = RunInChild([&] {
    ::close(fds[0]);
    // Sets VmHWM back to the present resident size, so that an earlier peak is not counted as the
    // body's.
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t before = StatusKiB("VmRSS");
    if (!body()) return 1;
    const int64_t used = (StatusKiB("VmHWM") - before) * 1024;
    return ::write(fds[1], &used, sizeof used) == sizeof used ? 0 : 2;
  });
  ::close(fds[1]);
  int64_t used = -1;
  if (::read(fds[0], &used, sizeof used) != static_cast<ssize_t>(sizeof used)) used = -1;
  ::close(fds[0]);
  return exit_code == 0 ? used : -1;
}

ProgramCopy::ProgramCopy()
    : work_(MakeTempDir("tnvx-work")), install_(MakeTempDir("tnvx-install")) {
  const fs::path bin = TNVX_BIN;
  program_ = install_ / "tnvx";
  fs::copy_file(bin, program_);
  fs::copy_file(bin.parent_path() / "TNVX.HLP", install_ / "TNVX.HLP");
}

ProgramCopy::~ProgramCopy() {
  session_.reset();
  std::error_code ignored;
  // Without write permission on the directory its entries could not be removed.
  fs::permissions(work_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(work_, ignored);
  fs::remove_all(install_, ignored);
}

void ProgramCopy::CopySamples() const {
  for (const auto& entry : fs::directory_iterator(kSamples))
    if (entry.path().extension() == ".txt" && entry.path().filename() != "README.txt")
      fs::copy_file(entry.path(), work_ / entry.path().filename());
}

void ProgramCopy::CopySample(std::string_view name) const {
  fs::copy_file(kSamples / name, work_ / name);
}

TmuxSession& ProgramCopy::Start(std::vector<std::string> prefix, TmuxSession::Options options,
                                const std::vector<std::string>& args) {
  prefix.push_back(program_.string());
  prefix.insert(prefix.end(), args.begin(), args.end());
  options.working_dir = work_;
  session_ = std::make_unique<TmuxSession>(prefix, options);
  // A missing menu fails the test but does not end it: the caller still gets the session.
  EXPECT_TRUE(session_->WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X"))
      << "main menu did not appear\n"
      << session_->Dump();
  return *session_;
}

}  // namespace tnvx::testing
