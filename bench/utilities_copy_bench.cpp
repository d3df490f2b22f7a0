// Copying marked files as the utilities program does it from F2: the screen
// flow with its progress line, the room check and the safe copy (temporary
// file, fsync, rename, time and permission bits), against a plain copy of
// the same bytes in the same run, with and without fsync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "console/virtual_terminal.h"
#include "utilities/file_operations.h"
#include "utilities/location_engine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20;
constexpr size_t kFileSize = 5 * 1024 * 1024;

struct Files {
  fs::path dir;
  Files() {
    std::string dir_template = (fs::temp_directory_path() / "tnutil-copy-XXXXXX").string();
    if (!mkdtemp(dir_template.data())) std::abort();
    dir = dir_template;
    std::string bytes(kFileSize, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>("record text\r\n"[i % 13]);
    for (int i = 0; i < kFiles; ++i)
      std::ofstream(dir / ("capture" + std::to_string(i) + ".txt"), std::ios::binary) << bytes;
    fs::create_directory(dir / "dest");
    fs::create_directory(dir / "plain");
  }
  ~Files() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Files& Source() {
  static const Files files;
  return files;
}

void PlainCopy(const fs::path& from, const fs::path& to, bool sync) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char> buf(256 * 1024);
  ssize_t n;
  while ((n = ::read(in, buf.data(), buf.size())) > 0)
    if (::write(out, buf.data(), static_cast<size_t>(n)) != n) std::abort();
  if (sync) ::fsync(out);
  ::close(out);
  ::close(in);
}

void BM_PlainCopy(benchmark::State& state) {
  const Files& f = Source();
  for (auto _ : state)
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "capture" + std::to_string(i) + ".txt";
      PlainCopy(f.dir / name, f.dir / "plain" / name, state.range(0) != 0);
    }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_PlainCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyMarkedFiles(benchmark::State& state) {
  const Files& f = Source();
  fs::current_path(f.dir);
  tnvx::VirtualTerminal term;
  tnvx::Console con(term);
  tnvx::UtilityState s(con);
  s.list.Load("*.txt");
  s.path = tnvx::ListedPath(tnvx::CurrentDirectory());
  s.specification = s.path + "*.txt";
  for (auto _ : state) {
    s.list.MarkAll();
    term.Keys("{AltC}dest{Enter}");
    tnvx::CopyMarkedFiles(s, tnvx::TransferKind::kCopy);
    if (s.list.MarkedTotal() != 0) state.SkipWithError("not every file was copied");
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_CopyMarkedFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
