// Loading and sorting a large directory as the utilities program does it,
// against a plain scan (readdir and stat of every entry) of the same
// directory in the same run (speed_vs_scan: 1.0 is as fast as the scan).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench_files.h"
#include "utilities/dir_list_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 50000;

// A directory of kFiles files with varied names, sizes and times, made once.
const fs::path& Directory() {
  static const fs::path dir = [] {
    const fs::path path = tnvx::bench::ScratchDirectory() / "tnutil-list";
    fs::create_directories(path);
    const char* const extensions[] = {".txt", ".PRO", ".doc", "", ".tar.gz"};
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "file " + std::to_string((i * 7919) % kFiles) + extensions[i % 5];
      tnvx::bench::WriteFile(path / name, std::string(static_cast<size_t>(i % 97), 'x'));
      const struct timespec times[2] = {{946684800 + i * 61, 0}, {946684800 + i * 61, 0}};
      ::utimensat(AT_FDCWD, (path / name).c_str(), times, 0);
    }
    for (int i = 0; i < 50; ++i) fs::create_directory(path / ("dir" + std::to_string(i)));
    return path;
  }();
  return dir;
}

int64_t PlainScan() {
  int64_t total = 0;
  DIR* d = ::opendir(".");
  while (dirent* e = ::readdir(d)) {
    struct stat st;
    if (::stat(e->d_name, &st) == 0) total += st.st_size;
  }
  ::closedir(d);
  return total;
}

double PlainScanSeconds() {
  static const double seconds = [] {
    fs::current_path(Directory());
    return tnvx::bench::BestSeconds(5, [] { benchmark::DoNotOptimize(PlainScan()); });
  }();
  return seconds;
}

void BM_PlainScan(benchmark::State& state) {
  fs::current_path(Directory());
  for (auto _ : state) benchmark::DoNotOptimize(PlainScan());
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDirectoryList(benchmark::State& state) {
  fs::current_path(Directory());
  const auto order = static_cast<tnvx::SortOrder>(state.range(0));
  const double scan = PlainScanSeconds();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    tnvx::DirectoryList list;
    list.Load("*.*");
    list.Sort(order);
    benchmark::DoNotOptimize(list.Items().data());
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  state.SetItemsProcessed(state.iterations() * kFiles);
  // 1.0: as fast as the plain scan.
  state.counters["speed_vs_scan"] = scan * static_cast<double>(state.iterations()) / took.count();
}
BENCHMARK(BM_LoadDirectoryList)
    ->Arg(static_cast<int>(tnvx::SortOrder::kNone))
    ->Arg(static_cast<int>(tnvx::SortOrder::kName))
    ->Arg(static_cast<int>(tnvx::SortOrder::kExtension))
    ->Arg(static_cast<int>(tnvx::SortOrder::kDate))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SortOnly(benchmark::State& state) {
  fs::current_path(Directory());
  tnvx::DirectoryList list;
  list.Load("*.*");
  int flip = 0;
  for (auto _ : state) {
    // Alternate so each pass really reorders.
    list.Sort(++flip % 2 ? tnvx::SortOrder::kDate : tnvx::SortOrder::kName);
    benchmark::DoNotOptimize(list.Items().data());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_SortOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
