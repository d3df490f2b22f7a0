// The file viewer as a user runs it, on a 12500-line record file: opening it
// and indexing to its end (Ctrl-PgDn, progress box on), and searching it for
// a text it does not hold (F3, the whole file once), each beside a plain read
// and a plain case-folding scan of the same bytes in the same run. Also the
// CPU time the viewer takes while it sits 10 s on a fully indexed file.
//
// And on a record file of 1 GB (bench/record_bench_support.h; its size from
// TNVX_BENCH_RECORD_MB), each run paired with wc -l (or grep -c) of the same
// file just before it: the first page after Enter; with --whole-files,
// Ctrl-PgDn to the file's true end and F3 for the word that only its last
// line holds; and the CPU time of 10 s idle once the index is complete.
// Counters: x_wc_l / x_grep_c = the median of the pairs' ratios;
// peak_added_MB = what the viewer's run added to the process's peak.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_files.h"
#include "console/console.h"
#include "console/keys.h"
#include "console/virtual_terminal.h"
#include "files/limits.h"
#include "record_bench_support.h"
#include "screen_timing.h"
#include "shell/app.h"
#include "viewer/file_viewer.h"

namespace {

namespace fs = std::filesystem;
using tnvx::bench::Seconds;

constexpr int kLines = 12500;
constexpr const char* kAbsent = "QUANTUM FLAMINGO";

// A record file of kLines lines in a scratch directory that is also the
// current directory, removed at exit.
class ScratchFile {
 public:
  ScratchFile() {
    std::string pattern = (fs::temp_directory_path() / "viewer-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
    fs::current_path(dir_);
    std::string text;
    int lines = 0;
    auto add = [&](const std::string& line) {
      if (lines < kLines) text += line + "\r\n";
      ++lines;
    };
    for (int n = 1; lines < kLines; ++n) {
      add("");
      add("Record - " + std::to_string(n) + " ");
      add("");
      add("TI- A study of library automation in small regional collections, part " +
          std::to_string(n));
      add("AU- Doe, Jane; Roe, Richard; Kowalski, Anna");
      add("SO- Journal of Imaginary Information Science, vol. 12, no. 3, pp. 45-67");
      add("AB- Surveys catalogues and reading rooms; describes the circulation,");
      add("    acquisition and cataloguing modules and the staff training that");
      add("    followed, with notes on costs and on the users' view of the change.");
      add("DE- library automation; online catalogues; regional libraries");
    }
    std::ofstream("records.pro", std::ios::binary) << text;
    bytes_ = text.size();
  }
  ~ScratchFile() {
    std::error_code ec;
    fs::current_path(fs::temp_directory_path(), ec);
    fs::remove_all(dir_, ec);
  }
  size_t bytes() const { return bytes_; }

 private:
  fs::path dir_;
  size_t bytes_ = 0;
};

const ScratchFile& File() {
  static const ScratchFile file;
  return file;
}

// Reads the file in blocks and hands each block to `use`.
template <typename Use>
void ReadBlocks(Use use) {
  const int fd = ::open("records.pro", O_RDONLY | O_CLOEXEC);
  std::vector<char> block(64 * 1024);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n <= 0) break;
    use(std::string_view(block.data(), static_cast<size_t>(n)));
  }
  ::close(fd);
}

// Per-iteration wall time of the plain passes, for the ratios below.
double g_plain_read_s = 0;
double g_plain_scan_s = 0;

void BM_PlainRead(benchmark::State& state) {
  File();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    size_t lines = 0;
    ReadBlocks([&](std::string_view b) {
      for (const char* p = b.data();
           (p = static_cast<const char*>(std::memchr(p, '\n', b.data() + b.size() - p))); ++p)
        ++lines;
    });
    benchmark::DoNotOptimize(lines);
  }
  g_plain_read_s =
      Seconds(std::chrono::steady_clock::now() - start) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().bytes()));
}

void BM_PlainCaseFoldingScan(benchmark::State& state) {
  File();
  const std::string_view needle = kAbsent;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::string folded;
    bool found = false;
    ReadBlocks([&](std::string_view b) {
      folded.assign(b);
      for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      found = found || folded.find(needle) != std::string::npos;
    });
    benchmark::DoNotOptimize(found);
  }
  g_plain_scan_s =
      Seconds(std::chrono::steady_clock::now() - start) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().bytes()));
}

using tnvx::bench::QuietTerminal;
using tnvx::bench::TimingTerminal;

// Runs the viewer on the file with the keys after its name and gives the
// time of its answer to the key numbered `timed_key` (from 0, the name's
// letters and its Enter counted).
double TimeViewer(const std::string& keys, size_t timed_key) {
  TimingTerminal term(timed_key);
  tnvx::Console con(term);
  tnvx::App app(con);
  tnvx::BuildColourSet(app, false);
  term.Keys("records.pro{Enter}" + keys);
  tnvx::RunFileViewer(app);
  return term.Seconds();
}

constexpr size_t kNameKeys = 12;  // "records.pro" and Enter

void TimedViewer(benchmark::State& state, const std::string& keys, size_t timed_key,
                 const double& plain, const char* ratio_name) {
  File();
  double total = 0;
  for (auto _ : state) {
    const double s = TimeViewer(keys, timed_key);
    state.SetIterationTime(s);
    total += s;
  }
  if (plain > 0)
    state.counters[ratio_name] = total / static_cast<double>(state.iterations()) / plain;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * File().bytes()));
}

// Enter at the prompt: the line count, the first page, the screen drawn.
void BM_ViewerOpen(benchmark::State& state) {
  TimedViewer(state, "{Esc}", kNameKeys - 1, g_plain_read_s, "x_plain_read");
}

// Ctrl-PgDn on a file just opened: every line indexed under the progress
// box, the last page drawn.
void BM_ViewerIndexToEnd(benchmark::State& state) {
  TimedViewer(state, "{CtrlPgDn}{Esc}", kNameKeys, g_plain_read_s, "x_plain_read");
}

// F3 with a text the file does not hold, the index complete (as idle time
// leaves it): Enter in the search field until the "is not found" box waits.
void BM_ViewerSearchAbsent(benchmark::State& state) {
  const std::string text = kAbsent;
  TimedViewer(state, "{CtrlPgDn}{F3}" + text + "{Enter}x{Esc}", kNameKeys + 2 + text.size(),
              g_plain_scan_s, "x_plain_scan");
}

// The whole visit as one piece: open, Ctrl-PgDn, Esc.
void BM_ViewerVisit(benchmark::State& state) {
  File();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) TimeViewer("{CtrlPgDn}{Esc}", 0);
  const double per =
      Seconds(std::chrono::steady_clock::now() - start) / static_cast<double>(state.iterations());
  if (g_plain_read_s > 0) state.counters["x_plain_read"] = per / g_plain_read_s;
}

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// A terminal that blocks in the key wait as a real one does: no key for the
// idle time, then Esc. Notes the CPU time at the first wait that blocks.
class IdleTerminal : public QuietTerminal {
 public:
  explicit IdleTerminal(std::chrono::milliseconds idle)
      : until_(std::chrono::steady_clock::now() + idle) {}
  std::optional<tnvx::Event> PollEvent(int timeout_ms) override {
    if (KeysLeft() > 0) return VirtualTerminal::PollEvent(timeout_ms);
    const auto now = std::chrono::steady_clock::now();
    if (now >= until_) return tnvx::Event::Key(tnvx::kEscKey);
    if (timeout_ms == 0) return {};
    if (cpu_at_first_wait < 0) cpu_at_first_wait = ProcessCpuSeconds();
    ++waits;
    auto wake = until_;
    if (timeout_ms > 0) wake = std::min(wake, now + std::chrono::milliseconds(timeout_ms));
    std::this_thread::sleep_until(wake);
    return {};
  }

 private:
  std::chrono::steady_clock::time_point until_;

 public:
  double cpu_at_first_wait = -1;
  int waits = 0;  // waits for a key that returned without one: wake-ups
};

// 10 s on the viewing screen with no key: the idle-time indexing completes
// the index, then the viewer waits without using the processor.
void BM_ViewerIdle10s(benchmark::State& state) {
  File();
  for (auto _ : state) {
    IdleTerminal term(std::chrono::seconds(10));
    tnvx::Console con(term);
    tnvx::App app(con);
    tnvx::BuildColourSet(app, false);
    term.Keys("records.pro{Enter}");
    const double cpu_before = ProcessCpuSeconds();
    tnvx::RunFileViewer(app);
    const double cpu_after = ProcessCpuSeconds();
    // Opening and indexing, then the time spent waiting with the index complete.
    state.counters["cpu_ms_to_index"] = (term.cpu_at_first_wait - cpu_before) * 1000;
    state.counters["cpu_ms_idle"] = (cpu_after - term.cpu_at_first_wait) * 1000;
  }
}

// ---- a file of a gigabyte ---------------------------------------------------------

// The large record file, by a short name in the viewer's directory.
const char* LargeFile() {
  static const bool linked = [] {
    File();
    std::error_code ec;
    fs::remove("large.pro", ec);
    fs::create_symlink(tnvx::bench::LargeRecordFile(), "large.pro");
    return true;
  }();
  (void)linked;
  return "large.pro";
}
constexpr size_t kLargeNameKeys = 10;  // "large.pro" and Enter

// Runs the viewer on the large file with `limits` and the keys after its name; the seconds
// from handing key `from` to the wait after key `to` (keys from 0, the name's counted).
double TimeLargeViewer(const tnvx::FileLimits& limits, const std::string& keys, size_t from,
                       size_t to) {
  TimingTerminal term(from, to);
  tnvx::Console con(term);
  tnvx::App app(con);
  tnvx::BuildColourSet(app, false);
  app.limits = limits;
  term.Keys(std::string(LargeFile()) + "{Enter}" + keys);
  tnvx::RunFileViewer(app);
  return term.Seconds();
}

// Each run paired with `reference` (wc -l or grep -c of the file) just before it.
void PairedLargeViewer(benchmark::State& state, const tnvx::FileLimits& limits,
                       const std::string& keys, size_t from, size_t to,
                       const std::vector<std::string>& reference, const char* ratio_name) {
  LargeFile();
  tnvx::bench::PairedRatios pairs;
  tnvx::bench::PeakMemory peak;
  int64_t added = 0;
  for (auto _ : state) {
    const double ref = tnvx::bench::RunProgram(reference);
    peak.Reset();
    const double ours = TimeLargeViewer(limits, keys, from, to);
    added = std::max(added, peak.Added());
    state.SetIterationTime(ours);
    pairs.Add(ours, ref);
  }
  state.counters[ratio_name] = pairs.Ratio();
  state.counters["peak_added_MB"] = static_cast<double>(added) / (1 << 20);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(LargeFile())));
}

std::vector<std::string> WcL() {
  return {"wc", "-l", tnvx::bench::LargeRecordFile().string()};
}

// Enter at the prompt: the line count for the header, the first page drawn.
void BM_ViewerFirstPage1GB(benchmark::State& state) {
  PairedLargeViewer(state, tnvx::kMainProgramLimits, "{Esc}", kLargeNameKeys - 1,
                    kLargeNameKeys - 1, WcL(), "x_wc_l");
}
void BM_ViewerFirstPage1GBWholeFiles(benchmark::State& state) {
  PairedLargeViewer(state, tnvx::kWholeFileLimits, "{Esc}", kLargeNameKeys - 1, kLargeNameKeys - 1,
                    WcL(), "x_wc_l");
}

// Ctrl-PgDn on the file just opened: every line of it indexed, its last page drawn.
void BM_ViewerCtrlPgDn1GBWholeFiles(benchmark::State& state) {
  PairedLargeViewer(state, tnvx::kWholeFileLimits, "{CtrlPgDn}{Esc}", kLargeNameKeys,
                    kLargeNameKeys, WcL(), "x_wc_l");
}

// F3 for the word only the last line holds, from the first page: Enter in the search field
// until the match is shown.
void BM_ViewerSearchLastLine1GBWholeFiles(benchmark::State& state) {
  const std::string word = tnvx::bench::kLastLineWord;
  PairedLargeViewer(state, tnvx::kWholeFileLimits, "{F3}" + word + "{Enter}{Esc}",
                    kLargeNameKeys + 1 + word.size(), kLargeNameKeys + 1 + word.size(),
                    {"grep", "-c", word, tnvx::bench::LargeRecordFile().string()}, "x_grep_c");
}

// 10 s with no key after Ctrl-PgDn indexed the whole file: the CPU time and the waits that
// came back without a key.
void BM_ViewerIdle10sAfterCtrlPgDn1GBWholeFiles(benchmark::State& state) {
  LargeFile();
  for (auto _ : state) {
    IdleTerminal term(std::chrono::seconds(10));
    tnvx::Console con(term);
    tnvx::App app(con);
    tnvx::BuildColourSet(app, false);
    app.limits = tnvx::kWholeFileLimits;
    term.Keys(std::string(LargeFile()) + "{Enter}{CtrlPgDn}");
    tnvx::RunFileViewer(app);
    state.counters["cpu_ms_idle"] = (ProcessCpuSeconds() - term.cpu_at_first_wait) * 1000;
    state.counters["wake_ups"] = term.waits - 1;  // the one wait that ends the idle time
  }
}

BENCHMARK(BM_PlainRead)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCaseFoldingScan)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewerOpen)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewerIndexToEnd)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewerSearchAbsent)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewerVisit)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewerIdle10s)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ViewerFirstPage1GB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ViewerFirstPage1GBWholeFiles)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_ViewerCtrlPgDn1GBWholeFiles)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_ViewerSearchLastLine1GBWholeFiles)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);
BENCHMARK(BM_ViewerIdle10sAfterCtrlPgDn1GBWholeFiles)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
