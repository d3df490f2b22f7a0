// Loading and sorting a large directory as the utilities program does it,
// against a plain scan (readdir and stat of every entry) of the same
// directory in the same run.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "utilities/dir_list_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 50000;

// A directory of kFiles files with varied names, sizes and times, made once
// and removed when the benchmark program ends.
struct BigDirectory {
  fs::path path;
  BigDirectory() {
    std::string dir_template = (fs::temp_directory_path() / "tnutil-bench-XXXXXX").string();
    if (!mkdtemp(dir_template.data())) std::abort();
    path = dir_template;
    const char* const extensions[] = {".txt", ".PRO", ".doc", "", ".tar.gz"};
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "file " + std::to_string((i * 7919) % kFiles) + extensions[i % 5];
      std::ofstream(path / name, std::ios::binary) << std::string(static_cast<size_t>(i % 97), 'x');
      const struct timespec times[2] = {{946684800 + i * 61, 0}, {946684800 + i * 61, 0}};
      ::utimensat(AT_FDCWD, (path / name).c_str(), times, 0);
    }
    for (int i = 0; i < 50; ++i) fs::create_directory(path / ("dir" + std::to_string(i)));
  }
  ~BigDirectory() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const BigDirectory& Directory() {
  static const BigDirectory dir;
  return dir;
}

void BM_PlainScan(benchmark::State& state) {
  fs::current_path(Directory().path);
  for (auto _ : state) {
    int64_t total = 0;
    DIR* d = ::opendir(".");
    while (dirent* e = ::readdir(d)) {
      struct stat st;
      if (::stat(e->d_name, &st) == 0) total += st.st_size;
    }
    ::closedir(d);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDirectoryList(benchmark::State& state) {
  fs::current_path(Directory().path);
  const auto order = static_cast<tnvx::SortOrder>(state.range(0));
  for (auto _ : state) {
    tnvx::DirectoryList list;
    list.Load("*.*");
    list.Sort(order);
    benchmark::DoNotOptimize(list.Items().data());
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_LoadDirectoryList)
    ->Arg(static_cast<int>(tnvx::SortOrder::kNone))
    ->Arg(static_cast<int>(tnvx::SortOrder::kName))
    ->Arg(static_cast<int>(tnvx::SortOrder::kExtension))
    ->Arg(static_cast<int>(tnvx::SortOrder::kDate))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SortOnly(benchmark::State& state) {
  fs::current_path(Directory().path);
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
