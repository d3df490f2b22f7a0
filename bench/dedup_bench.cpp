// Duplicate removal as a user runs it, and how right it is.
//
// BM_Accuracy: the labelled record files of the tests' generator (works
// found by one to three searches, written by each in its own way, and near
// misses that are other works), decided by the engine of tnvx dedup and by an
// exact-title rule (a record whose title, as written, equals an earlier
// one's without regard to case is removed, as a reference manager's default
// does); counters precision and recall of each against the labels.
//
// BM_WcL and BM_Dedup: 100,000 records in four files; `wc -l` over them, and
// the built program's `tnvx dedup FILES -o UNIQUE --log LOG` (safe writes,
// synced), each a child process timed by the wall clock, page cache warm,
// started from a process that holds none of the benchmark's memory;
// x_wc is dedup's time over wc's, peak_MB the child's peak resident memory.
// BM_SyncedCopy copies the same files as dd bs=64K conv=fsync does; vs_copy
// is dedup's time over the copy's, the copy's x_wc the least any program that
// writes and syncs as much can reach.
// The program is found beside this benchmark (../apps/tnvx) or at $TNVX_BIN.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_files.h"
#include "files/files.h"
#include "files/text.h"
#include "records/dedup_engine.h"
#include "support/labelled_records.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Program() {
  if (const char* bin = std::getenv("TNVX_BIN")) return bin;
  return (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "apps" / "tnvx").string();
}

const tnvx::FieldTable& Table() {
  static const tnvx::FieldTable table = [] {
    std::string text;
    const fs::path beside = fs::path(Program()).parent_path() / "ris_map.txt";
    if (!tnvx::ReadWholeFile(beside.string(), text)) std::abort();
    tnvx::FieldTable t;
    tnvx::FieldTableError error;
    if (!tnvx::ParseFieldTable(text, t, error)) std::abort();
    return t;
  }();
  return table;
}

// The title of each record as written (its TI field joined), for the
// exact-title rule.
std::vector<std::string> Titles(const std::string& file) {
  std::vector<std::string> titles;
  tnvx::MemoryLineSource in(file);
  std::string_view line;
  bool in_title = false;
  while (in.Next(line)) {
    if (tnvx::HasRecordMark(line)) {
      titles.emplace_back();
      in_title = false;
    } else if (line.starts_with("TI- ")) {
      titles.back() = std::string(line.substr(4));
      in_title = true;
    } else if (in_title && line.starts_with("      ")) {
      titles.back() += " " + std::string(line.substr(6));
    } else {
      in_title = false;
    }
  }
  return titles;
}

void BM_Accuracy(benchmark::State& state) {
  const tnvx::MatchTags tags = tnvx::MatchTagsOf(Table());
  tnvx::testing::Accuracy engine, exact;
  int64_t records = 0;
  for (auto _ : state) {
    engine = exact = {};
    records = 0;
    for (const uint32_t seed : {11u, 12u, 13u}) {
      const tnvx::testing::LabelledRecords set =
          tnvx::testing::MakeLabelledRecords(static_cast<int>(state.range(0)), 4, seed);
      tnvx::DuplicateFinder finder;
      std::vector<std::string> titles;
      for (size_t f = 0; f < set.files.size(); ++f) {
        tnvx::MemoryLineSource in(set.files[f]);
        tnvx::ScanRecordKeys(in, tags, [&](tnvx::RecordKey& key) {
          key.file = static_cast<int32_t>(f);
          finder.Add(key);
        });
        for (std::string& t : Titles(set.files[f])) titles.push_back(std::move(t));
      }
      std::vector<int> by_engine, by_title;
      std::unordered_map<std::string, int> first;
      for (size_t i = 0; i < titles.size(); ++i) {
        const tnvx::Decision& d = finder.decisions()[i];
        by_engine.push_back(d.verdict == tnvx::Verdict::kDuplicate ? d.via : -1);
        const std::string key = tnvx::ToLower(titles[i]);
        const auto [it, fresh] = first.emplace(key, static_cast<int>(i));
        by_title.push_back(fresh || key.empty() ? -1 : it->second);
      }
      const auto add = [](tnvx::testing::Accuracy& to, const tnvx::testing::Accuracy& a) {
        to.removed += a.removed;
        to.right += a.right;
        to.duplicates += a.duplicates;
      };
      add(engine, tnvx::testing::Score(set, by_engine));
      add(exact, tnvx::testing::Score(set, by_title));
      records += static_cast<int64_t>(titles.size());
    }
  }
  state.counters["records"] = static_cast<double>(records);
  state.counters["duplicates"] = static_cast<double>(engine.duplicates);
  state.counters["precision"] = engine.precision();
  state.counters["recall"] = engine.recall();
  state.counters["exact_title_precision"] = exact.precision();
  state.counters["exact_title_recall"] = exact.recall();
}
BENCHMARK(BM_Accuracy)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

// About 100,000 records in four files.
const std::vector<std::string>& Files() {
  static const std::vector<std::string> names = [] {
    const tnvx::testing::LabelledRecords set = tnvx::testing::MakeLabelledRecords(58000, 4, 5);
    std::vector<std::string> out;
    for (size_t f = 0; f < set.files.size(); ++f) {
      const fs::path path =
          tnvx::bench::ScratchDirectory() / ("search" + std::to_string(f) + ".PRO");
      tnvx::bench::WriteFile(path, set.files[f]);
      out.push_back(path.string());
    }
    return out;
  }();
  return names;
}

// Runs the words as a child, its output to /dev/null; its wall-clock seconds
// (-1 when it failed) and peak memory.
double RunAndMeasure(char** argv, long& peak_kb) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execvp(argv[0], argv);
    std::_Exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  peak_kb = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The same from a process of its own, this program started again: a child
// forked from the benchmark would count among its peak the benchmark's pages
// it shared until its exec (the labelled sets' megabytes), and its fork would
// copy their tables.
double Child(const std::vector<std::string>& words, double& peak_mb) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv = {const_cast<char*>("dedup_bench"),
                               const_cast<char*>("--measure-child")};
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    ::dup2(out[1], 1);
    ::execv("/proc/self/exe", argv.data());
    std::_Exit(127);
  }
  ::close(out[1]);
  std::string said;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  double seconds = -1;
  long peak_kb = 0;
  if (std::sscanf(said.c_str(), "%lf %ld", &seconds, &peak_kb) != 2) return -1;
  peak_mb = static_cast<double>(peak_kb) / 1024.0;
  return seconds;
}

double g_wc_seconds = 0;

void BM_WcL(benchmark::State& state) {
  std::vector<std::string> words = {"wc", "-l"};
  words.insert(words.end(), Files().begin(), Files().end());
  double total = 0, peak = 0;
  for (auto _ : state) {
    const double s = Child(words, peak);
    if (s < 0) state.SkipWithError("wc -l failed");
    state.SetIterationTime(s);
    total += s;
  }
  g_wc_seconds = total / static_cast<double>(state.iterations());
  int64_t bytes = 0;
  for (const std::string& f : Files()) bytes += static_cast<int64_t>(fs::file_size(f));
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_WcL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

double g_copy_seconds = 0;

// The same bytes copied as dd bs=64K conv=fsync copies them, each input to a
// file of its own: what reading the inputs and writing and syncing as much
// costs at the least.
void BM_SyncedCopy(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    double s = 0;
    for (size_t f = 0; f < Files().size(); ++f) {
      const double one = tnvx::bench::SyncedCopySeconds(
          Files()[f], tnvx::bench::ScratchDirectory() / ("copy" + std::to_string(f)));
      if (one < 0) state.SkipWithError("copy failed");
      s += one;
    }
    state.SetIterationTime(s);
    total += s;
  }
  g_copy_seconds = total / static_cast<double>(state.iterations());
  if (g_wc_seconds > 0) state.counters["x_wc"] = g_copy_seconds / g_wc_seconds;
}
BENCHMARK(BM_SyncedCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Dedup(benchmark::State& state) {
  const fs::path out = tnvx::bench::ScratchDirectory() / "unique.PRO";
  const fs::path log = tnvx::bench::ScratchDirectory() / "dups.txt";
  std::vector<std::string> words = {Program(), "dedup"};
  words.insert(words.end(), Files().begin(), Files().end());
  words.insert(words.end(), {"-o", out.string(), "--log", log.string()});
  double total = 0, peak = 0;
  for (auto _ : state) {
    const double s = Child(words, peak);
    if (s < 0) state.SkipWithError("tnvx dedup failed (is it built?)");
    state.SetIterationTime(s);
    total += s;
  }
  const double mean = total / static_cast<double>(state.iterations());
  if (g_wc_seconds > 0) state.counters["x_wc"] = mean / g_wc_seconds;
  if (g_copy_seconds > 0) state.counters["vs_copy"] = mean / g_copy_seconds;
  state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_Dedup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// "dedup_bench --measure-child PROGRAM ARGS..." runs the program and writes
// its seconds and peak kilobytes; anything else runs the benchmarks.
int main(int argc, char** argv) {
  if (argc > 2 && std::string_view(argv[1]) == "--measure-child") {
    long peak_kb = 0;
    const double seconds = RunAndMeasure(argv + 2, peak_kb);
    std::printf("%.9f %ld\n", seconds, peak_kb);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
