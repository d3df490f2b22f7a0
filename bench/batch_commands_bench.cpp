// The command line as a user runs it: the built tnvx started as a process,
// `tnvx filter` on a realistic capture (bench/capture_sample.h), then
// `tnvx reformat` and `tnvx ris` on the record file it wrote, each run paired
// with a plain copy of its own input made just before it (read and write in
// 64 KB blocks into a new file, fsync, rename over the older copy, as the
// program's safe write does), by the wall clock, in the same run.
//
// Counters, as the other benchmarks name them: speed_vs_copy = the copies'
// time over the runs' time (1 as fast as the copy, 0.5 twice its time);
// peak_MB = the largest resident size of a run (the child's own, from
// wait4). The filter's record file is checked
// once against the one the sample was made with.
//
// The program is found beside this benchmark (../apps/tnvx) or at $TNVX_BIN;
// $TNVX_BENCH_MB sets the capture's size in MiB (default 140: about 146 MB,
// 350,000 records). Each line of the command on one line:
//   build/bench/batch_commands_bench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "capture_sample.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ProgramPath() {
  if (const char* bin = std::getenv("TNVX_BIN")) return bin;
  return (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "apps" / "tnvx").string();
}

size_t CaptureBytes() {
  const char* mb = std::getenv("TNVX_BENCH_MB");
  const long n = mb != nullptr ? std::atol(mb) : 140;
  return static_cast<size_t>(n > 0 ? n : 140) * 1024 * 1024;
}

struct Files {
  fs::path capture, records;
  bool ok = false;
};

// Runs tnvx with `args` in the scratch directory; seconds by the wall clock,
// or -1 when it failed. *peak_kb: the run's largest resident size.
double RunTnvx(const std::vector<std::string>& args, long* peak_kb) {
  std::vector<std::string> words = {ProgramPath()};
  words.insert(words.end(), args.begin(), args.end());
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (::chdir(tnvx::bench::ScratchDirectory().c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) ::dup2(null, fd);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return -1;
  const double seconds = tnvx::bench::Seconds(Clock::now() - start);
  if (peak_kb != nullptr && usage.ru_maxrss > *peak_kb) *peak_kb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

const Files& TheFiles() {
  static Files files = [] {
    Files f;
    const tnvx::bench::CaptureSample sample = tnvx::bench::MakeCaptureSample(CaptureBytes());
    f.capture = tnvx::bench::ScratchDirectory() / "capture.txt";
    f.records = tnvx::bench::ScratchDirectory() / "capture.PRO";
    tnvx::bench::WriteFile(f.capture, sample.capture);
    f.ok = RunTnvx({"filter", "capture.txt"}, nullptr) >= 0 &&
           tnvx::bench::ReadFile(f.records) == sample.all_types;
    return f;
  }();
  return files;
}

// One command on one input, each run paired with a copy of that input.
void Command(benchmark::State& state, const std::vector<std::string>& args, bool on_records) {
  const Files& files = TheFiles();
  if (!files.ok) {
    state.SkipWithError("tnvx filter did not give the sample's record file");
    return;
  }
  const fs::path& input = on_records ? files.records : files.capture;
  const fs::path copy = tnvx::bench::ScratchDirectory() / "copy.out";
  double copies = 0;
  double runs = 0;
  long peak_kb = 0;
  for (auto _ : state) {
    const double c = tnvx::bench::ReplaceByCopy64KSeconds(input, copy);
    const double r = RunTnvx(args, &peak_kb);
    if (c < 0 || r < 0) {
      state.SkipWithError("a copy or a run failed");
      return;
    }
    copies += c;
    runs += r;
    state.SetIterationTime(r);
  }
  state.counters["speed_vs_copy"] = copies / runs;
  state.counters["copy_ms"] = copies * 1000 / static_cast<double>(state.iterations());
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
  state.counters["input_MB"] = static_cast<double>(fs::file_size(input)) / 1e6;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(input)));
}

void BM_Filter(benchmark::State& state) {
  Command(state, {"filter", "capture.txt"}, false);
}
void BM_Reformat(benchmark::State& state) {
  Command(state, {"reformat", "capture.PRO"}, true);
}
void BM_Ris(benchmark::State& state) {
  Command(state, {"ris", "capture.PRO"}, true);
}

BENCHMARK(BM_Filter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Reformat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Ris)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
