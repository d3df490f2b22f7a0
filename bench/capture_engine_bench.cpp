// Throughput of the capture filter on a generated capture of about 20 MB.
#include <benchmark/benchmark.h>

#include <fstream>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include "filters/capture_engine.h"

namespace {

// A session-like mix: prompts, messages, tagged records of every type, empty lines, noise.
const std::string& Capture() {
  static const std::string capture = [] {
    constexpr size_t kTarget = 20u * 1024 * 1024;
    const char* const types = "LMSFK";
    std::string text = "Welcome to the service\r\n\r\n";
    for (int n = 1; text.size() < kTarget; ++n) {
      if (n % 10 == 1) {
        text += "? t " + std::to_string(n) + "/L/1-10\r\n";
        text += ">>> Display started\r\n";
      }
      text += " " + std::to_string(n % 90) + "/" + types[n % 5] + "/" + std::to_string(n) + "\r\n";
      text += "TI- A study of library automation in small regional collections, part " +
              std::to_string(n) + "\r\n";
      text += "AU- Doe, Jane; Roe, Richard; Kowalski, Anna\r\n";
      text += "SO- Journal of Imaginary Information Science, vol. 12, no. 3, pp. 45-67\r\n";
      text += "\r\n";
      text +=
          "AB- Surveys caf\xe9 catalogues\tand reading rooms; describes the circulation, "
          "acquisition and cataloguing modules and the staff training that followed.\r\n";
      text += "DE- library automation; online catalogues; regional libraries\r\n\r\n\r\n";
    }
    return text;
  }();
  return capture;
}

// Reads straight from the prepared bytes, so each iteration pays for the filter only.
class ViewBuffer : public std::streambuf {
 public:
  explicit ViewBuffer(const std::string& bytes) {
    char* begin = const_cast<char*>(bytes.data());
    setg(begin, begin, begin + bytes.size());
  }
};

// Counts what the filter writes and keeps nothing.
class CountingSink : public std::streambuf {
 public:
  std::streamsize written = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override {
    written += count;
    return count;
  }
  int_type overflow(int_type ch) override {
    ++written;
    return ch;
  }
};

void BM_CaptureFilterAllTypes(benchmark::State& state) {
  const std::string& capture = Capture();
  for (auto _ : state) {
    ViewBuffer in_buffer(capture);
    std::istream in(&in_buffer);
    CountingSink sink;
    std::ostream out(&sink);
    const tnvx::CaptureCounters counters = tnvx::RunCaptureFilter(
        in, {}, {&out}, tnvx::Numbering::Shared,
        [](const tnvx::CaptureCounters& c) { benchmark::DoNotOptimize(c.line_number); });
    benchmark::DoNotOptimize(counters.records_saved);
    benchmark::DoNotOptimize(sink.written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * capture.size()));
}
BENCHMARK(BM_CaptureFilterAllTypes)->Unit(benchmark::kMillisecond);

void BM_CaptureFilterSeparateFilesToDisk(benchmark::State& state) {
  const std::string& capture = Capture();
  const tnvx::CaptureChoice choice{false, {{"L", 1}, {"S", 2}, {"K", 3}}};
  for (auto _ : state) {
    ViewBuffer in_buffer(capture);
    std::istream in(&in_buffer);
    std::ofstream long_file("/dev/null", std::ios::binary);
    std::ofstream short_file("/dev/null", std::ios::binary);
    std::ofstream key_file("/dev/null", std::ios::binary);
    const tnvx::CaptureCounters counters = tnvx::RunCaptureFilter(
        in, choice, {&long_file, &short_file, &key_file}, tnvx::Numbering::PerOutput, {});
    benchmark::DoNotOptimize(counters.records_saved);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * capture.size()));
}
BENCHMARK(BM_CaptureFilterSeparateFilesToDisk)->Unit(benchmark::kMillisecond);

}  // namespace
