// Building the record index as the sifter and the selector do: the record file read through
// the file layer with the progress numbers drawn, beside a plain read of the same bytes in
// the same run. Counter x_plain_read: the build's time over the plain read's (target <= 2).
//
// And on a record file of 1 GB (bench/record_bench_support.h; its size from
// TNVX_BENCH_RECORD_MB), each run paired with wc -l of the same file just before it: the
// built tnvx's `index` command (as it is, and with --whole-files), and the sifter with
// --whole-files from Enter at its prompt until record 1 is on the screen, and until L has
// brought the last record. Counters: x_wc_l = the median of the pairs' ratios;
// peak_added_MB = what the sifter's run added to the process's peak, index_MB = 32 bytes a
// record of it.
#include <chrono>
#include <map>
#include <string>

#include "console/console.h"
#include "console/virtual_terminal.h"
#include "files/files.h"
#include "files/limits.h"
#include "files/text.h"
#include "record_bench_support.h"
#include "records/index_engine.h"
#include "records/sifter.h"
#include "screen_timing.h"
#include "shell/app.h"
#include "ui/progress.h"

namespace {

using tnvx::bench::Seconds;
using Clock = std::chrono::steady_clock;

const std::filesystem::path& File16k() {
  static const auto path =
      tnvx::bench::RecordFile("lines16k.PRO", tnvx::kIndexLineLimit, 1LL << 40);
  return path;
}
const std::filesystem::path& File200M() {
  static const auto path = tnvx::bench::RecordFile("big.PRO", 1LL << 40, 200LL << 20);
  return path;
}

// Seconds per plain read of each file, measured by the plain benchmarks that run first.
std::map<std::string, double>& PlainSeconds() {
  static std::map<std::string, double> seconds;
  return seconds;
}

void PlainRead(benchmark::State& state, const std::filesystem::path& path) {
  const auto begin = Clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(tnvx::bench::PlainRead(path));
  PlainSeconds()[path.string()] =
      Seconds(Clock::now() - begin) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
}

void Build(benchmark::State& state, const std::filesystem::path& path, int64_t limit) {
  tnvx::VirtualTerminal terminal;
  tnvx::Console con(terminal);
  int64_t records = 0;
  const auto begin = Clock::now();
  for (auto _ : state) {
    tnvx::LineReader reader;
    if (!reader.Open(path.string())) {
      state.SkipWithError("cannot open the record file");
      return;
    }
    tnvx::RecordIndex index;
    // The numbers the tools show while they scan.
    tnvx::ProgressNumbers progress(con);
    const int lines_read = progress.Add(12, 68, 79);
    const int lines_processed = progress.Add(13, 68, 79);
    const int records_found = progress.Add(15, 68, 79);
    const tnvx::IndexScanResult result = tnvx::BuildRecordIndex(
        reader, index,
        [&](const tnvx::IndexScanProgress& p) {
          progress.Set(lines_read, p.lines_read);
          progress.Set(lines_processed, p.lines_processed);
          progress.Set(records_found, p.records);
          progress.Tick();
        },
        limit);
    progress.Finish();
    if (result.error != 0) state.SkipWithError("read failed");
    records = index.count;
  }
  const double seconds = Seconds(Clock::now() - begin) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(path)));
  state.counters["records"] = static_cast<double>(records);
  state.counters["peak_MB"] = tnvx::bench::PeakMegabytes();
  if (const auto plain = PlainSeconds().find(path.string()); plain != PlainSeconds().end())
    state.counters["x_plain_read"] = seconds / plain->second;
}

void BM_PlainRead16kLines(benchmark::State& state) {
  PlainRead(state, File16k());
}
void BM_IndexBuild16kLines(benchmark::State& state) {
  Build(state, File16k(), tnvx::kIndexLineLimit);
}
void BM_PlainRead200MB(benchmark::State& state) {
  PlainRead(state, File200M());
}
// The limit aside, to see the engine's cost on a large file.
void BM_IndexBuild200MBNoLimit(benchmark::State& state) {
  Build(state, File200M(), tnvx::kNoLineLimit);
}
// As the tools run it: 16383 lines indexed, the rest counted.
void BM_IndexBuild200MBWithLimit(benchmark::State& state) {
  Build(state, File200M(), tnvx::kIndexLineLimit);
}

// Loading a saved index and checking it against its record file.
void BM_LoadAndFitIndex16kLines(benchmark::State& state) {
  const std::string ndx = (tnvx::bench::ScratchDirectory() / "lines16k.ndx").string();
  {
    tnvx::LineReader reader;
    reader.Open(File16k().string());
    tnvx::RecordIndex index;
    tnvx::BuildRecordIndex(reader, index);
    if (tnvx::SaveRecordIndex(ndx, index, 1) != 0) state.SkipWithError("save failed");
  }
  for (auto _ : state) {
    tnvx::RecordIndex index;
    tnvx::LineReader reader;
    reader.Open(File16k().string());
    if (tnvx::LoadRecordIndex(ndx, index).refusal != tnvx::IndexRefusal::kNone ||
        tnvx::FitRecordIndex(reader, index).refusal != tnvx::IndexRefusal::kNone)
      state.SkipWithError("index refused");
    benchmark::DoNotOptimize(index.count);
  }
}

// ---- a file of a gigabyte ---------------------------------------------------------

std::vector<std::string> WcL() {
  return {"wc", "-l", tnvx::bench::LargeRecordFile().string()};
}

// The built tnvx's index command, paired with wc -l.
void TnvxIndex(benchmark::State& state, const std::vector<std::string>& options) {
  std::vector<std::string> words = {tnvx::bench::TnvxPath(), "index",
                                    tnvx::bench::LargeRecordFile().string()};
  words.insert(words.end(), options.begin(), options.end());
  tnvx::bench::PairedRatios pairs;
  long peak_kb = 0;
  for (auto _ : state) {
    const double reference = tnvx::bench::RunProgram(WcL());
    const double ours = tnvx::bench::RunProgram(words, &peak_kb);
    if (ours < 0) {
      state.SkipWithError("tnvx index failed");
      return;
    }
    state.SetIterationTime(ours);
    pairs.Add(ours, reference);
  }
  state.counters["x_wc_l"] = pairs.Ratio();
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
}

void BM_TnvxIndex1GB(benchmark::State& state) {
  TnvxIndex(state, {});
}
void BM_TnvxIndex1GBWholeFiles(benchmark::State& state) {
  TnvxIndex(state, {"--whole-files"});
}

// The sifter with --whole-files on the large file, from Enter at its prompt to the wait after
// the last key of `keys`, paired with wc -l.
void Sifter(benchmark::State& state, const std::string& keys) {
  const std::filesystem::path& file = tnvx::bench::LargeRecordFile();
  const std::string name = "{AltC}" + file.string() + "{Enter}";
  const size_t enter = 1 + file.string().size();  // Alt-C and the name's letters come first
  tnvx::bench::PairedRatios pairs;
  tnvx::bench::PeakMemory peak;
  int64_t added = 0, records = 0;
  for (auto _ : state) {
    const double reference = tnvx::bench::RunProgram(WcL());
    tnvx::bench::TimingTerminal term(enter, enter + keys.size());
    tnvx::Console con(term);
    tnvx::App app(con);
    tnvx::BuildColourSet(app, false);
    app.limits = tnvx::kWholeFileLimits;
    term.Keys(name + keys + "{Esc}{Esc}");
    peak.Reset();
    tnvx::SiftRecords(app);
    added = std::max(added, peak.Added());
    state.SetIterationTime(term.Seconds());
    pairs.Add(term.Seconds(), reference);
  }
  {
    tnvx::LineReader reader;
    reader.Open(file.string());
    tnvx::RecordIndex index;
    tnvx::BuildRecordIndex(reader, index, {}, tnvx::kNoLimit);
    records = index.count;
  }
  state.counters["x_wc_l"] = pairs.Ratio();
  state.counters["peak_added_MB"] = static_cast<double>(added) / (1 << 20);
  state.counters["index_MB"] = static_cast<double>(records * 32) / (1 << 20);
  state.counters["records"] = static_cast<double>(records);
}

// Record 1 on the screen.
void BM_SifterFirstRecord1GBWholeFiles(benchmark::State& state) {
  Sifter(state, "");
}
// L: the last record on the screen, from Enter on.
void BM_SifterLastRecord1GBWholeFiles(benchmark::State& state) {
  Sifter(state, "l");
}

BENCHMARK(BM_PlainRead16kLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexBuild16kLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadAndFitIndex16kLines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead200MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexBuild200MBNoLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IndexBuild200MBWithLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TnvxIndex1GB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_TnvxIndex1GBWholeFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_SifterFirstRecord1GBWholeFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);
BENCHMARK(BM_SifterLastRecord1GBWholeFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

}  // namespace
