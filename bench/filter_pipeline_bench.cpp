// The whole filter run as a screen does it: a capture file read through the
// file layer, filtered, written through a safe writer and committed. Shows
// what the stream adapters and the file layer add to the engine alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "filters/capture_engine.h"
#include "filters/filter_common.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory removed when the benchmark program ends.
struct ScratchDir {
  fs::path path;
  ScratchDir() {
    std::string dir_template = (fs::temp_directory_path() / "tnvx-bench-XXXXXX").string();
    if (!mkdtemp(dir_template.data())) std::abort();
    path = dir_template;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// About 20 MB of session-like text, written once to a scratch directory.
const fs::path& CaptureFile() {
  static const ScratchDir dir;
  static const fs::path path = [] {
    const fs::path file = dir.path / "capture.txt";
    std::ofstream out(file, std::ios::binary);
    const char* const types = "LMSFK";
    size_t written = 0;
    for (int n = 1; written < 20u * 1024 * 1024; ++n) {
      std::string record;
      if (n % 10 == 1) record += "? t " + std::to_string(n) + "/L/1-10\r\n>>> Display started\r\n";
      record +=
          " " + std::to_string(n % 90) + "/" + types[n % 5] + "/" + std::to_string(n) + "\r\n";
      record += "TI- A study of library automation in small regional collections\r\n";
      record += "AU- Doe, Jane; Roe, Richard\r\n\r\n";
      record += "AB- Surveys caf\xe9 catalogues\tand reading rooms and the staff training.\r\n";
      record += "DE- library automation; online catalogues\r\n\r\n\r\n";
      out << record;
      written += record.size();
    }
    return file;
  }();
  return path;
}

void BM_FilterFileToFile(benchmark::State& state) {
  const fs::path& input = CaptureFile();
  const std::string output = (input.parent_path() / "capture.PRO").string();
  for (auto _ : state) {
    tnvx::CaptureInput in;
    tnvx::RecordOutput out;
    if (!in.Open(input.string()) || !out.Open(output)) {
      state.SkipWithError("cannot open the files");
      return;
    }
    const tnvx::CaptureCounters counters =
        tnvx::RunCaptureFilter(in.stream(), {}, {&out.stream()}, tnvx::Numbering::Shared, {});
    in.Close();
    if (!out.Commit()) {
      state.SkipWithError("commit failed");
      return;
    }
    benchmark::DoNotOptimize(counters.records_saved);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fs::file_size(input)));
}
BENCHMARK(BM_FilterFileToFile)->Unit(benchmark::kMillisecond);

}  // namespace
