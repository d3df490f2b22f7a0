#include "support/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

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

std::vector<std::string> SplitAtNul(std::string_view text) {
  std::vector<std::string> words;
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
  if (::ftruncate(fd_, 0) != 0 ||
      ::pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
    std::perror("memory file");
    std::abort();
  }
}

}  // namespace tnvx::fuzz
