// Scratch files for the benchmarks, and the plain copy every ratio is
// measured against.
#pragma once

#include <filesystem>
#include <string>

namespace tnvx::bench {

// A directory removed when the program ends.
const std::filesystem::path& ScratchDirectory();
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
// A user-space copy: read and write in 64 KB blocks, fsync at the end (the
// program's safe write makes its output durable too). False on failure.
bool CopyFile64K(const std::filesystem::path& from, const std::filesystem::path& to);
// The same copy doing the file-system work of the program's safe write: the
// bytes go to a new file beside `to`, which is synced, renamed over `to` (an
// older file of that name is freed as the safe write frees it) and its
// directory synced. The reference for rewriters that replace an older output.
bool ReplaceByCopy64K(const std::filesystem::path& from, const std::filesystem::path& to);
// Seconds of the fastest of `runs` calls of f, and their mean.
template <typename F>
double BestSeconds(int runs, F&& f);
template <typename F>
double MeanSeconds(int runs, F&& f);
// Size of the sample capture: TNVX_BENCH_MB megabytes (default 64).
size_t SampleBytes();

}  // namespace tnvx::bench

#include <chrono>

template <typename F>
double tnvx::bench::BestSeconds(int runs, F&& f) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best) best = took.count();
  }
  return best;
}

template <typename F>
double tnvx::bench::MeanSeconds(int runs, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) f();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count() / runs;
}
