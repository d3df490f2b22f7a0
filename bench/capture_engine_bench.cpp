// The capture engine alone, on a realistic capture held in memory
// (bench/capture_sample.h), against a plain copy of the same bytes
// (speed_vs_copy: 1.0 is as fast as memcpy into a buffer). Each benchmark
// runs once into sinks that keep what they are given and checks it against
// the expected record files; the timed runs then write to sinks that only
// count, so the time is the engine's. ns_per_line is per input line.
//
//   build/bench/capture_engine_bench
//   TNVX_BENCH_MB=200 build/bench/capture_engine_bench   (a capture of 50 MB)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench_files.h"
#include "capture_sample.h"
#include "files/streams.h"
#include "filters/capture_engine.h"

namespace {

using namespace tnvx;
using Clock = std::chrono::steady_clock;

struct Sample {
  bench::CaptureSample sample;
  int64_t lines = 0;
};

const Sample& SampleOf() {
  static const Sample s = [] {
    Sample made;
    made.sample = bench::MakeCaptureSample(bench::SampleBytes() / 4);
    MemoryLineSource in(made.sample.capture);
    std::string_view line;
    while (in.Next(line)) ++made.lines;
    return made;
  }();
  return s;
}

const std::string& Capture() {
  return SampleOf().sample.capture;
}

double CopySeconds() {
  static const double seconds = [] {
    const std::string& bytes = Capture();
    std::vector<char> to(bytes.size());
    return bench::BestSeconds(5, [&] {
      std::memcpy(to.data(), bytes.data(), bytes.size());
      benchmark::DoNotOptimize(to.data());
    });
  }();
  return seconds;
}

// Keeps what it is given, or only counts it.
class Sink final : public ByteSink {
 public:
  explicit Sink(bool keep) : keep_(keep) {}
  bool Write(std::string_view bytes) override {
    if (keep_) bytes_.append(bytes);
    size_ += bytes.size();
    return true;
  }
  int Error() const override { return 0; }
  const std::string& bytes() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  bool keep_;
  std::string bytes_;
  size_t size_ = 0;
};

using Run = std::function<void(std::vector<Sink>&)>;

// Runs once into keeping sinks and compares with `expected` (one string per
// sink), then times the runs into counting sinks, each of which must get as
// many bytes as expected.
void Measure(benchmark::State& state, const Run& run, const std::vector<std::string>& expected) {
  std::vector<Sink> kept(expected.size(), Sink(true));
  run(kept);
  for (size_t k = 0; k < expected.size(); ++k) {
    if (kept[k].bytes() != expected[k]) {
      state.SkipWithError("the output differs from the expected bytes");
      return;
    }
  }
  double seconds = 0;
  for (auto _ : state) {
    std::vector<Sink> counted(expected.size(), Sink(false));
    const auto start = Clock::now();
    run(counted);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    for (size_t k = 0; k < expected.size(); ++k) {
      if (counted[k].size() != expected[k].size()) {
        state.SkipWithError("the output differs in size");
        return;
      }
    }
  }
  const double per_run = seconds / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(Capture().size()));
  state.counters["speed_vs_copy"] = CopySeconds() / per_run;
  state.counters["ns_per_line"] = per_run * 1e9 / static_cast<double>(SampleOf().lines);
}

// The screens' kind of progress callback: the numbers kept, looked at now and then.
struct ProgressProbe {
  int64_t lines = 0;
  CaptureProgress callback() {
    return [this](const CaptureCounters& c) { lines = c.line_number; };
  }
};

void BM_CaptureEngineAllTypes(benchmark::State& state) {
  ProgressProbe probe;
  Measure(state,
          [&probe](std::vector<Sink>& sinks) {
            MemoryLineSource in(Capture());
            ByteSink* outputs[] = {&sinks[0]};
            const CaptureCounters c =
                RunCaptureFilter(in, {}, outputs, Numbering::Shared, probe.callback());
            benchmark::DoNotOptimize(c.records_saved);
          },
          {SampleOf().sample.all_types});
}
BENCHMARK(BM_CaptureEngineAllTypes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureEngineSeparateOutputs(benchmark::State& state) {
  const CaptureChoice choice{false, {{"L", 1}, {"S", 2}, {"K", 3}}};
  Measure(
      state,
      [&choice](std::vector<Sink>& sinks) {
        MemoryLineSource in(Capture());
        ByteSink* outputs[] = {&sinks[0], &sinks[1], &sinks[2]};
        const CaptureCounters c = RunCaptureFilter(in, choice, outputs, Numbering::PerOutput, {});
        benchmark::DoNotOptimize(c.records_saved);
      },
      SampleOf().sample.separate);
}
BENCHMARK(BM_CaptureEngineSeparateOutputs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor under the engine: every line split by a LineScanner and written
// back with CR LF through a BufferedSink, no rule applied.
void BM_LinesOnly(benchmark::State& state) {
  std::string expected;
  MemoryLineSource in(Capture());
  std::string_view line;
  while (in.Next(line)) expected.append(line).append("\r\n");
  Measure(state,
          [](std::vector<Sink>& sinks) {
            MemoryLineSource source(Capture());
            LineScanner lines(source);
            BufferedSink out(sinks[0]);
            std::string_view text;
            while (lines.Next(text)) out.Line(text);
            out.Flush();
          },
          {expected});
}
BENCHMARK(BM_LinesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain rule, a byte at a time.
void PlainClean(std::string_view line, char* dst) {
  for (size_t i = 0; i < line.size(); ++i) {
    const int byte = static_cast<unsigned char>(line[i]) & 0x7F;
    dst[i] = byte < 32 ? ' ' : static_cast<char>(byte);
  }
}

// The cleaning alone, every line of the capture cleaned into a buffer: the
// engine's (CleanCaptureLine) and the plain rule a byte at a time.
void CleanLines(benchmark::State& state, void (*clean)(std::string_view, char*)) {
  std::string expected;
  MemoryLineSource in(Capture());
  std::string_view line;
  while (in.Next(line)) {
    expected.resize(expected.size() + line.size());
    PlainClean(line, expected.data() + expected.size() - line.size());
  }
  Measure(state,
          [clean](std::vector<Sink>& sinks) {
            MemoryLineSource source(Capture());
            LineScanner lines(source);
            BufferedSink out(sinks[0]);
            std::string_view text;
            while (lines.Next(text)) {
              clean(text, out.Extend(text.size()));
              out.Due();
            }
            out.Flush();
          },
          {expected});
}

void BM_CleanLinesPlain(benchmark::State& state) {
  CleanLines(state, PlainClean);
}
BENCHMARK(BM_CleanLinesPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CleanLinesFast(benchmark::State& state) {
  CleanLines(state, [](std::string_view line, char* dst) { CleanCaptureLine(line, dst); });
}
BENCHMARK(BM_CleanLinesFast)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
