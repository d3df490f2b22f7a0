// The file layer on a capture as users make them: LineReader reading it and
// SafeWriter writing it line by line, each beside the plain 64 KB read/write
// copy of the same bytes measured in the same run. The copy does what a
// safe write does in the file system (a new file beside the output, synced,
// renamed over the older output); every run that writes is paired with a
// copy made just before it onto the same name. Every benchmark reports its
// speed against the copy ("copy_ratio": 1 is as fast as the copy, 0.5 half
// as fast) and the peak memory it added ("peak_MB"), which must not grow with
// the file: it runs at 20 and 200 MB.
//
//   build/bench/file_layer_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "bench_files.h"
#include "capture_sample.h"
#include "files/files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tnvx::bench::PeakMemory;

constexpr size_t kMiB = 1024 * 1024;
constexpr size_t kCompareBlock = 64 * 1024;

struct Capture {
  std::string path;
  std::string bytes;     // what the file holds
  std::string expected;  // the same lines, each ended by CR LF
  int64_t lines = 0;
};

// The capture of about `mib` MB, written once and kept for the whole run.
const Capture& CaptureOf(size_t mib) {
  static std::map<size_t, Capture> captures;
  Capture& c = captures[mib];
  if (!c.path.empty()) return c;
  c.path = (tnvx::bench::ScratchDirectory() / ("capture" + std::to_string(mib) + ".txt")).string();
  c.bytes = tnvx::bench::MakeCaptureSample(mib * kMiB).capture;
  tnvx::MemoryLineSource source(c.bytes);
  std::string_view line;
  while (source.Next(line)) {
    c.expected.append(line).append("\r\n");
    ++c.lines;
  }
  tnvx::bench::WriteFile(c.path, c.bytes);
  return c;
}

// Seconds per run of the plain copy, per file size, for the ratios.
std::map<size_t, double>& CopySeconds() {
  static std::map<size_t, double> seconds;
  return seconds;
}

// Runs `run` once per iteration, timed by the wall clock, and `check` once
// after the first run; the peak memory counts from the start. With
// `paired_output`, each run is paired with the plain copy made just before it
// onto that name (untimed), so both replace an older file of the same size
// and meet the same load; `copy_seconds` gets the copies' time per run.
// Seconds per run, or -1 after a failure (reported to the state).
double TimeRuns(benchmark::State& state, PeakMemory& peak, const std::function<bool()>& run,
                const std::function<bool()>& check = {}, const std::string& paired_output = {},
                double* copy_seconds = nullptr) {
  peak.Reset();
  double seconds = 0, copies = 0;
  bool checked = !check;
  for (auto _ : state) {
    if (!paired_output.empty()) {
      state.PauseTiming();
      const auto copy_start = Clock::now();
      if (!tnvx::bench::ReplaceByCopy64K(CaptureOf(static_cast<size_t>(state.range(0))).path,
                                         paired_output)) {
        state.SkipWithError("copy failed");
        return -1;
      }
      copies += std::chrono::duration<double>(Clock::now() - copy_start).count();
      state.ResumeTiming();
    }
    const auto start = Clock::now();
    if (!run()) {
      state.SkipWithError("run failed");
      return -1;
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (!checked && !check()) {
      state.SkipWithError("wrong result");
      return -1;
    }
    checked = true;
  }
  const auto n = static_cast<double>(state.iterations());
  if (copy_seconds != nullptr) *copy_seconds = copies / n;
  return seconds / n;
}

// Throughput, the capture's shape, the peak memory added and the ratio to the
// plain copy of the same bytes: the paired copies when there were, else the
// copy measured on its own (BM_PlainCopy).
void Report(benchmark::State& state, size_t mib, double per_run, const PeakMemory& peak,
            double paired_copy = 0) {
  const Capture& c = CaptureOf(mib);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes.size()));
  state.counters["lines"] = static_cast<double>(c.lines);
  state.counters["bytes_per_line"] =
      static_cast<double>(c.bytes.size()) / static_cast<double>(c.lines);
  state.counters["peak_MB"] = static_cast<double>(peak.Added()) / kMiB;
  const auto copy = CopySeconds().find(mib);
  if (paired_copy > 0) {
    state.counters["copy_ratio"] = paired_copy / per_run;
  } else if (copy != CopySeconds().end()) {
    state.counters["copy_ratio"] = copy->second / per_run;
  }
}

// Whether the file holds exactly `expected`, read back a block at a time.
bool Holds(const std::string& path, const std::string& expected) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string block(kCompareBlock, '\0');
  size_t at = 0;
  ssize_t n;
  bool same = fd >= 0;
  while (same && (n = ::read(fd, block.data(), block.size())) > 0) {
    same = expected.compare(at, static_cast<size_t>(n), block.data(), static_cast<size_t>(n)) == 0;
    at += static_cast<size_t>(n);
  }
  if (fd >= 0) ::close(fd);
  return same && at == expected.size();
}

// The reference: the plain copy, replacing the copy of the run before as
// the safe write replaces an older file.
void BM_PlainCopy(benchmark::State& state) {
  const size_t mib = static_cast<size_t>(state.range(0));
  const Capture& c = CaptureOf(mib);
  const fs::path out_path = tnvx::bench::ScratchDirectory() / "plain.out";
  PeakMemory peak;
  const double per_run =
      TimeRuns(state, peak, [&] { return tnvx::bench::ReplaceByCopy64K(c.path, out_path); });
  if (per_run < 0) return;
  CopySeconds()[mib] = per_run;
  Report(state, mib, per_run, peak);
  fs::remove(out_path);
}

// Every line of the capture through LineReader, each line looked at by the
// caller (as an engine does).
void BM_LineReaderScan(benchmark::State& state) {
  const size_t mib = static_cast<size_t>(state.range(0));
  const Capture& c = CaptureOf(mib);
  int64_t lines = 0;
  PeakMemory peak;
  const double per_run = TimeRuns(
      state, peak,
      [&] {
        tnvx::LineReader reader;
        if (!reader.Open(c.path)) return false;
        std::string_view line;
        uint64_t sum = 0;
        lines = 0;
        while (reader.Next(line)) {
          ++lines;
          sum += line.size() + (line.empty() ? 0 : static_cast<unsigned char>(line.back()));
        }
        benchmark::DoNotOptimize(sum);
        return reader.Error() == 0;
      },
      [&] { return lines == c.lines; });
  if (per_run >= 0) Report(state, mib, per_run, peak);
}

// How lines reach SafeWriter in the benchmarks that write.
enum class LinePath {
  kMemoryLineByLine,  // from memory, two writes a line
  kFileLineByLine,    // LineReader's Next, two writes a line
  kFileScanned,       // a LineScanner over LineReader's blocks, a BufferedSink over the writer
};

// Every line and its CR LF through SafeWriter, committed (with its one
// fsync), by `path`.
bool WriteLinesOnce(const Capture& c, const std::string& out_path, LinePath path) {
  tnvx::MemoryLineSource memory(c.bytes);
  tnvx::LineReader reader;
  tnvx::LineSource& source =
      path == LinePath::kMemoryLineByLine ? static_cast<tnvx::LineSource&>(memory) : reader;
  tnvx::SafeWriter writer;
  if ((path != LinePath::kMemoryLineByLine && !reader.Open(c.path)) || !writer.Open(out_path))
    return false;
  std::string_view line;
  if (path == LinePath::kFileScanned) {
    tnvx::LineScanner lines(source);
    tnvx::BufferedSink out(writer);
    while (lines.Next(line) && out.Line(line)) {
    }
    return lines.Error() == 0 && out.Flush() && writer.Commit();
  }
  bool ok = true;
  while (ok && source.Next(line)) ok = writer.Write(line) && writer.Write("\r\n");
  return ok && source.Error() == 0 && writer.Commit();
}

void WriteLines(benchmark::State& state, LinePath path) {
  const size_t mib = static_cast<size_t>(state.range(0));
  const Capture& c = CaptureOf(mib);
  const std::string out_path = (tnvx::bench::ScratchDirectory() / "lines.out").string();
  PeakMemory peak;
  double copy = 0;
  const double per_run = TimeRuns(
      state, peak, [&] { return WriteLinesOnce(c, out_path, path); },
      [&] { return Holds(out_path, c.expected); }, out_path, &copy);
  if (per_run >= 0) Report(state, mib, per_run, peak, copy);
  fs::remove(out_path);
}

void BM_SafeWriterWrite(benchmark::State& state) {
  WriteLines(state, LinePath::kMemoryLineByLine);
}

// File to file, line by line, one call per line each way.
void BM_LineCopyFileToFile(benchmark::State& state) {
  WriteLines(state, LinePath::kFileLineByLine);
}

// File to file as the record rewriters read and write.
void BM_ScannedLinesFileToFile(benchmark::State& state) {
  WriteLines(state, LinePath::kFileScanned);
}

// A capture holding one line of 256 MB between ordinary lines: the line is
// scanned once and held once (peak_MB about its size, not twice).
void BM_LineReaderLongLine(benchmark::State& state) {
  constexpr size_t kLong = 256 * kMiB;
  constexpr size_t kBytes = kLong + 17;  // with "before" and "after" and their ends
  static const std::string path = [] {
    const std::string p = (tnvx::bench::ScratchDirectory() / "long-line.txt").string();
    std::ofstream out(p, std::ios::binary);
    out << "before\r\n" << std::string(kLong, 'x') << "\r\nafter\r\n";
    return p;
  }();
  size_t longest = 0;
  PeakMemory peak;
  const double per_run = TimeRuns(
      state, peak,
      [&] {
        tnvx::LineReader reader;
        std::string_view line;
        if (!reader.Open(path)) return false;
        longest = 0;
        while (reader.Next(line)) longest = std::max(longest, line.size());
        return reader.Error() == 0;
      },
      [&] { return longest == kLong; });
  if (per_run < 0) return;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
  state.counters["peak_MB"] = static_cast<double>(peak.Added()) / kMiB;
  // Against the plain copy of the 200 MB capture, per byte.
  const auto copy = CopySeconds().find(200);
  if (copy != CopySeconds().end()) {
    const double copy_per_byte = copy->second / static_cast<double>(CaptureOf(200).bytes.size());
    state.counters["copy_ratio"] = copy_per_byte / (per_run / kBytes);
  }
}

// The plain copy runs first at each size, so the others can be set against it.
BENCHMARK(BM_PlainCopy)->Arg(20)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineReaderScan)->Arg(20)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineReaderLongLine)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SafeWriterWrite)->Arg(20)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineCopyFileToFile)->Arg(20)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannedLinesFileToFile)
    ->Arg(20)
    ->Arg(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
