// What the fuzz targets share: a property check that stops the run with a
// crash libFuzzer records, and a file held in memory that the file layer
// opens by name like any other file.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/field_table_engine.h"

namespace tnvx::fuzz {

// Reports the broken property and aborts, so libFuzzer saves the input.
[[noreturn]] void Fail(const char* file, int line, const char* what);

#define FUZZ_CHECK(cond)                                        \
  do {                                                          \
    if (!(cond)) ::tnvx::fuzz::Fail(__FILE__, __LINE__, #cond); \
  } while (0)

// A regular file without a directory entry (memfd), opened by its
// /proc/self/fd path. One per process is enough: each input rewrites it.
class MemoryFile {
 public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the file's bytes.
  void Set(std::string_view bytes);
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};

inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The lines of an output that must be CR LF lines (checked), without their
// line ends.
std::vector<std::string_view> CrLfLines(std::string_view out);

// The lines of any bytes as the file layer reads them (MemoryLineSource).
std::vector<std::string> MemoryLines(std::string_view bytes);

// Whether the bytes are well-formed UTF-8.
bool ValidUtf8(std::string_view s);

// The field table installed with the program (data/ris_map.txt).
const FieldTable& ShippedFieldTable();

// An input of the export and duplicate targets: the first two bytes give the
// length of a field table, the table follows, the record file after it. A
// table that does not parse gives the shipped one (checked: its refusal
// names one of its lines), so the records are always run.
struct TableAndRecords {
  FieldTable table;
  bool parsed = false;
  std::string_view records;
};
bool SplitTableAndRecords(const uint8_t* data, size_t size, TableAndRecords& out);

// The words of a text cut at its NUL bytes (n NULs give n + 1 words).
std::vector<std::string> SplitAtNul(std::string_view text);

// A fresh directory "<prefix>-XXXXXX" for one run of a target, in memory
// (/dev/shm) where the system has it, since every input may write and sync a
// file there; else in the temporary directory. The caller removes it.
std::string ScratchDirectory(std::string_view prefix);

// A run of one byte, up to 127 KiB, put into an input so that its lines cross
// the 64 KiB blocks the readers fill. Read from the input first, put in last.
struct Stretch {
  size_t length = 0;
  uint16_t at = 0;
  char filler = 0;
};
Stretch ConsumeStretch(FuzzedDataProvider& fdp);
void ApplyStretch(const Stretch& stretch, std::string& bytes);

}  // namespace tnvx::fuzz
