// The command line as a user runs it: the built tnvx started for each run
// (tnvx filter, renumber, breaks, reformat, export in each format, select),
// its progress bar on (standard error is a pseudo-terminal), on the
// benchmarks' realistic capture (bench/capture_sample.h) and the record file
// the filter makes of it, page cache warm. Every run is paired with a synced
// copy of the same input made just before it: what `dd bs=64K conv=fsync`
// does (read in 64 KB blocks, write over a file of its own, fsync), so both
// meet the same load on the machine.
//
// Counters: vs_copy = the runs' time over the copies' time (1 is as fast as
// the copy, 1.5 half as fast again); peak_MB = the largest resident size of
// a run (the child's own, from wait4). BM_OneLongLine runs the commands on
// record files that hold one line of 200 MB: over_line_MB is the peak less
// the line (each command holds the line once at most).
//
// The program is found beside this benchmark (../apps/tnvx) or at $TNVX_BIN.
// Pin it and take medians; the 1 GB inputs are made when TNVX_BENCH_GB=1:
//   taskset -c 4-7 build/bench/batch_commands_bench --benchmark_repetitions=7
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_files.h"
#include "capture_sample.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tnvx::bench::Seconds;
using tnvx::bench::SyncedCopySeconds;

constexpr double kMiB = 1024.0 * 1024.0;

std::string Program() {
  if (const char* bin = std::getenv("TNVX_BIN")) return bin;
  return (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "apps" / "tnvx").string();
}

// A run of the program in the scratch directory: wall clock seconds (-1 when
// it failed) and its peak resident size.
struct Run {
  double seconds = -1;
  double peak_mb = 0;
  int status = -1;   // the exit status
  std::string said;  // what it wrote to standard error (the bar, a message)
};

Run RunProgram(const std::vector<std::string>& words) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  const std::string program = Program();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Standard error is a terminal: the progress bar is drawn.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(slave, STDERR_FILENO);
    if (::chdir(tnvx::bench::ScratchDirectory().c_str()) != 0) std::_Exit(126);
    ::execv(argv[0], argv.data());
    std::_Exit(127);
  }
  ::close(slave);
  Run run;
  int status = 0;
  rusage usage{};
  // What the bar draws is read as it comes, so the terminal never fills.
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      char drawn[4096];
      const ssize_t n = ::read(master, drawn, sizeof drawn);
      if (n > 0) run.said.assign(drawn, static_cast<size_t>(n));
    }
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return {};
  }
  const double seconds = Seconds(Clock::now() - start);
  for (char said[4096];;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    const ssize_t n = ::read(master, said, sizeof said);
    if (n <= 0) break;
    run.said.assign(said, static_cast<size_t>(n));
  }
  ::close(master);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (run.status != 0) return run;
  run.seconds = seconds;
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

// The capture of about `megabytes` MB and the record file the filter makes
// of it, in the scratch directory: "captureN.txt", "recordsN.PRO". Nothing
// of them stays in memory: a run's peak memory is its own plus what this
// process holds when it starts the run.
struct Inputs {
  std::string capture;
  std::string records;
  int64_t capture_bytes = 0;
  int64_t records_bytes = 0;
};

const Inputs& InputsOf(int megabytes) {
  static std::map<int, Inputs> made;
  Inputs& in = made[megabytes];
  if (!in.capture.empty()) return in;
  const fs::path dir = tnvx::bench::ScratchDirectory();
  in.capture = "capture" + std::to_string(megabytes) + ".txt";
  in.records = "records" + std::to_string(megabytes) + ".PRO";
  {
    const tnvx::bench::CaptureSample sample =
        tnvx::bench::MakeCaptureSample(static_cast<size_t>(megabytes) * 1000 * 1000);
    tnvx::bench::WriteFile(dir / in.capture, sample.capture);
    tnvx::bench::WriteFile(dir / in.records, sample.all_types);
    in.capture_bytes = static_cast<int64_t>(sample.capture.size());
    in.records_bytes = static_cast<int64_t>(sample.all_types.size());
  }
  ::malloc_trim(0);
  return in;
}

// Whether two files hold the same bytes, read a megabyte at a time.
bool SameFiles(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::string p(1 << 20, '\0'), q(1 << 20, '\0');
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() ||
        p.compare(0, static_cast<size_t>(x.gcount()), q, 0, static_cast<size_t>(y.gcount())) != 0)
      return false;
  }
  return x.eof() && y.eof();
}

std::string Stem(const std::string& name) {
  return fs::path(name).stem().string();
}

struct Command {
  bool from_capture = false;  // the input is the capture, else the record file
  // The words after "tnvx" for an input; the output is the file the run writes.
  std::vector<std::string> (*words)(const std::string& input);
  std::string (*output)(const std::string& input);
};

const std::map<std::string, Command>& Commands() {
  static const std::map<std::string, Command> all = {
      {"filter",
       {true,
        [](const std::string& in) {
          return std::vector<std::string>{"filter", in};
        },
        [](const std::string& in) { return Stem(in) + ".PRO"; }}},
      {"renumber",
       {false,
        [](const std::string& in) {
          return std::vector<std::string>{"renumber", in, "renumbered"};
        },
        [](const std::string&) { return std::string("renumbered"); }}},
      {"breaks",
       {false,
        [](const std::string& in) {
          return std::vector<std::string>{"breaks", in, "5"};
        },
        [](const std::string& in) { return Stem(in) + ".BRK"; }}},
      {"reformat",
       {false,
        [](const std::string& in) {
          return std::vector<std::string>{"reformat", in};
        },
        [](const std::string& in) { return Stem(in) + ".FMT"; }}},
      {"ris",
       {false,
        [](const std::string& in) {
          return std::vector<std::string>{"export", "--format", "ris", in};
        },
        [](const std::string& in) { return Stem(in) + ".RIS"; }}},
      {"bibtex",
       {false,
        [](const std::string& in) {
          return std::vector<std::string>{"export", "--format", "bibtex", in};
        },
        [](const std::string& in) { return Stem(in) + ".BIB"; }}},
      {"csl-json",
       {false,
        [](const std::string& in) {
          return std::vector<std::string>{"export", "--format", "csl-json", in};
        },
        [](const std::string& in) { return Stem(in) + ".JSON"; }}},
      {"select",
       {false,
        [](const std::string& in) {
          return std::vector<std::string>{
              "select",         in,   "--nest1",     "library", "--nest2",
              "loans,catalog*", "-o", "selected.txt"};
        },
        [](const std::string&) { return std::string("selected.txt"); }}},
  };
  return all;
}

// Pairs of a synced copy and a run of `name` on the inputs of `megabytes`.
void RunPairs(benchmark::State& state, const std::string& name) {
  const Command& command = Commands().at(name);
  const Inputs& inputs = InputsOf(static_cast<int>(state.range(0)));
  const std::string& input = command.from_capture ? inputs.capture : inputs.records;
  const fs::path dir = tnvx::bench::ScratchDirectory();
  const fs::path copy_to = dir / "copy.out";
  double copies = 0, runs = 0, peak = 0;
  bool checked = false;
  for (auto _ : state) {
    const double copy = SyncedCopySeconds(dir / input, copy_to);
    const Run run = RunProgram(command.words(input));
    if (copy < 0 || run.seconds < 0) {
      state.SkipWithError("run failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    copies += copy;
    runs += run.seconds;
    peak = std::max(peak, run.peak_mb);
    if (!checked && name == "filter") {
      // The record file the sample was made with is the filter's output.
      checked = true;
      if (!SameFiles(dir / command.output(input), dir / inputs.records)) {
        state.SkipWithError("the record file differs from the expected bytes");
        return;
      }
    }
  }
  state.counters["vs_copy"] = runs / copies;
  state.counters["copy_ms"] = copies / static_cast<double>(state.iterations()) * 1000;
  state.counters["peak_MB"] = peak;
  state.SetBytesProcessed(state.iterations() *
                          (command.from_capture ? inputs.capture_bytes : inputs.records_bytes));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(20)->Arg(200);
  if (const char* gb = std::getenv("TNVX_BENCH_GB"); gb != nullptr && std::atoi(gb) > 0)
    b->Arg(1000);
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

#define PAIRS(id, name)                   \
  void BM_##id(benchmark::State& state) { \
    RunPairs(state, name);                \
  }                                       \
  BENCHMARK(BM_##id)->Apply(Sizes)

PAIRS(Filter, "filter");
PAIRS(Renumber, "renumber");
PAIRS(Breaks, "breaks");
PAIRS(Reformat, "reformat");
PAIRS(ExportRis, "ris");
PAIRS(ExportBibtex, "bibtex");
PAIRS(ExportCslJson, "csl-json");
PAIRS(Select, "select");

// ---- one line of 200 MB -------------------------------------------------------

constexpr int64_t kLongLine = 200 * 1000 * 1000;

// A record file whose first record holds one tagged line of `kLongLine`
// bytes of words, and the capture that holds it in a record.
struct LongLineFiles {
  std::string records = "longline.PRO";
  std::string capture = "longcapture.txt";  // its record file is longcapture.PRO
};

const LongLineFiles& LongLine() {
  static const LongLineFiles files = [] {
    LongLineFiles f;
    const fs::path dir = tnvx::bench::ScratchDirectory();
    std::string words;
    while (words.size() < (1 << 20)) words += "wind damage^ soil erosion|regional history ";
    words.resize(1 << 20);
    const auto write = [&](const std::string& name, const std::string& head,
                           const std::string& tail) {
      std::ofstream out(dir / name, std::ios::binary);
      out << head;
      for (int64_t n = 0; n < kLongLine; n += static_cast<int64_t>(words.size())) out << words;
      out << tail;
    };
    write(f.records, "\r\nRecord - 1 \r\n\r\nTI- ",
          "\r\nAU- Doe, Jane\r\n\r\nRecord - 2 \r\n\r\nTI- A short one\r\nAU- Roe, Ann\r\n");
    write(f.capture, "? t 1/L/1\r\n 1/L/1\r\nTI- ", "\r\nAU- Doe, Jane\r\n? logoff\r\n");
    return f;
  }();
  return files;
}

void BM_OneLongLine(benchmark::State& state, const std::vector<std::string>& words) {
  const LongLineFiles& files = LongLine();
  std::vector<std::string> args;
  for (const std::string& w : words)
    args.push_back(w == "RECORDS" ? files.records : w == "CAPTURE" ? files.capture : w);
  const fs::path dir = tnvx::bench::ScratchDirectory();
  double peak = 0;
  for (auto _ : state) {
    std::error_code ec;
    fs::remove(dir / "kept.txt", ec);  // a keep appends
    const Run run = RunProgram(args);
    if (run.seconds < 0) {
      state.SkipWithError(
          ("run failed, exit status " + std::to_string(run.status) + ": " + run.said).c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peak_mb);
  }
  state.counters["peak_MB"] = peak;
  state.counters["over_line_MB"] = peak - static_cast<double>(kLongLine) / kMiB;
}

void LongLineRuns(benchmark::internal::Benchmark* b) {
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK_CAPTURE(BM_OneLongLine, filter, {"filter", "CAPTURE"})->Apply(LongLineRuns);
BENCHMARK_CAPTURE(BM_OneLongLine, renumber, {"renumber", "RECORDS", "renumbered"})
    ->Apply(LongLineRuns);
BENCHMARK_CAPTURE(BM_OneLongLine, breaks, {"breaks", "RECORDS", "1"})->Apply(LongLineRuns);
BENCHMARK_CAPTURE(BM_OneLongLine, reformat, {"reformat", "RECORDS"})->Apply(LongLineRuns);
BENCHMARK_CAPTURE(BM_OneLongLine, ris, {"export", "--format", "ris", "RECORDS"})
    ->Apply(LongLineRuns);
BENCHMARK_CAPTURE(BM_OneLongLine, bibtex, {"export", "--format", "bibtex", "RECORDS"})
    ->Apply(LongLineRuns);
BENCHMARK_CAPTURE(BM_OneLongLine, csl_json, {"export", "--format", "csl-json", "RECORDS"})
    ->Apply(LongLineRuns);
BENCHMARK_CAPTURE(BM_OneLongLine, select,
                  {"select", "RECORDS", "--nest1", "damage", "-o", "selected.txt"})
    ->Apply(LongLineRuns);
BENCHMARK_CAPTURE(BM_OneLongLine, keep, {"keep", "RECORDS", "1", "2", "-o", "kept.txt"})
    ->Apply(LongLineRuns);

}  // namespace
