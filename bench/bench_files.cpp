/*
 * Gives the benchmarks a scratch directory, whole-file reads and writes, timed reference copies
 * and readings of this process's memory. The three copy functions share one loop, CopyInto, and
 * differ in the flags and buffer alignment they pass. Their timings include the fsync, so they
 * measure the disk as well as the page cache. For memory, Reset must come before Added, which
 * subtracts the base that Reset stored.
 */
#include "bench_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace tnvx::bench {
namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path path;
  Scratch() {
    std::string dir_template = (fs::temp_directory_path() / "tnvx-bench-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
    if (!mkdtemp(dir_template.data())) std::abort();
    path = dir_template;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

const fs::path& ScratchDirectory() {
  // Made on the first call and removed at normal exit; a forked child must leave by exec or _exit,
  // or it would delete the directory under its parent.
  static const Scratch scratch;
  return scratch.path;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {

// `page_aligned`: the block is page-aligned, as dd's is; the system copies to
// and from such a block faster (the synced copy's ten per cent here).
bool CopyInto(const fs::path& from, const fs::path& to, int create_flags,
              bool page_aligned = false) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | create_flags | O_CLOEXEC, 0644);
  bool ok = in >= 0 && out >= 0;
  constexpr size_t kBlock = 64 * 1024;
  std::vector<char> bytes(page_aligned ? kBlock + 4096 : kBlock);
  char* block = bytes.data();
  // An address 16 bytes past a page boundary moves on 4080; an aligned one moves 0. The shift is
  // at most 4095, which the extra 4096 bytes cover.
  if (page_aligned) block += (4096 - reinterpret_cast<uintptr_t>(block) % 4096) % 4096;
  const std::span<char> buf(block, kBlock);
  while (ok) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // A short write counts as failure; the rest is not retried.
    ok = ::write(out, buf.data(), static_cast<size_t>(n)) == n;
  }
  ok = ok && ::fsync(out) == 0;
  if (in >= 0) ::close(in);
  // close stands first so that it runs even after an earlier failure.
  if (out >= 0) ok = ::close(out) == 0 && ok;
  return ok;
}

}  // namespace

bool CopyFile64K(const fs::path& from, const fs::path& to) {
  return CopyInto(from, to, O_TRUNC);
}

bool ReplaceByCopy64K(const fs::path& from, const fs::path& to) {
  fs::path temp = to;
  temp += ".copy-tmp";
  if (!CopyInto(from, temp, O_EXCL)) {
    ::unlink(temp.c_str());
    return false;
  }
  if (::rename(temp.c_str(), to.c_str()) != 0) return false;
  // A bare file name has an empty parent path, which open would refuse.
  const fs::path parent = to.has_parent_path() ? to.parent_path() : fs::path(".");
  const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool ok = dir >= 0 && ::fsync(dir) == 0;
  if (dir >= 0) ::close(dir);
  return ok;
}

double ReplaceByCopy64KSeconds(const fs::path& from, const fs::path& to) {
  const auto start = std::chrono::steady_clock::now();
  return ReplaceByCopy64K(from, to) ? Seconds(std::chrono::steady_clock::now() - start) : -1;
}

double SyncedCopySeconds(const fs::path& from, const fs::path& to) {
  const auto start = std::chrono::steady_clock::now();
  return CopyInto(from, to, O_TRUNC, true) ? Seconds(std::chrono::steady_clock::now() - start) : -1;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

namespace {

// A field of /proc/self/status ("VmRSS:", "VmHWM:"), in bytes.
int64_t StatusBytes(const std::string& field) {
  // For "VmRSS:   1234 kB", stoll skips the blanks and stops at the unit, giving 1234 * 1024 =
  // 1263616.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size())) * 1024;
  return 0;
}

}  // namespace

void PeakMemory::Reset() {
  // The temporary stream closes at the semicolon, so the reset reaches the kernel before the base
  // is read.
  std::ofstream("/proc/self/clear_refs") << "5";
  base_ = StatusBytes("VmRSS:");
}

int64_t PeakMemory::Added() const {
  return Peak() - base_;
}

int64_t PeakMemory::Peak() {
  return StatusBytes("VmHWM:");
}

size_t SampleBytes() {
  const char* mb = std::getenv("TNVX_BENCH_MB");
  // atol gives 0 for text without a number, so "abc" and "-5" both fall back to 64.
  const long n = mb != nullptr ? std::atol(mb) : 64;
  return static_cast<size_t>(n > 0 ? n : 64) * 1024 * 1024;
}

}  // namespace tnvx::bench
