// Runs the built program as a plain child process, for the tests of its
// command line: arguments in, standard input fed, standard output and error
// and the exit status out.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/program_copy.h"

namespace tnvx::testing {

// The texts between `open` and `close` in a reader's output (bib2xml's MODS), in order.
inline std::vector<std::string> Between(const std::string& xml, const std::string& open,
                                        const std::string& close) {
  std::vector<std::string> found;
  for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at)) {
    at += open.size();
    const size_t end = xml.find(close, at);
    if (end == std::string::npos) break;
    found.push_back(xml.substr(at, end - at));
  }
  return found;
}

struct ChildRun {
  int status = -1;  // the exit status; 128 + the signal for a signal
  std::string out;  // standard output
  std::string err;  // standard error
};

struct ChildOptions {
  std::filesystem::path dir;        // working directory ("" for this one)
  std::string input;                // standard input (/dev/null when empty and not piped)
  bool pipe_input = false;          // feed `input` through a pipe even when it is empty
  long file_size_limit = -1;        // RLIMIT_FSIZE in bytes; -1 for none
  std::vector<std::string> prefix;  // e.g. a privilege switch before the program
  // Standard input read from this file, standard output appended to this
  // file (relative to `dir`), instead of the pipes; "" for the pipes.
  std::string input_file;
  std::string output_file;
  bool close_output = false;  // standard output closed (">&-")
};

inline ChildRun RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {}) {
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
    throw std::runtime_error("pipe failed");
  std::vector<std::string> words = options.prefix;
  words.insert(words.end(), argv.begin(), argv.end());
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) std::_Exit(126);
    if (options.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!options.input_file.empty()) {
      const int file = ::open(options.input_file.c_str(), O_RDONLY);
      if (file < 0) std::_Exit(126);
      ::dup2(file, 0);
    } else if (options.input.empty() && !options.pipe_input) {
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
    } else {
      ::dup2(in[0], 0);
    }
    if (options.close_output) {
      ::close(1);
    } else if (!options.output_file.empty()) {
      const int file = ::open(options.output_file.c_str(), O_WRONLY | O_APPEND);
      if (file < 0) std::_Exit(126);
      ::dup2(file, 1);
    } else {
      ::dup2(out[1], 1);
    }
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    std::vector<char*> args;
    for (const std::string& w : words) args.push_back(const_cast<char*>(w.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::_Exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading its input
  ChildRun run;
  size_t fed = 0;
  int to_child = in[1];
  if (options.input.empty()) {
    ::close(to_child);
    to_child = -1;
  } else {
    ::fcntl(to_child, F_SETFL, O_NONBLOCK);
  }
  int from[2] = {out[0], err[0]};
  std::string* into[2] = {&run.out, &run.err};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (from[0] >= 0 || from[1] >= 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd fds[3] = {{from[0], POLLIN, 0}, {from[1], POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (::poll(fds, 3, 1000) < 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (from[k] < 0 || fds[k].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(from[k], buffer, sizeof buffer);
      if (n > 0) {
        into[k]->append(buffer, static_cast<size_t>(n));
      } else {
        ::close(from[k]);
        from[k] = -1;
      }
    }
    if (to_child >= 0 && fds[2].revents != 0) {
      const ssize_t n = ::write(to_child, options.input.data() + fed, options.input.size() - fed);
      if (n > 0) fed += static_cast<size_t>(n);
      if (n < 0 || fed == options.input.size()) {
        ::close(to_child);
        to_child = -1;
      }
    }
  }
  if (to_child >= 0) ::close(to_child);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// A test of the command line: a copy of the built program with its RIS table
// beside it, run in the copy's working folder unless told otherwise.
class BatchProgramTest : public ::testing::Test {
 protected:
  BatchProgramTest() {
    std::filesystem::copy_file(std::filesystem::path(TNVX_BIN).parent_path() / "ris_map.txt",
                               copy_.install() / "ris_map.txt");
  }

  ChildRun Tnvx(std::vector<std::string> words, ChildOptions options = {}) const {
    words.insert(words.begin(), copy_.program().string());
    if (options.dir.empty()) options.dir = copy_.work();
    return RunChild(words, options);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(copy_.work() / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const { return ReadFile(copy_.work() / name); }
  std::set<std::string> Files() const { return DirEntries(copy_.work()); }

  ProgramCopy copy_;
};

}  // namespace tnvx::testing
