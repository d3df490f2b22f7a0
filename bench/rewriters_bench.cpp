// Renumbering, page breaks and reformatting as a user runs them: a record
// file read through LineReader, rewritten by the engine with the progress
// callback on, written through SafeWriter and committed over the output of
// the run before. Each run is paired with a synced copy of the same file made
// just before it (what dd bs=64K conv=fsync does: read and write in 64 KB
// blocks over a file of its own, fsync), at 20 MB and at 200 MB, with the
// peak memory of each run.
//
// The *Screen benchmarks run the same through the operation's screen on a
// virtual terminal, typed names and progress numbers included; each screen
// run is paired with a synced copy and a file-to-file run as well.
//
// Counters: vs_copy = rewriter time / synced copy time (1 as fast as the
// copy, 1.5 half as fast again);
// screen_vs_file = screen run time / file-to-file time (target at most 1.05);
// peak_rss_MB = the process's peak resident memory during the run (flat in
// the file size). Repeat for medians:
//   build/bench/rewriters_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench_files.h"
#include "console/console.h"
#include "console/virtual_terminal.h"
#include "files/files.h"
#include "records/page_break_engine.h"
#include "records/reformat_engine.h"
#include "records/renumber_engine.h"
#include "records/rewriter_screens.h"
#include "shell/app.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tnvx::bench::Pairs;
using tnvx::bench::PeakMemory;
using tnvx::bench::Seconds;
using tnvx::bench::SyncedCopySeconds;

const fs::path& ScratchPath() {
  return tnvx::bench::ScratchDirectory();
}

// Where the synced copy each run is paired with writes.
fs::path SyncedCopyName() {
  return ScratchPath() / "synced.copy";
}

// ---- a realistic record file ------------------------------------------------
// Records as the filters write them, some with hand-edited bytes (TAB, bit 7),
// wrapped tagged fields with indented continuation lines, sentence ends with
// two blanks, descriptor marks and near-miss header lines. Input header
// numbers are out of order, as after a selection. Each template carries the
// bytes every rewriter must make of it (checked by hand), so a run's output is
// compared with the expected bytes as a stream.

struct Template {
  std::vector<std::string> lines;        // after the header line
  std::vector<std::string> cleaned;      // the same lines cleaned
  std::vector<std::string> reformatted;  // what follows the header line in .FMT
};

const std::vector<Template>& Templates() {
  static const std::vector<Template> all = {
      {{"", "TI- Automating the small public library: a planning guide for the",
        "    county branch network", "AU- Marlow, Edith; Quent, Harold",
        "SO- Regional Library Review, vol. 14, no. 2 (1988), pp. 33-51", "LA- English",
        "AB- Describes the steps a small public library took to move its card",
        "    catalogue, circulation and acquisitions onto one shared system.  The",
        "    staff kept the old catalogue for a year.",
        "DE- library automation|public libraries|planning^_county branches|", ""},
       {},
       {"",
        "TI- Automating the small public library: a planning guide for the county branch network",
        "AU- Marlow, Edith; Quent, Harold",
        "SO- Regional Library Review, vol. 14, no. 2 (1988), pp. 33-51", "LA- English",
        "AB- Describes the steps a small public library took to move its card catalogue, "
        "circulation and acquisitions onto one shared system. The staff kept the old catalogue "
        "for a year.",
        "DE- library automation / public libraries / planning, ; county branches ", ""}},
      {{"", "TI- Cafe culture at the branch counter: automated loans in rural France",
        "AU- Ferrand, Ren\xe9"
        "e",
        "SO- Bulletin of Rural Libraries, vol. 3, no. 1 (1990), pp. 5-12",
        "AB- A branch library replaced its ticket loans with a barcode\tsystem.",
        "NT- See also: record - 12 of the earlier search.", "", ""},
       {"", "TI- Cafe culture at the branch counter: automated loans in rural France",
        "AU- Ferrand, Renie", "SO- Bulletin of Rural Libraries, vol. 3, no. 1 (1990), pp. 5-12",
        "AB- A branch library replaced its ticket loans with a barcode system.",
        "NT- See also: record - 12 of the earlier search.", "", ""},
       {"", "TI- Cafe culture at the branch counter: automated loans in rural France",
        "AU- Ferrand, Ren\xe9"
        "e",
        "SO- Bulletin of Rural Libraries, vol. 3, no. 1 (1990), pp. 5-12",
        "AB- A branch library replaced its ticket loans with a barcode\tsystem.",
        "NT- See also: record - 12 of the earlier search.", "", ""}},
      {{"", "TI- Choosing an integrated library system", "AU- Oduya, Grace",
        "SO- Library Systems Quarterly, vol. 8 (1989), pp. 101-118", ""},
       {},
       {"", "TI- Choosing an integrated library system", "AU- Oduya, Grace",
        "SO- Library Systems Quarterly, vol. 8 (1989), pp. 101-118", ""}},
      {{"", "TI- Library automation and the reference desk", "AU- Hale, Winifred",
        "SO- Reference Services Today, vol. 5, no. 4 (1992), pp. 210-229", "DT- Journal article",
        "AB- Reports a two-year study of how an online catalogue changed the",
        "      questions asked at the reference desk of a mid-sized library.  The",
        "      number of directional questions fell by a third, while questions",
        "      about subjects rose.  Staff needed training in searching by",
        "      keyword and in explaining the catalogue to readers.",
        "DE- reference services||online catalogues|user studies|", "ID- OPAC^staff training", ""},
       {},
       {"", "TI- Library automation and the reference desk", "AU- Hale, Winifred",
        "SO- Reference Services Today, vol. 5, no. 4 (1992), pp. 210-229", "DT- Journal article",
        "AB- Reports a two-year study of how an online catalogue changed the questions asked at "
        "the reference desk of a mid-sized library. The number of directional questions fell by "
        "a third, while questions about subjects rose. Staff needed training in searching by "
        "keyword and in explaining the catalogue to readers.",
        std::string("DE- reference services\0online catalogues / user studies ", 56),
        "ID- OPAC, staff training", ""}},
  };
  return all;
}

const Template& TemplateFor(int64_t k) {
  const std::vector<Template>& all = Templates();
  return all[static_cast<size_t>(k) % all.size()];
}
const std::vector<std::string>& Cleaned(const Template& t) {
  return t.cleaned.empty() ? t.lines : t.cleaned;
}

std::string InputHeader(int64_t k) {
  return "Record - " + std::to_string((k * 7) % 5000 + 1) + " ";
}

void AppendLines(std::string& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
}

enum class Kind { kInput, kRenumbered, kPaged, kReformatted };
constexpr int kPerPage = 2;

// Record k (1-based) of the input or of an expected output.
void AppendRecord(std::string& out, Kind kind, int64_t k) {
  const Template& t = TemplateFor(k);
  switch (kind) {
    case Kind::kInput:
      AppendLines(out, {InputHeader(k)});
      AppendLines(out, t.lines);
      break;
    case Kind::kRenumbered:
      AppendLines(out, {"Record - " + std::to_string(k)});
      AppendLines(out, Cleaned(t));
      break;
    case Kind::kPaged:
      if (k > 1 && (k - 1) % kPerPage == 0) out += "\f\r\n";
      AppendLines(out, {InputHeader(k)});
      AppendLines(out, Cleaned(t));
      break;
    case Kind::kReformatted:
      AppendLines(out, {InputHeader(k)});
      AppendLines(out, t.reformatted);
      break;
  }
}

struct RecordFile {
  std::string path;
  int64_t records = 0;
  int64_t bytes = 0;
};

const RecordFile& InputFile(int megabytes) {
  static std::map<int, RecordFile> files;
  RecordFile& file = files[megabytes];
  if (!file.path.empty()) return file;
  file.path = (ScratchPath() / ("records" + std::to_string(megabytes) + ".pro")).string();
  std::ofstream out(file.path, std::ios::binary);
  std::string chunk = "\r\n\r\n";
  const int64_t target = int64_t{megabytes} * 1000 * 1000;
  while (file.bytes + static_cast<int64_t>(chunk.size()) < target) {
    AppendRecord(chunk, Kind::kInput, ++file.records);
    if (chunk.size() > (1 << 20)) {
      out << chunk;
      file.bytes += static_cast<int64_t>(chunk.size());
      chunk.clear();
    }
  }
  out << chunk;
  file.bytes += static_cast<int64_t>(chunk.size());
  return file;
}

// Compares a written file with the expected bytes, record by record, without
// holding either whole.
bool OutputMatches(const std::string& path, Kind kind, int64_t records) {
  std::ifstream in(path, std::ios::binary);
  std::string expected = "\r\n\r\n";
  std::string actual;
  for (int64_t k = 0; k <= records; ++k) {
    if (k > 0) AppendRecord(expected, kind, k);
    if (expected.size() < (1 << 16) && k < records) continue;
    actual.resize(expected.size());
    in.read(actual.data(), static_cast<std::streamsize>(actual.size()));
    if (in.gcount() != static_cast<std::streamsize>(actual.size()) || actual != expected) {
      return false;
    }
    expected.clear();
  }
  return in.peek() == std::char_traits<char>::eof();
}

// ---- measuring ----------------------------------------------------------------

// What the screens do with every progress call: keep the numbers, and look at
// them only every few thousand lines.
struct ProgressProbe {
  tnvx::RewriteCounters last;
  int64_t draws = 0;
  tnvx::RewriteProgress callback() {
    return [this](const tnvx::RewriteCounters& c) {
      last = c;
      if ((c.line_number & 4095) == 0) ++draws;
    };
  }
};

using Engine = std::function<tnvx::RewriteResult(tnvx::LineSource&, tnvx::ByteSink&,
                                                 const tnvx::RewriteProgress&)>;

// One rewriter run as the program makes it: LineReader, the engine with the
// progress callback, SafeWriter committed over `output`. Seconds, or -1.
double FileToFileSeconds(const Engine& engine, const RecordFile& input, const std::string& output,
                         tnvx::RewriteResult& result) {
  const auto start = Clock::now();
  tnvx::LineReader in;
  tnvx::SafeWriter out;
  if (!in.Open(input.path) || !out.Open(output)) return -1;
  ProgressProbe probe;
  result = engine(in, out, probe.callback());
  in.Close();
  if (!result.ok() || !out.Commit()) return -1;
  benchmark::DoNotOptimize(probe.draws);
  return Seconds(Clock::now() - start);
}

void RunRewriter(benchmark::State& state, Kind kind, const Engine& engine) {
  const RecordFile& input = InputFile(static_cast<int>(state.range(0)));
  const std::string output = input.path + ".out";
  PeakMemory peak;
  peak.Reset();
  const int64_t peak_before = PeakMemory::Peak();
  Pairs sums;
  bool checked = false;
  // Every run replaces an older output.
  tnvx::bench::ReplaceByCopy64K(input.path, output);
  for (auto _ : state) {
    state.PauseTiming();
    const double copy = SyncedCopySeconds(input.path, SyncedCopyName());
    state.ResumeTiming();
    tnvx::RewriteResult result;
    const double run = FileToFileSeconds(engine, input, output, result);
    if (copy < 0 || run < 0) {
      state.SkipWithError("run failed");
      return;
    }
    sums.copy += copy;
    sums.file += run;
    if (!checked) {
      state.PauseTiming();
      checked = true;
      if (result.counters.record_count != input.records ||
          !OutputMatches(output, kind, input.records)) {
        state.SkipWithError("output differs from the expected bytes");
        return;
      }
      state.ResumeTiming();
    }
  }
  std::remove(output.c_str());
  const auto n = static_cast<double>(state.iterations());
  state.counters["vs_copy"] = sums.file / sums.copy;
  state.counters["copy_ms"] = sums.copy / n * 1000;
  state.counters["peak_rss_MB"] =
      static_cast<double>(std::max(PeakMemory::Peak(), peak_before)) / (1024.0 * 1024.0);
  state.SetBytesProcessed(state.iterations() * input.bytes);
}

// The reference alone: the plain copy replacing its older output, as every
// paired copy here does.
void BM_PlainCopy(benchmark::State& state) {
  const RecordFile& input = InputFile(static_cast<int>(state.range(0)));
  const std::string output = input.path + ".out";
  for (auto _ : state) {
    if (!tnvx::bench::ReplaceByCopy64K(input.path, output)) {
      state.SkipWithError("copy failed");
      return;
    }
  }
  std::remove(output.c_str());
  state.SetBytesProcessed(state.iterations() * input.bytes);
}

// The same copy onto a name that holds no older file (it is removed before
// each run, untimed): what freeing the older output costs every other run.
void BM_PlainCopyToNewName(benchmark::State& state) {
  const RecordFile& input = InputFile(static_cast<int>(state.range(0)));
  const std::string output = input.path + ".out";
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(output.c_str());
    ::sync();
    state.ResumeTiming();
    if (!tnvx::bench::ReplaceByCopy64K(input.path, output)) {
      state.SkipWithError("copy failed");
      return;
    }
  }
  std::remove(output.c_str());
  state.SetBytesProcessed(state.iterations() * input.bytes);
}

// The floor the file layer sets: every line read by a LineScanner over
// LineReader and written back with CR LF through a BufferedSink over
// SafeWriter, as the rewriters do, no rule applied.
void BM_FileLayerOnly(benchmark::State& state) {
  const RecordFile& input = InputFile(static_cast<int>(state.range(0)));
  const std::string output = input.path + ".out";
  Pairs sums;
  tnvx::bench::ReplaceByCopy64K(input.path, output);
  for (auto _ : state) {
    state.PauseTiming();
    const double copy = SyncedCopySeconds(input.path, SyncedCopyName());
    state.ResumeTiming();
    const auto start = Clock::now();
    tnvx::LineReader in;
    tnvx::SafeWriter sink;
    if (copy < 0 || !in.Open(input.path) || !sink.Open(output)) {
      state.SkipWithError("cannot open the files");
      return;
    }
    tnvx::LineScanner lines(in);
    tnvx::BufferedSink out(sink);
    std::string_view line;
    while (lines.Next(line)) out.Line(line);
    if (!out.Flush() || !sink.Commit()) {
      state.SkipWithError("commit failed");
      return;
    }
    sums.copy += copy;
    sums.file += Seconds(Clock::now() - start);
  }
  std::remove(output.c_str());
  state.counters["vs_copy"] = sums.file / sums.copy;
  state.SetBytesProcessed(state.iterations() * input.bytes);
}

void BM_Renumber(benchmark::State& state) {
  RunRewriter(state, Kind::kRenumbered, tnvx::RenumberRecords);
}

tnvx::RewriteResult PageBreaksEngine(tnvx::LineSource& in, tnvx::ByteSink& out,
                                     const tnvx::RewriteProgress& progress) {
  return tnvx::InsertPageBreaks(in, out, kPerPage, progress);
}

void BM_PageBreaks(benchmark::State& state) {
  RunRewriter(state, Kind::kPaged, PageBreaksEngine);
}

void BM_Reformat(benchmark::State& state) {
  RunRewriter(state, Kind::kReformatted, tnvx::ReformatRecords);
}

// The same run from the operation's screen: the keys a user types, the
// progress numbers drawn on a virtual terminal, the report. Each screen run
// is paired with a plain copy and a file-to-file run onto the same name.
void RunScreen(benchmark::State& state, Kind kind, const Engine& engine,
               const std::string& keys_before_name, const std::string& keys_after_name,
               void (*screen)(tnvx::App&)) {
  const RecordFile& input = InputFile(static_cast<int>(state.range(0)));
  // Typed names are relative: the field holds 33 characters.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(ScratchPath());
  const std::string name = fs::path(input.path).filename().string();
  const std::string output = kind == Kind::kRenumbered ? "numbered.out"
                             : kind == Kind::kPaged    ? fs::path(name).stem().string() + ".BRK"
                                                       : fs::path(name).stem().string() + ".FMT";
  Pairs sums;
  bool checked = false;
  for (auto _ : state) {
    state.PauseTiming();
    tnvx::RewriteResult result;
    const double copy = SyncedCopySeconds(input.path, SyncedCopyName());
    const double file = FileToFileSeconds(engine, input, output, result);
    tnvx::VirtualTerminal term;
    tnvx::Console con(term);
    tnvx::App app(con);
    tnvx::BuildColourSet(app, false);
    term.Keys(keys_before_name + name + "{Enter}" + keys_after_name);
    state.ResumeTiming();
    const auto start = Clock::now();
    try {
      screen(app);
    } catch (const tnvx::ScriptExhausted&) {
      // The run is over; the screen waits at its prompt again.
    }
    const double run = Seconds(Clock::now() - start);
    if (copy < 0 || file < 0 || !fs::exists(output)) {
      state.SkipWithError("run failed");
      break;
    }
    if (!checked) {
      state.PauseTiming();
      checked = true;
      if (!OutputMatches(output, kind, input.records)) {
        state.SkipWithError("output differs from the expected bytes");
        break;
      }
      state.ResumeTiming();
    }
    sums.copy += copy;
    sums.file += file;
    sums.screen += run;
  }
  std::remove(output.c_str());
  fs::current_path(old_cwd);
  state.counters["vs_copy"] = sums.screen / sums.copy;
  state.counters["screen_vs_file"] = sums.screen / sums.file;
  state.SetBytesProcessed(state.iterations() * input.bytes);
}

void BM_RenumberScreen(benchmark::State& state) {
  RunScreen(state, Kind::kRenumbered, tnvx::RenumberRecords, "", "numbered.out{Enter}",
            tnvx::RenumberRecordFiles);
}

void BM_PageBreaksScreen(benchmark::State& state) {
  // The file field starts as ".PRO": it is emptied before the name is typed.
  RunScreen(state, Kind::kPaged, PageBreaksEngine, "{Del}{Del}{Del}{Del}",
            std::to_string(kPerPage) + "{Enter}", tnvx::InsertPageBreaksScreen);
}

void BM_ReformatScreen(benchmark::State& state) {
  RunScreen(state, Kind::kReformatted, tnvx::ReformatRecords, "{Del}{Del}{Del}{Del}", "",
            tnvx::ReformatTaggedRecords);
}

// At 200 MB each benchmark runs for a few seconds: several pairs, so a
// moment of load on the machine weighs less.
void Sizes(benchmark::internal::Benchmark* b) {
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}
void Large(benchmark::internal::Benchmark* b) {
  Sizes(b);
  b->Arg(200)->MinTime(2.0);
}
void BothSizes(benchmark::internal::Benchmark* b) {
  Sizes(b);
  b->Arg(20)->Arg(200)->MinTime(2.0);
}

BENCHMARK(BM_PlainCopy)->Apply(BothSizes);
BENCHMARK(BM_PlainCopyToNewName)->Apply(Large);
BENCHMARK(BM_FileLayerOnly)->Apply(Large);
BENCHMARK(BM_Renumber)->Apply(BothSizes);
BENCHMARK(BM_PageBreaks)->Apply(BothSizes);
BENCHMARK(BM_Reformat)->Apply(BothSizes);
BENCHMARK(BM_RenumberScreen)->Apply(Large);
BENCHMARK(BM_PageBreaksScreen)->Apply(Large);
BENCHMARK(BM_ReformatScreen)->Apply(Large);

}  // namespace
