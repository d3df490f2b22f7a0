/*
 * Cuts raw fuzzer bytes into inputs for the fuzz targets and reads back or checks what the code
 * under test wrote. A broken property or a failed setup call ends in abort, not an error return,
 * so callers have no failure to handle. The views that CrLfLines and SplitTableAndRecords hand out
 * point into the caller's bytes, which must outlive them.
 */
#include "support/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "files/streams.h"

namespace tnvx::fuzz {

void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, what);
  std::abort();
}

std::vector<std::string_view> CrLfLines(std::string_view out) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < out.size()) {
    const size_t end = out.find("\r\n", pos);
    // Text after the last CR LF stops the run here, so "a\r\nb" aborts, while an empty output
    // gives no lines.
    FUZZ_CHECK(end != std::string_view::npos);  // every line ends with CR LF
    lines.push_back(out.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

std::vector<std::string> MemoryLines(std::string_view bytes) {
  std::vector<std::string> lines;
  MemoryLineSource source(bytes);
  for (std::string_view line; source.Next(line);) lines.emplace_back(line);
  return lines;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte sets the sequence length: 0xE2 >> 4 is 14, so 3 bytes. A stray continuation
    // byte such as 0x80 fits no case and gives 0, which is refused.
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

const FieldTable& ShippedFieldTable() {
  static const FieldTable table = [] {
    std::ifstream in(std::string(TNVX_SOURCE_DIR) + "/data/ris_map.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    FieldTable t;
    FieldTableError error;
    if (!ParseFieldTable(text, t, error)) std::abort();
    return t;
  }();
  return table;
}

bool SplitTableAndRecords(const uint8_t* data, size_t size, TableAndRecords& out) {
  if (size < 2) return false;
  // The length is read low byte first and capped at what remains: with size 10 and a stated length
  // of 255, the table takes 8 bytes and the records are empty.
  const size_t table_length = std::min<size_t>(size - 2, data[0] | size_t{data[1]} << 8);
  const std::string_view table_text = AsText(data + 2, table_length);
  out.records = AsText(data + 2 + table_length, size - 2 - table_length);
  FieldTableError error;
  out.parsed = ParseFieldTable(table_text, out.table, error);
  if (!out.parsed) {
    size_t lines = 1;
    for (char c : table_text) lines += c == '\n';
    FUZZ_CHECK(error.line >= 1 && static_cast<size_t>(error.line) <= lines);
    FUZZ_CHECK(!error.what.empty());
    out.table = ShippedFieldTable();
  }
  return true;
}

std::vector<std::string> SplitAtNul(std::string_view text) {
  std::vector<std::string> words;
  // The <= lets a trailing NUL yield a last empty word; an empty text gives one empty word.
  for (size_t pos = 0; pos <= text.size();) {
    const size_t end = std::min(text.find('\0', pos), text.size());
    words.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

std::string ScratchDirectory(std::string_view prefix) {
  const std::filesystem::path shm = "/dev/shm";
  const std::filesystem::path base =
      std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
  std::string dir = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(dir.data()) == nullptr) std::abort();
  return dir;
}

Stretch ConsumeStretch(FuzzedDataProvider& fdp) {
  Stretch s;
  s.length = fdp.ConsumeIntegral<uint8_t>() * size_t{512};
  s.at = fdp.ConsumeIntegral<uint16_t>();
  s.filler = fdp.ConsumeIntegral<char>();
  return s;
}

void ApplyStretch(const Stretch& s, std::string& bytes) {
  // The modulo brings any offset into range, and the test for empty bytes keeps it from dividing
  // by zero.
  if (s.length > 0) bytes.insert(bytes.empty() ? 0 : s.at % bytes.size(), s.length, s.filler);
}

MemoryFile::MemoryFile() {
  fd_ = ::memfd_create("tnvx-fuzz", MFD_CLOEXEC);
  if (fd_ < 0) {
    std::perror("memfd_create");
    std::abort();
  }
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemoryFile::~MemoryFile() {
  if (fd_ >= 0) ::close(fd_);
}

void MemoryFile::Set(std::string_view bytes) {
  // Truncating first keeps the tail of a longer earlier input from surviving behind a shorter one.
  if (::ftruncate(fd_, 0) != 0 ||
      ::pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::perror("memory file");
    std::abort();
  }
}

}  // namespace tnvx::fuzz
