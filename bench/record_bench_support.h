// Shared by the record-tool benchmarks: record files as the filters write them, and the
// plain work each benchmark is compared with.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_files.h"

namespace tnvx::bench {

namespace fs = std::filesystem;

// A record file as the filters write it, of `max_lines` lines or `max_bytes` bytes, whichever
// comes first: records of 8 to 14 lines of bibliographic text, CR LF line ends.
inline fs::path RecordFile(const std::string& name, int64_t max_lines, int64_t max_bytes) {
  const fs::path path = ScratchDirectory() / name;
  std::ofstream out(path, std::ios::binary);
  const char* const subjects[] = {"library automation", "online catalogues", "soil erosion",
                                  "wind damage",        "tax reform",        "regional history",
                                  "reading rooms",      "staff training"};
  int64_t lines = 0;
  int64_t bytes = 0;
  auto put = [&](const std::string& line) {
    out << line << "\r\n";
    ++lines;
    bytes += static_cast<int64_t>(line.size()) + 2;
  };
  put("");
  for (int n = 1; lines < max_lines - 16 && bytes < max_bytes; ++n) {
    put("Record - " + std::to_string(n) + " ");
    put("");
    put("TI- A study of " + std::string(subjects[n % 8]) + " in small regional collections, part " +
        std::to_string(n));
    put("AU- Doe, Jane; Roe, Richard; Kowalski, Anna");
    put("SO- Journal of Imaginary Information Science, vol. 12, no. 3, pp. 45-67");
    for (int k = 0; k < n % 7; ++k)
      put("AB- Surveys " + std::string(subjects[(n + k) % 8]) +
          " and the cataloguing modules, the circulation desk and the staff that followed.");
    put("DE- " + std::string(subjects[(n + 3) % 8]) + "; " + subjects[(n + 5) % 8]);
    put("");
  }
  return path;
}

// Reads the file in 64 KB blocks and touches every byte: the cost of reading it at all.
inline int64_t PlainRead(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  std::vector<char> buffer(64 * 1024);
  int64_t newlines = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) newlines += buffer[static_cast<size_t>(i)] == '\n';
  }
  ::close(fd);
  return newlines;
}

// Peak resident memory of the process so far, in MB.
inline double PeakMegabytes() {
  struct rusage usage;
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace tnvx::bench
