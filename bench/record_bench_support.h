// Shared by the record-tool and viewer benchmarks: record files as the filters write them,
// the plain work each benchmark is compared with, and the programs (wc, grep, the built
// tnvx) run as processes for the ratios of one run.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_files.h"

namespace tnvx::bench {

namespace fs = std::filesystem;

// A record file as the filters write it, of `max_lines` lines or `max_bytes` bytes, whichever
// comes first: records of 8 to 14 lines of bibliographic text, CR LF line ends. One record in
// a hundred holds the word "permafrost" (kRareWord); the last line, and only it, holds
// "quokka" (kLastLineWord).
inline constexpr const char* kRareWord = "permafrost";
inline constexpr const char* kLastLineWord = "quokka";
inline fs::path RecordFile(const std::string& name, int64_t max_lines, int64_t max_bytes) {
  const fs::path path = ScratchDirectory() / name;
  std::ofstream out(path, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  out.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  const char* const subjects[] = {"library automation", "online catalogues", "soil erosion",
                                  "wind damage",        "tax reform",        "regional history",
                                  "reading rooms",      "staff training"};
  int64_t lines = 0;
  int64_t bytes = 0;
  auto put = [&](const std::string& line) {
    out << line << "\r\n";
    ++lines;
    bytes += static_cast<int64_t>(line.size()) + 2;
  };
  put("");
  for (int n = 1; lines < max_lines - 16 && bytes < max_bytes; ++n) {
    put("Record - " + std::to_string(n) + " ");
    put("");
    put("TI- A study of " + std::string(subjects[n % 8]) + " in small regional collections, part " +
        std::to_string(n));
    put("AU- Doe, Jane; Roe, Richard; Kowalski, Anna");
    put("SO- Journal of Imaginary Information Science, vol. 12, no. 3, pp. 45-67");
    for (int k = 0; k < n % 7; ++k)
      put("AB- Surveys " + std::string(subjects[(n + k) % 8]) +
          " and the cataloguing modules, the circulation desk and the staff that followed.");
    put("DE- " + std::string(subjects[(n + 3) % 8]) + "; " + subjects[(n + 5) % 8] +
        (n % 100 == 0 ? std::string("; ") + kRareWord : std::string()));
    put("");
  }
  put(std::string("ZZ- the end of the file: ") + kLastLineWord);
  return path;
}

// The record file of the benchmarks of whole files: TNVX_BENCH_RECORD_MB megabytes
// (default 1024), made once per run of the program, removed with the scratch directory.
inline const fs::path& LargeRecordFile() {
  static const fs::path path = [] {
    const char* mb = std::getenv("TNVX_BENCH_RECORD_MB");
    const long n = mb != nullptr ? std::atol(mb) : 1024;
    return RecordFile("large.PRO", int64_t{1} << 40, int64_t{n > 0 ? n : 1024} << 20);
  }();
  return path;
}

// The built tnvx: beside the benchmarks' folder (../apps/tnvx) or at $TNVX_BIN.
inline std::string TnvxPath() {
  if (const char* bin = std::getenv("TNVX_BIN")) return bin;
  return (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "apps" / "tnvx").string();
}

// Runs a program (found on the PATH) with its words in the scratch directory, standard
// input and error on /dev/null, and waits: its wall-clock seconds, -1 when it could not run
// or failed (an exit status above 1: grep's 1 is "no line selected"). Standard output goes
// to a file: grep stops at its first match when it writes to /dev/null.
inline double RunProgram(std::vector<std::string> words, long* peak_kb = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::chdir(ScratchDirectory().c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    const int out = ::open("program.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return -1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (peak_kb != nullptr) *peak_kb = std::max(*peak_kb, usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? seconds : -1;
}

// Runs measured in pairs with the reference they are set against, the reference first,
// alternating, so both meet the same load on a shared machine. The figure is the median of
// the pairs' ratios (ours over the reference's).
class PairedRatios {
 public:
  void Add(double ours, double reference) {
    ours_.push_back(ours);
    ratios_.push_back(reference > 0 ? ours / reference : 0);
  }
  double Ratio() const { return Median(ratios_); }
  double Seconds() const { return Median(ours_); }

 private:
  static double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::vector<double> ours_, ratios_;
};

// Reads the file in 64 KB blocks and touches every byte: the cost of reading it at all.
inline int64_t PlainRead(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  std::vector<char> buffer(64 * 1024);
  int64_t newlines = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) newlines += buffer[static_cast<size_t>(i)] == '\n';
  }
  ::close(fd);
  return newlines;
}

// Peak resident memory of the process so far, in MB.
inline double PeakMegabytes() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace tnvx::bench
