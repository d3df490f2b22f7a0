// The capture filter as a user runs it: a realistic capture (bench/capture_sample.h)
// read through LineReader, filtered with the progress numbers the screens
// show, written through SafeWriter and committed over the output of the run
// before; and the same run from the filter's screen on a virtual terminal.
// Each timed run is paired with a synced copy of the same capture made just
// before it (what dd bs=64K conv=fsync does: read and write in 64 KB blocks
// over a file of its own, fsync), at 20 MB and at 200 MB. Every benchmark checks its output once
// against the record files the sample was made with.
//
// Counters: vs_copy = filter time / synced copy time (1 as fast as the copy);
// screen_vs_file = screen run time / file-to-file time of the same pairs
// (target at most 1.05); peak_added_MB = the peak resident memory the runs
// added to what the process held before them (flat in the file size; the
// long-line run holds its line once; 0 is nothing above it). Repeat for
// medians and spread (each line of the command on one line):
//   build/bench/filter_pipeline_bench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "bench_files.h"
#include "capture_sample.h"
#include "console/console.h"
#include "console/virtual_terminal.h"
#include "files/files.h"
#include "filters/capture_engine.h"
#include "filters/capture_filters.h"
#include "shell/app.h"
#include "ui/progress.h"

namespace {

namespace fs = std::filesystem;
using namespace tnvx;
using bench::Pairs;
using bench::PeakMemory;
using bench::Seconds;
using bench::SyncedCopySeconds;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;

// A capture of about `megabytes` million bytes in the scratch directory, as
// "captureN.txt", with the record files it must give.
struct Capture {
  std::string name;  // relative to the scratch directory, as typed at the prompt
  fs::path path;
  bench::CaptureSample sample;
  int64_t bytes = 0;
};

// Where the synced copy each run is paired with writes.
fs::path SyncedCopyName() {
  return bench::ScratchDirectory() / "synced.copy";
}

const Capture& CaptureOf(int megabytes) {
  static std::map<int, std::unique_ptr<Capture>> captures;
  std::unique_ptr<Capture>& c = captures[megabytes];
  if (c) return *c;
  c = std::make_unique<Capture>();
  c->name = "capture" + std::to_string(megabytes) + ".txt";
  c->path = bench::ScratchDirectory() / c->name;
  c->sample = bench::MakeCaptureSample(static_cast<size_t>(megabytes) * 1000 * 1000);
  c->bytes = static_cast<int64_t>(c->sample.capture.size());
  bench::WriteFile(c->path, c->sample.capture);
  return *c;
}

// The all-types filter's run without its prompt: what the screen does once a
// name is accepted, progress numbers included. Seconds, or -1 on failure.
double FileToFileSeconds(const fs::path& input, const fs::path& output) {
  VirtualTerminal term;
  Console con(term);
  const auto start = Clock::now();
  LineReader in;
  SafeWriter out;
  if (!in.Open(input.string()) || !out.Open(output.string())) return -1;
  ProgressNumbers progress(con);
  const int lines = progress.Add(11, 71, 79);
  const int records = progress.Add(12, 71, 79);
  ByteSink* sinks[] = {&out};
  RunCaptureFilter(in, CaptureChoice{}, sinks, Numbering::Shared, [&](const CaptureCounters& c) {
    progress.Set(lines, c.line_number);
    progress.Set(records, c.records_saved);
    progress.Tick();
  });
  progress.Finish();
  in.Close();
  if (in.Error() != 0 || out.Error() != 0 || !out.Commit()) return -1;
  return Seconds(Clock::now() - start);
}

void Report(benchmark::State& state, const Pairs& sums, double run_seconds, int64_t bytes) {
  state.counters["vs_copy"] = run_seconds / sums.copy;
  state.counters["copy_ms"] = sums.copy / static_cast<double>(state.iterations()) * 1000;
  state.SetBytesProcessed(state.iterations() * bytes);
}

// The file-to-file filter of `input` once per iteration, each run paired with
// the copy made just before it onto `output`; sets peak_added_MB. False
// after a failure (reported to the state).
bool RunFileToFilePairs(benchmark::State& state, const fs::path& input, const fs::path& output,
                        Pairs& sums) {
  PeakMemory peak;
  // Every run replaces an older output.
  bench::ReplaceByCopy64K(input, output);
  peak.Reset();
  for (auto _ : state) {
    state.PauseTiming();
    const double copy = SyncedCopySeconds(input, SyncedCopyName());
    state.ResumeTiming();
    const double run = FileToFileSeconds(input, output);
    if (copy < 0 || run < 0) {
      state.SkipWithError("run failed");
      return false;
    }
    sums.copy += copy;
    sums.file += run;
  }
  state.counters["peak_added_MB"] = static_cast<double>(peak.Added()) / kMiB;
  return true;
}

// The copy that replaces its older output as the safe write does (a new
// file beside it, synced and renamed over it), for comparison.
void BM_PlainCopy(benchmark::State& state) {
  const Capture& c = CaptureOf(static_cast<int>(state.range(0)));
  const fs::path output = bench::ScratchDirectory() / "copy.out";
  for (auto _ : state) {
    if (!bench::ReplaceByCopy64K(c.path, output)) {
      state.SkipWithError("copy failed");
      return;
    }
  }
  if (bench::ReadFile(output) != c.sample.capture) state.SkipWithError("the copy differs");
  std::remove(output.c_str());
  state.SetBytesProcessed(state.iterations() * c.bytes);
}

void BM_FilterFileToFile(benchmark::State& state) {
  const Capture& c = CaptureOf(static_cast<int>(state.range(0)));
  const fs::path output = bench::ScratchDirectory() / "file_to_file.PRO";
  Pairs sums;
  if (!RunFileToFilePairs(state, c.path, output, sums)) return;
  if (bench::ReadFile(output) != c.sample.all_types)
    state.SkipWithError("the output differs from the expected record file");
  std::remove(output.c_str());
  Report(state, sums, sums.file, c.bytes);
}

// From the filter's screen: the name typed at the prompt, the run with its
// progress numbers on a virtual terminal, the report, Esc. Each screen run
// is paired with a synced copy and a file-to-file run onto the same name.
void BM_FilterFromMenu(benchmark::State& state) {
  const Capture& c = CaptureOf(static_cast<int>(state.range(0)));
  const fs::path old_cwd = fs::current_path();
  fs::current_path(bench::ScratchDirectory());
  const std::string output_name = fs::path(c.name).stem().string() + ".PRO";
  const fs::path output = bench::ScratchDirectory() / output_name;
  Pairs sums;
  PeakMemory peak;
  peak.Reset();
  for (auto _ : state) {
    state.PauseTiming();
    const double copy = SyncedCopySeconds(c.path, SyncedCopyName());
    const double file = FileToFileSeconds(c.path, output);
    VirtualTerminal term;
    Console con(term);
    App app(con);
    BuildColourSet(app, false);
    app.install_dir = bench::ScratchDirectory().string();
    term.Keys(c.name + "{Enter}{Esc}");
    state.ResumeTiming();
    const auto start = Clock::now();
    FilterAllTypes(app);
    const double screen = Seconds(Clock::now() - start);
    if (copy < 0 || file < 0 || term.KeysLeft() != 0 || app.current_record_file != output_name) {
      state.SkipWithError("run failed");
      break;
    }
    sums.copy += copy;
    sums.file += file;
    sums.screen += screen;
  }
  state.counters["peak_added_MB"] = static_cast<double>(peak.Added()) / kMiB;
  if (bench::ReadFile(output) != c.sample.all_types)
    state.SkipWithError("the output differs from the expected record file");
  std::remove(output.c_str());
  fs::current_path(old_cwd);
  Report(state, sums, sums.screen, c.bytes);
  state.counters["screen_vs_file"] = sums.screen / sums.file;
}

// Specified types to separate files: three outputs on disk, each committed
// over the one of the run before; paired with the copy of the capture.
void BM_FilterSeparateFilesToDisk(benchmark::State& state) {
  const Capture& c = CaptureOf(static_cast<int>(state.range(0)));
  const CaptureChoice choice{false, {{"L", 1}, {"S", 2}, {"K", 3}}};
  const fs::path dir = bench::ScratchDirectory();
  const fs::path names[] = {dir / "long.PRO", dir / "short.PRO", dir / "key.PRO"};
  const fs::path copy_output = dir / "separate.copy";
  Pairs sums;
  for (auto _ : state) {
    state.PauseTiming();
    const double copy = SyncedCopySeconds(c.path, copy_output);
    VirtualTerminal term;
    Console con(term);
    state.ResumeTiming();
    const auto start = Clock::now();
    LineReader in;
    SafeWriter outs[3];
    ByteSink* sinks[3];
    bool ok = copy >= 0 && in.Open(c.path.string());
    for (int k = 0; k < 3; ++k) {
      ok = ok && outs[k].Open(names[k].string());
      sinks[k] = &outs[k];
    }
    if (!ok) {
      state.SkipWithError("cannot open the files");
      return;
    }
    ProgressNumbers progress(con);
    const int lines = progress.Add(16, 73, 79);
    RunCaptureFilter(in, choice, sinks, Numbering::PerOutput, [&](const CaptureCounters& counts) {
      progress.Set(lines, counts.line_number);
      progress.Tick();
    });
    progress.Finish();
    in.Close();
    for (SafeWriter& out : outs) ok = ok && out.Error() == 0 && out.Commit();
    if (!ok || in.Error() != 0) {
      state.SkipWithError("run failed");
      return;
    }
    sums.copy += copy;
    sums.file += Seconds(Clock::now() - start);
  }
  for (size_t k = 0; k < 3; ++k) {
    if (bench::ReadFile(names[k]) != c.sample.separate[k])
      state.SkipWithError("an output differs from the expected record file");
    std::remove(names[k].c_str());
  }
  std::remove(copy_output.c_str());
  Report(state, sums, sums.file, c.bytes);
}

// A record holding one line of 128 MB among ordinary lines: peak_added_MB
// about the line's size (the reader holds it once; it is cleaned into the
// output a piece at a time), not twice that.
void BM_FilterLongLine(benchmark::State& state) {
  constexpr size_t kLong = 128 * 1024 * 1024;
  constexpr size_t kChunk = 1 << 20;
  const fs::path dir = bench::ScratchDirectory();
  const fs::path input = dir / "long-line.txt";
  const fs::path output = dir / "long-line.PRO";
  // The line: printable text with a TAB and a high byte every 64 bytes.
  std::string chunk(kChunk, 'x');
  for (size_t i = 0; i < kChunk; i += 64) {
    chunk[i] = '\t';
    chunk[i + 1] = '\xe9';
  }
  std::string cleaned_chunk = chunk;
  CleanCaptureLine(cleaned_chunk, cleaned_chunk.data());
  const std::string head = "? t 1/L/1\r\n 1/L/1\r\nTI- before\r\nAB- ";
  const std::string tail = "\r\nSO- after\r\n?\r\n";
  {
    std::ofstream out(input, std::ios::binary);
    out << head;
    for (size_t n = 0; n < kLong; n += kChunk) out << chunk;
    out << tail;
  }
  const int64_t bytes = static_cast<int64_t>(head.size() + kLong + tail.size());
  Pairs sums;
  if (!RunFileToFilePairs(state, input, output, sums)) return;
  // Compared a chunk at a time, so the check holds no second copy either.
  std::ifstream got(output, std::ios::binary);
  const auto expect = [&got](const std::string& bytes) {
    std::string read(bytes.size(), '\0');
    got.read(read.data(), static_cast<std::streamsize>(read.size()));
    return got.gcount() == static_cast<std::streamsize>(read.size()) && read == bytes;
  };
  bool same = expect("\r\nRecord - 1 \r\n\r\nTI- before\r\nAB- ");
  for (size_t n = 0; same && n < kLong; n += kChunk) same = expect(cleaned_chunk);
  same = same && expect("\r\nSO- after\r\n\r\n") && got.peek() == std::char_traits<char>::eof();
  if (!same) state.SkipWithError("the output differs from the expected record file");
  std::remove(output.c_str());
  std::remove(input.c_str());
  Report(state, sums, sums.file, bytes);
}

// Wall-clock milliseconds at the sizes given (MB); at 200 MB each benchmark
// runs for a few seconds, several pairs, so a moment of load on the machine
// weighs less.
void Timed(benchmark::internal::Benchmark* b, std::initializer_list<int64_t> megabytes) {
  b->UseRealTime()->Unit(benchmark::kMillisecond);
  for (const int64_t size : megabytes) b->Arg(size)->MinTime(2);
}
void AtBoth(benchmark::internal::Benchmark* b) {
  Timed(b, {20, 200});
}
void At200(benchmark::internal::Benchmark* b) {
  Timed(b, {200});
}
void Once(benchmark::internal::Benchmark* b) {
  Timed(b, {});
}

BENCHMARK(BM_PlainCopy)->Apply(AtBoth);
BENCHMARK(BM_FilterFileToFile)->Apply(AtBoth);
BENCHMARK(BM_FilterFromMenu)->Apply(AtBoth);
BENCHMARK(BM_FilterSeparateFilesToDisk)->Apply(At200);
BENCHMARK(BM_FilterLongLine)->Apply(Once);

}  // namespace
