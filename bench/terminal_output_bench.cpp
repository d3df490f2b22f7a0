// What the program costs its terminal, measured on the built tnvx in a
// pseudo-terminal of 80 x 25: the bytes of the first screen, of a character
// typed into a field and of a full repaint, and the wake-ups of the program
// while it waits at the main menu.
//
// The program is found beside this benchmark (../apps/tnvx) or at $TNVX_BIN;
// $TNVX_IDLE_SECONDS sets the idle time measured (20 s by default).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "support/pty_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tnvx::testing::PtyProcess;

// Nothing more arrives for this long: the program waits for a key.
constexpr auto kQuiet = 150ms;

const char* const kTerms[] = {"xterm-256color", "tmux-256color", "linux"};

// Empties a field.
const std::string kAltC = std::string(1, '\x1b') + 'c';

std::string ProgramPath() {
  if (const char* bin = std::getenv("TNVX_BIN")) return bin;
  return (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "apps" / "tnvx").string();
}

// The program in a scratch directory of its own.
class Program {
 public:
  explicit Program(const char* term) : dir_(MakeDir()) {
    pty_ = std::make_unique<PtyProcess>(
        25, 80, std::vector<std::string>{std::string("TERM=") + term, "LANG=C.UTF-8"},
        std::vector<std::string>{ProgramPath()}, dir_.string());
  }
  ~Program() {
    pty_.reset();
    fs::remove_all(dir_);
  }

  PtyProcess& pty() { return *pty_; }

  // Waits for the main menu; false when it never came. `last` is when its
  // last byte arrived.
  bool AtMainMenu(PtyProcess::Clock::time_point* last = nullptr) {
    if (!pty_->ReadUntil("or X")) return false;
    const auto end = pty_->ReadUntilQuiet(kQuiet);
    if (last != nullptr) *last = end;
    return true;
  }

  // Writes the keys and reads the answer; returns its bytes and sets the
  // time from the keys to the answer's last byte.
  size_t Answer(std::string_view keys, double& seconds) {
    const size_t before = pty_->size();
    const auto start = PtyProcess::Clock::now();
    pty_->Write(keys);
    const auto last = pty_->ReadUntilQuiet(kQuiet);
    seconds = std::chrono::duration<double>(last - start).count();
    return pty_->size() - before;
  }

 private:
  static fs::path MakeDir() {
    std::string templ = (fs::temp_directory_path() / "tnvx-bench-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return templ;
  }

  fs::path dir_;
  std::unique_ptr<PtyProcess> pty_;
};

void BM_FirstScreen(benchmark::State& state) {
  const char* term = kTerms[state.range(0)];
  state.SetLabel(term);
  size_t bytes = 0;
  size_t blanks = 0;
  for (auto _ : state) {
    const auto start = PtyProcess::Clock::now();
    Program program(term);
    PtyProcess::Clock::time_point last;
    if (!program.AtMainMenu(&last)) {
      state.SkipWithError("no main menu");
      return;
    }
    // The program waits now: everything it wrote is the first screen.
    bytes = program.pty().size();
    blanks = static_cast<size_t>(
        std::count(program.pty().output().begin(), program.pty().output().end(), ' '));
    state.SetIterationTime(std::chrono::duration<double>(last - start).count());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["blanks"] = static_cast<double>(blanks);  // of them spaces
}
BENCHMARK(BM_FirstScreen)
    ->DenseRange(0, 2)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Letters typed into the empty 33-cell "File to filter:" field; Alt-C
// empties it again before it is full (not counted).
void BM_TypedCharacter(benchmark::State& state) {
  const char* term = kTerms[state.range(0)];
  state.SetLabel(term);
  Program program(term);
  double seconds = 0;
  if (!program.AtMainMenu() || program.Answer("c", seconds) == 0 ||
      program.Answer("1", seconds) == 0) {
    state.SkipWithError("no file prompt");
    return;
  }
  size_t bytes = 0;
  size_t most = 0;
  size_t typed = 0;
  for (auto _ : state) {
    const size_t n = program.Answer(std::string(1, static_cast<char>('a' + typed % 20)), seconds);
    bytes += n;
    most = std::max(most, n);
    state.SetIterationTime(seconds);
    if (++typed % 20 == 0) program.Answer(kAltC, seconds);
  }
  state.counters["bytes_per_char"] = static_cast<double>(bytes) / static_cast<double>(typed);
  state.counters["most_bytes"] = static_cast<double>(most);
}
BENCHMARK(BM_TypedCharacter)
    ->DenseRange(0, 2)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The window size changes: the whole main menu again.
void BM_FullRepaint(benchmark::State& state) {
  const char* term = kTerms[state.range(0)];
  state.SetLabel(term);
  Program program(term);
  if (!program.AtMainMenu()) {
    state.SkipWithError("no main menu");
    return;
  }
  size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    const size_t before = program.pty().size();
    const auto start = PtyProcess::Clock::now();
    program.pty().Resize(25, ++n % 2 == 0 ? 80 : 81);
    const auto last = program.pty().ReadUntilQuiet(kQuiet);
    state.SetIterationTime(std::chrono::duration<double>(last - start).count());
    bytes += program.pty().size() - before;
  }
  state.counters["bytes"] = static_cast<double>(bytes) / n;
}
BENCHMARK(BM_FullRepaint)
    ->DenseRange(0, 2)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The program at the main menu while nothing happens: each voluntary
// context switch is a wake-up.
void BM_IdleWakeups(benchmark::State& state) {
  const char* env = std::getenv("TNVX_IDLE_SECONDS");
  const int seconds = env != nullptr ? std::max(1, std::atoi(env)) : 20;
  Program program(kTerms[0]);
  if (!program.AtMainMenu()) {
    state.SkipWithError("no main menu");
    return;
  }
  long wakeups = 0;
  for (auto _ : state) {
    const long before = program.pty().VoluntarySwitches();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    wakeups = program.pty().VoluntarySwitches() - before;
    state.SetIterationTime(seconds);
  }
  state.counters["idle_seconds"] = seconds;
  state.counters["wakeups"] = static_cast<double>(wakeups);
}
BENCHMARK(BM_IdleWakeups)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
