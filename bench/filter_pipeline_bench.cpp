// The capture filter as a user runs it: a capture file read through the file
// layer, filtered, written through safe writers and committed, with the
// progress numbers the screens show; and the same run from the filter's
// screen on a virtual terminal. Every benchmark checks its output once
// against the record files the sample was made with, and reports its speed
// relative to a plain 64 KB read/write copy of the same file measured in the
// same run (speed_vs_copy: 1.0 is as fast as the copy). The run from the
// screen also reports its time against the file-to-file run
// (time_vs_file_to_file: 1.0 costs nothing more).
//
//   build/bench/filter_pipeline_bench --benchmark_min_time=2s
//   TNVX_BENCH_MB=200 build/bench/filter_pipeline_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench_files.h"
#include "capture_sample.h"
#include "console/console.h"
#include "console/files.h"
#include "console/virtual_terminal.h"
#include "filters/capture_engine.h"
#include "filters/capture_filters.h"
#include "shell/app.h"
#include "ui/progress.h"

namespace {

namespace fs = std::filesystem;
using namespace tnvx;

struct Prepared {
  fs::path dir;
  fs::path capture;
  bench::CaptureSample sample;
};

const Prepared& Data() {
  static const Prepared prepared = [] {
    Prepared p;
    p.dir = bench::ScratchDirectory();
    p.sample = bench::MakeCaptureSample(bench::SampleBytes());
    p.capture = p.dir / "capture.txt";
    bench::WriteFile(p.capture, p.sample.capture);
    return p;
  }();
  return prepared;
}

// Seconds per run of the copy and of the file-to-file filter: what their own
// benchmarks measured, or, when they were not run, the mean of a few runs.
double g_copy_seconds = 0;
double g_file_to_file_seconds = 0;

// The all-types filter's run without its prompt: what the screen does once a
// name is accepted, progress numbers included.
bool FilterFileToFile(Console& con, const fs::path& input, const fs::path& output) {
  LineReader in;
  SafeWriter out;
  if (!in.Open(input.string()) || !out.Open(output.string())) return false;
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
  return in.Error() == 0 && out.Error() == 0 && out.Commit();
}

double CopySeconds() {
  if (g_copy_seconds == 0)
    g_copy_seconds =
        bench::MeanSeconds(5, [] { bench::CopyFile64K(Data().capture, Data().dir / "copy.out"); });
  return g_copy_seconds;
}

double FileToFileSeconds() {
  if (g_file_to_file_seconds == 0) {
    VirtualTerminal term;
    Console con(term);
    g_file_to_file_seconds = bench::MeanSeconds(
        3, [&] { FilterFileToFile(con, Data().capture, Data().dir / "reference.PRO"); });
  }
  return g_file_to_file_seconds;
}

// Runs the loop, then checks the output once and reports the speed against
// the copy. Returns the seconds per run (0 after an error).
template <typename Run, typename Check>
double Measure(benchmark::State& state, Run&& run, Check&& check) {
  const Prepared& data = Data();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!run()) {
      state.SkipWithError("the run failed");
      return 0;
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const double per_run = took.count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.sample.capture.size()));
  if (!check()) {
    state.SkipWithError("the output differs from the expected record file");
    return 0;
  }
  state.counters["speed_vs_copy"] = CopySeconds() / per_run;
  return per_run;
}

void BM_Copy64K(benchmark::State& state) {
  const Prepared& data = Data();
  g_copy_seconds = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (!bench::CopyFile64K(data.capture, data.dir / "copy.out")) {
      state.SkipWithError("the copy failed");
      return;
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  g_copy_seconds = took.count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.sample.capture.size()));
  if (bench::ReadFile(data.dir / "copy.out") != data.sample.capture)
    state.SkipWithError("the copy differs");
}
BENCHMARK(BM_Copy64K)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterFileToFile(benchmark::State& state) {
  const Prepared& data = Data();
  VirtualTerminal term;
  Console con(term);
  const fs::path output = data.dir / "file_to_file.PRO";
  const double per_run = Measure(
      state, [&] { return FilterFileToFile(con, data.capture, output); },
      [&] { return bench::ReadFile(output) == data.sample.all_types; });
  if (per_run > 0) g_file_to_file_seconds = per_run;
}
BENCHMARK(BM_FilterFileToFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the filter's screen: the name typed at the prompt, the run with its
// progress numbers on a virtual terminal, the report, Esc.
void BM_FilterFromMenu(benchmark::State& state) {
  const Prepared& data = Data();
  const fs::path old_cwd = fs::current_path();
  fs::current_path(data.dir);
  VirtualTerminal term;
  Console con(term);
  App app(con);
  BuildColourSet(app, false);
  app.install_dir = data.dir.string();
  const double per_run = Measure(
      state,
      [&] {
        term.Keys("capture.txt{Enter}{Esc}");
        FilterAllTypes(app);
        return term.KeysLeft() == 0 && app.current_record_file == "capture.PRO";
      },
      [&] { return bench::ReadFile(data.dir / "capture.PRO") == data.sample.all_types; });
  if (per_run > 0) state.counters["time_vs_file_to_file"] = per_run / FileToFileSeconds();
  fs::current_path(old_cwd);
}
BENCHMARK(BM_FilterFromMenu)->Unit(benchmark::kMillisecond)->UseRealTime();

// Specified types to separate files: three outputs on disk, each committed.
void BM_FilterSeparateFilesToDisk(benchmark::State& state) {
  const Prepared& data = Data();
  const CaptureChoice choice{false, {{"L", 1}, {"S", 2}, {"K", 3}}};
  const fs::path names[] = {data.dir / "long.PRO", data.dir / "short.PRO", data.dir / "key.PRO"};
  VirtualTerminal term;
  Console con(term);
  Measure(
      state,
      [&] {
        LineReader in;
        SafeWriter outs[3];
        if (!in.Open(data.capture.string())) return false;
        ByteSink* sinks[3];
        for (int k = 0; k < 3; ++k) {
          if (!outs[k].Open(names[k].string())) return false;
          sinks[k] = &outs[k];
        }
        ProgressNumbers progress(con);
        const int lines = progress.Add(16, 73, 79);
        RunCaptureFilter(in, choice, sinks, Numbering::PerOutput, [&](const CaptureCounters& c) {
          progress.Set(lines, c.line_number);
          progress.Tick();
        });
        progress.Finish();
        for (SafeWriter& out : outs)
          if (out.Error() != 0 || !out.Commit()) return false;
        return in.Error() == 0;
      },
      [&] {
        for (int k = 0; k < 3; ++k)
          if (bench::ReadFile(names[k]) != data.sample.separate[static_cast<size_t>(k)])
            return false;
        return true;
      });
}
BENCHMARK(BM_FilterSeparateFilesToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
