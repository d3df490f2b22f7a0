// Scratch files for the benchmarks, and the plain copy every ratio is
// measured against.
#pragma once

#include <chrono>
#include <cstdint>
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
// ReplaceByCopy64K timed by the wall clock: seconds, or -1 on failure.
double ReplaceByCopy64KSeconds(const std::filesystem::path& from, const std::filesystem::path& to);
// The reference every benchmark of an operation states its speed against:
// what `dd bs=64K conv=fsync` does (read in 64 KB blocks into a page-aligned
// buffer, write over `to`, cut to nothing first, fsync), timed by the wall
// clock. Seconds, or -1.
double SyncedCopySeconds(const std::filesystem::path& from, const std::filesystem::path& to);
// Seconds of the fastest of `runs` calls of f.
template <typename F>
double BestSeconds(int runs, F&& f);
double Seconds(std::chrono::steady_clock::duration d);

// Sums of paired runs: each timed run is paired with the plain copy made just
// before it onto the same output name, so both replace an older file of the
// same size and meet the same load on the machine; the ratios are of the sums.
struct Pairs {
  double copy = 0;
  double file = 0;    // file-to-file runs
  double screen = 0;  // screen runs
};

// The process's peak resident memory, resettable: Reset makes what is
// resident now the new peak (Linux's clear_refs).
class PeakMemory {
 public:
  void Reset();
  // Bytes the peak since Reset rose above what was resident at Reset.
  int64_t Added() const;
  // The peak since the last Reset, in bytes.
  static int64_t Peak();

 private:
  int64_t base_ = 0;
};

// Size of the sample capture: TNVX_BENCH_MB megabytes (default 64).
size_t SampleBytes();

}  // namespace tnvx::bench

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
