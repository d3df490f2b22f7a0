// The selector's search as a user runs it: a 16383-line record file read through the file
// layer, three terms in each nest, the hits written to a select file through a safe write,
// the progress numbers drawn; beside a plain line scan of the same bytes (read, upper-case,
// find a word, as grep -c -i -w would) in the same run. Counter x_plain_scan: the search's
// time over the plain scan's (target <= 2).
//
// And on a record file of 1 GB (bench/record_bench_support.h; its size from
// TNVX_BENCH_RECORD_MB) with --whole-files: one term in nest 1, a word one record in a hundred
// holds, every record searched and the hits written and committed, each run paired with
// grep -i -c of that word on the same file just before it. Counter x_grep_i_c = the median
// of the pairs' ratios.
#include <chrono>
#include <string>

#include "console/console.h"
#include "console/virtual_terminal.h"
#include "files/files.h"
#include "files/limits.h"
#include "files/text.h"
#include "record_bench_support.h"
#include "records/index_engine.h"
#include "records/select_engine.h"
#include "ui/progress.h"

namespace {

using tnvx::bench::Seconds;
using Clock = std::chrono::steady_clock;

const std::filesystem::path& File16k() {
  static const auto path =
      tnvx::bench::RecordFile("select16k.PRO", tnvx::kIndexLineLimit, 1LL << 40);
  return path;
}

double g_plain_seconds = 0;

// One search as the selector's screen runs it: the record file read through the file
// layer, the progress numbers drawn, the hits written and committed. The number of
// hits, or -1 when a file could not be opened or committed.
int64_t SelectShown(tnvx::Console& con, const std::filesystem::path& file,
                    const tnvx::RecordIndex& index, const tnvx::SearchTerms& terms,
                    const std::string& select_file) {
  tnvx::LineReader reader;
  tnvx::SafeWriter out;
  if (!reader.Open(file.string()) || !out.Open(select_file)) return -1;
  tnvx::ProgressNumbers progress(con);
  const int record = progress.Add(19, 27, 40);
  const int line = progress.Add(20, 27, 40);
  const int hit = progress.Add(21, 27, 40);
  const tnvx::SelectResult result =
      tnvx::RunSelect(reader, index, terms, out, [&](const tnvx::SelectProgress& p) {
        progress.Set(record, p.record);
        progress.Set(line, p.line);
        progress.Set(hit, p.hits);
        progress.Tick();
      });
  progress.Finish();
  return out.Commit() ? result.hits : -1;
}

void BM_PlainUpperCaseScan(benchmark::State& state) {
  int64_t found = 0;
  const auto begin = Clock::now();
  for (auto _ : state) {
    tnvx::LineReader reader;
    reader.Open(File16k().string());
    std::string_view line;
    std::string upper;
    found = 0;
    while (reader.Next(line)) {
      upper.assign(line);
      for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      found += upper.find("EROSION") != std::string::npos;
    }
    benchmark::DoNotOptimize(found);
  }
  g_plain_seconds = Seconds(Clock::now() - begin) / static_cast<double>(state.iterations());
  state.counters["lines_found"] = static_cast<double>(found);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(File16k())));
}

void BM_SelectThreeTermsPerNest(benchmark::State& state) {
  tnvx::VirtualTerminal terminal;
  tnvx::Console con(terminal);
  tnvx::RecordIndex index;
  {
    tnvx::LineReader reader;
    reader.Open(File16k().string());
    tnvx::BuildRecordIndex(reader, index);
  }
  tnvx::SearchTerms terms;
  const char* const typed[] = {"soil",   "catalog*", "automation", "erosion", "wind",
                               "online", "review",   "histor*",    "tax"};
  for (size_t t = 0; t < 9; ++t) terms.terms[t] = tnvx::ParseTerm(typed[t]);
  const std::string select_file = (tnvx::bench::ScratchDirectory() / "select.txt").string();
  int64_t hits = 0;
  const auto begin = Clock::now();
  for (auto _ : state) {
    hits = SelectShown(con, File16k(), index, terms, select_file);
    if (hits < 0) {
      state.SkipWithError("cannot open or commit the files");
      return;
    }
  }
  const double seconds = Seconds(Clock::now() - begin) / static_cast<double>(state.iterations());
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["records"] = static_cast<double>(index.count);
  if (g_plain_seconds > 0) state.counters["x_plain_scan"] = seconds / g_plain_seconds;
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(File16k())));
}

void BM_SelectOneTerm1GBWholeFiles(benchmark::State& state) {
  const std::filesystem::path& file = tnvx::bench::LargeRecordFile();
  tnvx::VirtualTerminal terminal;
  tnvx::Console con(terminal);
  tnvx::RecordIndex index;
  {
    tnvx::LineReader reader;
    reader.Open(file.string());
    tnvx::BuildRecordIndex(reader, index, {}, tnvx::kNoLimit);
  }
  tnvx::SearchTerms terms;
  terms.terms[0] = tnvx::ParseTerm(tnvx::bench::kRareWord);
  const std::string select_file = (tnvx::bench::ScratchDirectory() / "select.txt").string();
  tnvx::bench::PairedRatios pairs;
  int64_t hits = 0;
  for (auto _ : state) {
    const double reference =
        tnvx::bench::RunProgram({"grep", "-i", "-c", tnvx::bench::kRareWord, file.string()});
    const auto begin = Clock::now();
    hits = SelectShown(con, file, index, terms, select_file);
    const double ours = Seconds(Clock::now() - begin);
    if (hits < 0) {
      state.SkipWithError("cannot open or commit the files");
      return;
    }
    state.SetIterationTime(ours);
    pairs.Add(ours, reference);
  }
  state.counters["x_grep_i_c"] = pairs.Ratio();
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["records"] = static_cast<double>(index.count);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(std::filesystem::file_size(file)));
}

BENCHMARK(BM_PlainUpperCaseScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectThreeTermsPerNest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelectOneTerm1GBWholeFiles)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

}  // namespace
