// Copying marked files as the utilities program does it from F2: the screen
// flow with its "Copying" line, the room check and the safe copy (temporary
// file, fsync, rename, time and permission bits), against a plain 64 KB
// read/write copy of the same files in the same run (speed_vs_copy: 1.0 is
// as fast as the copy).
//
//   build/bench/utilities_copy_bench --benchmark_min_time=2s
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench_files.h"
#include "console/console.h"
#include "console/virtual_terminal.h"
#include "files/files.h"
#include "utilities/file_operations.h"
#include "utilities/location_engine.h"

namespace {

namespace fs = std::filesystem;
using namespace tnvx;

constexpr int kFiles = 20;
constexpr size_t kFileSize = 5 * 1024 * 1024;

std::string Name(int i) {
  return "capture" + std::to_string(i) + ".txt";
}

struct Prepared {
  fs::path dir;
  double copy_seconds = 0;
};

const Prepared& Data() {
  static const Prepared prepared = [] {
    Prepared p;
    p.dir = bench::ScratchDirectory() / "tnutil-copy";
    fs::create_directories(p.dir / "dest");
    fs::create_directories(p.dir / "plain");
    std::string bytes(kFileSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = "TI- A record line\r\n"[i % 19];
    for (int i = 0; i < kFiles; ++i) bench::WriteFile(p.dir / Name(i), bytes);
    // The first pass creates the files; the copies measured replace them.
    p.copy_seconds = bench::BestSeconds(4, [&] {
      for (int i = 0; i < kFiles; ++i)
        bench::CopyFile64K(p.dir / Name(i), p.dir / "plain" / Name(i));
    });
    return p;
  }();
  return prepared;
}

void Report(benchmark::State& state, std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  const double per_run = took.count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
  state.counters["speed_vs_copy"] = Data().copy_seconds / per_run;
}

void BM_Copy64K(benchmark::State& state) {
  const Prepared& data = Data();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    for (int i = 0; i < kFiles; ++i)
      bench::CopyFile64K(data.dir / Name(i), data.dir / "plain" / Name(i));
  Report(state, start);
}
BENCHMARK(BM_Copy64K)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyMarkedFiles(benchmark::State& state) {
  const Prepared& data = Data();
  fs::current_path(data.dir);
  VirtualTerminal term;
  Console con(term);
  UtilityState s(con);
  s.list.Load("*.txt");
  s.path = ListedPath(CurrentDirectory());
  s.location = s.path + "*.txt";
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    s.list.MarkAll();
    term.Keys("{AltC}dest{Enter}");
    CopyMarkedFiles(s, TransferKind::kCopy);
    if (s.list.MarkedTotal() != 0) {
      state.SkipWithError("not every file was copied");
      return;
    }
  }
  Report(state, start);
  for (int i = 0; i < kFiles; ++i)
    if (fs::file_size(data.dir / "dest" / Name(i)) != kFileSize)
      state.SkipWithError("a copy differs in size");
}
BENCHMARK(BM_CopyMarkedFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
