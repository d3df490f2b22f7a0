// The capture engine alone, on a realistic capture held in memory, against a
// plain copy of the same bytes (speed_vs_copy: 1.0 is as fast as memcpy into
// a buffer). The output is checked once against the expected record files.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"
#include "capture_sample.h"
#include "console/file_streams.h"
#include "filters/capture_engine.h"

namespace {

using namespace tnvx;

const bench::CaptureSample& Sample() {
  static const bench::CaptureSample sample = bench::MakeCaptureSample(bench::SampleBytes() / 4);
  return sample;
}

double CopySeconds() {
  static const double seconds = [] {
    const std::string& bytes = Sample().capture;
    std::vector<char> to(bytes.size());
    return bench::BestSeconds(5, [&] {
      std::memcpy(to.data(), bytes.data(), bytes.size());
      benchmark::DoNotOptimize(to.data());
    });
  }();
  return seconds;
}

// Keeps what is written, so the output can be checked after the loop.
class KeepingSink final : public ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    bytes_.append(bytes);
    return true;
  }
  int Error() const override { return 0; }
  void Clear() { bytes_.clear(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

template <typename Run>
void Measure(benchmark::State& state, Run&& run, bool (*check)(std::vector<KeepingSink>&),
             size_t outputs) {
  const std::string& capture = Sample().capture;
  std::vector<KeepingSink> sinks(outputs);
  for (auto& s : sinks) s.Clear();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (auto& s : sinks) s.Clear();
    run(sinks);
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(capture.size()));
  if (!check(sinks)) {
    state.SkipWithError("the output differs from the expected record file");
    return;
  }
  state.counters["speed_vs_copy"] =
      CopySeconds() / (took.count() / static_cast<double>(state.iterations()));
}

void BM_CaptureEngineAllTypes(benchmark::State& state) {
  Measure(
      state,
      [](std::vector<KeepingSink>& sinks) {
        MemoryLineSource in(Sample().capture);
        ByteSink* outputs[] = {&sinks[0]};
        const CaptureCounters c = RunCaptureFilter(in, {}, outputs, Numbering::Shared,
                                                   [](const CaptureCounters& counters) {
                                                     benchmark::DoNotOptimize(counters.line_number);
                                                   });
        benchmark::DoNotOptimize(c.records_saved);
      },
      [](std::vector<KeepingSink>& sinks) { return sinks[0].bytes() == Sample().all_types; }, 1);
}
BENCHMARK(BM_CaptureEngineAllTypes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CaptureEngineSeparateOutputs(benchmark::State& state) {
  const CaptureChoice choice{false, {{"L", 1}, {"S", 2}, {"K", 3}}};
  Measure(
      state,
      [&choice](std::vector<KeepingSink>& sinks) {
        MemoryLineSource in(Sample().capture);
        ByteSink* outputs[] = {&sinks[0], &sinks[1], &sinks[2]};
        const CaptureCounters c = RunCaptureFilter(in, choice, outputs, Numbering::PerOutput, {});
        benchmark::DoNotOptimize(c.records_saved);
      },
      [](std::vector<KeepingSink>& sinks) {
        for (size_t k = 0; k < 3; ++k)
          if (sinks[k].bytes() != Sample().separate[k]) return false;
        return true;
      },
      3);
}
BENCHMARK(BM_CaptureEngineSeparateOutputs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
