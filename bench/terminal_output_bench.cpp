// What the programs cost their terminal, measured on the built tnvx and
// tnutil in a pseudo-terminal of 80 x 25: the bytes of the first screen, of a
// character typed into a field and of a full repaint, the wake-ups of tnvx
// while it waits at the main menu, and the bytes of the viewers' scrolling
// keys beside those a pager (less) writes for the same key on the same file
// in the same run.
//
// The programs are found beside this benchmark (../apps/) or at $TNVX_BIN
// and $TNUTIL_BIN, the pager on the PATH or at $PAGER_BIN;
// $TNVX_IDLE_SECONDS sets the idle time measured (20 s by default).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "console/screen_renderer.h"
#include "support/pty_process.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

// term.h defines macros named after capabilities.
#undef lines
#undef columns

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tnvx::testing::PtyProcess;

// Nothing more arrives for this long: the program waits for a key.
constexpr auto kQuiet = 150ms;

const char* const kTerms[] = {"xterm-256color", "tmux-256color", "linux"};

// Empties a field.
const std::string kAltC = std::string(1, '\x1b') + 'c';

std::string BuiltProgram(const char* variable, const char* name) {
  if (const char* bin = std::getenv(variable)) return bin;
  return (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "apps" / name).string();
}
std::string ProgramPath() {
  return BuiltProgram("TNVX_BIN", "tnvx");
}

fs::path MakeDir() {
  std::string templ = (fs::temp_directory_path() / "tnvx-bench-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return templ;
}

// A program in a pseudo-terminal of 80 x 25 of its own, started in a scratch
// directory of its own (removed at the end), or in `dir`.
class Program {
 public:
  explicit Program(const char* term, std::vector<std::string> argv = {ProgramPath()},
                   std::vector<std::string> env = {}, const fs::path& dir = {})
      : dir_(dir.empty() ? MakeDir() : dir), own_dir_(dir.empty()) {
    env.push_back(std::string("TERM=") + term);
    env.push_back("LANG=C.UTF-8");
    pty_ = std::make_unique<PtyProcess>(25, 80, env, argv, dir_.string());
  }
  ~Program() {
    pty_.reset();
    if (own_dir_) fs::remove_all(dir_);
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
  size_t Answer(std::string_view keys) {
    double seconds = 0;
    return Answer(keys, seconds);
  }

 private:
  fs::path dir_;
  bool own_dir_;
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

// ---- the viewers' scrolling keys, beside a pager's ---------------------------

// A record file as the filters write it, in the style of a captured
// session's records: tagged fields within 80 columns, abstracts wrapped with
// indented continuation lines, empty lines between records, CR LF line ends;
// `lines` lines.
std::string RecordFileText(int lines) {
  const char* const titles[] = {
      "Automating the small public library: a planning guide",
      "Online public access catalogues in practice", "Shared catalogues for county libraries",
      "Library automation and the reference desk", "Retrospective conversion on a shoestring"};
  const char* const authors[] = {"Marlow, Edith; Quent, Harold", "Oduya, Grace",
                                 "Brandt, Tomas; Lisle, Anna", "Hale, Winifred"};
  const char* const abstract[] = {
      "Reports a two-year study of how an online catalogue changed the",
      "questions asked at the reference desk of a mid-sized library.  The",
      "number of directional questions fell by a third, while questions",
      "about subject searching rose.  Recommends training for both staff",
      "and users, and a review of the signs at the catalogue terminals."};
  std::string text;
  int n = 0;
  auto put = [&](const std::string& line) {
    if (n++ < lines) text += line + "\r\n";
  };
  uint32_t state = 1988;
  for (int record = 1; n < lines; ++record) {
    state = state * 1103515245u + 12345u;
    put("");
    put("Record - " + std::to_string(record) + " ");
    put("");
    put(std::string("TI- ") + titles[record % 5]);
    put(std::string("AU- ") + authors[record % 4]);
    put("SO- Regional Library Review, vol. " + std::to_string(record % 30 + 1) + ", no. " +
        std::to_string(record % 4 + 1) + " (" + std::to_string(1980 + record % 15) + "), pp. " +
        std::to_string(record % 200 + 1) + "-" + std::to_string(record % 200 + 19));
    put("LA- English");
    const int abstract_lines = static_cast<int>((state >> 24) % 6);
    for (int k = 0; k < abstract_lines; ++k)
      put(std::string(k == 0 ? "AB- " : "    ") + abstract[k % 5]);
    put("DE- library automation; online catalogues; reference services");
    put("");
  }
  return text;
}

constexpr int kFileLines = 3000;

// The record file, in a scratch directory of its own (removed at the end).
const fs::path& ViewedDir() {
  static const struct Dir {
    Dir() : path(MakeDir()) {
      std::ofstream(path / "records.pro", std::ios::binary) << RecordFileText(kFileLines);
    }
    ~Dir() { fs::remove_all(path); }
    fs::path path;
  } dir;
  return dir.path;
}

// What the terminal sends for a key: its terminfo string.
std::string KeyOf(const char* term, const char* capability) {
  const int fd = open("/dev/null", O_WRONLY);
  int error = 0;
  const bool ok = setupterm(const_cast<char*>(term), fd, &error) == OK;
  close(fd);
  std::string bytes = ok ? tnvx::Capability(capability) : std::string();
  if (ok) del_curterm(cur_term);
  return bytes;
}

enum Viewer { kTnvx, kTnutil };
enum Key { kDown, kUp, kPgDn, kLastPage };
const char* const kViewerNames[] = {"tnvx", "tnutil"};
// tnutil's viewer goes to the last page with End; less with G.
const char* const kKeyNames[][2] = {
    {"Down", "Down"}, {"Up", "Up"}, {"PgDn", "PgDn"}, {"Ctrl-PgDn", "End"}};

// The key for a viewer, and the key that takes it back after a press
// (empty: none); the pager's are given by `pager`.
struct Press {
  std::string key, back;
};
Press PressOf(const char* term, Viewer viewer, Key key, bool pager) {
  switch (key) {
    case kDown:
      return {KeyOf(term, "kcud1"), {}};
    case kUp:
      return {KeyOf(term, "kcuu1"), {}};
    case kPgDn:
      return {KeyOf(term, "knp"), {}};
    case kLastPage:
      break;
  }
  if (pager) return {"G", "g"};
  if (viewer == kTnutil) return {KeyOf(term, "kend"), KeyOf(term, "khome")};
  return {"\x1b[6;5~", "\x1b[5;5~"};  // xterm's Ctrl-PgDn and Ctrl-PgUp
}

// The viewer on the record file, at its first page; nullptr when it never
// came.
std::unique_ptr<Program> OpenViewer(const char* term, Viewer viewer) {
  std::unique_ptr<Program> p;
  if (viewer == kTnvx) {
    p = std::make_unique<Program>(term, std::vector<std::string>{ProgramPath()},
                                  std::vector<std::string>{}, ViewedDir());
    if (!p->AtMainMenu()) return nullptr;
    p->Answer("v");
    if (!p->pty().ReadUntil("File to view:")) return nullptr;
    const size_t from = p->pty().size();
    p->pty().Write("records.pro\r");
    if (!p->pty().ReadUntil("Ctrl-PgDn", from)) return nullptr;
  } else {
    p = std::make_unique<Program>(term,
                                  std::vector<std::string>{BuiltProgram("TNUTIL_BIN", "tnutil")},
                                  std::vector<std::string>{}, ViewedDir());
    if (!p->pty().ReadUntil("records.pro")) return nullptr;
    p->pty().ReadUntilQuiet(kQuiet);
    const size_t from = p->pty().size();
    // The list starts with "..".
    p->pty().Write(KeyOf(term, "kcud1") + KeyOf(term, "kf10"));
    if (!p->pty().ReadUntil("[F3-Search]", from)) return nullptr;
  }
  p->pty().ReadUntilQuiet(kQuiet);
  return p;
}

std::unique_ptr<Program> OpenPager(const char* term) {
  const char* bin = std::getenv("PAGER_BIN");
  auto p = std::make_unique<Program>(
      term, std::vector<std::string>{bin != nullptr ? bin : "/usr/bin/less", "records.pro"},
      std::vector<std::string>{"LESS=", "LESSOPEN=", "LESSCLOSE=", "LESSHISTFILE=-"}, ViewedDir());
  if (!p->pty().ReadUntil("Record - 2")) return nullptr;
  p->pty().ReadUntilQuiet(kQuiet);
  return p;
}

// Bytes of each press: how many on average, the fewest and the most.
struct Spread {
  size_t total = 0, least = SIZE_MAX, most = 0;
  int n = 0;
  void Add(size_t bytes) {
    total += bytes;
    least = std::min(least, bytes);
    most = std::max(most, bytes);
    ++n;
  }
  double Mean() const { return n > 0 ? static_cast<double>(total) / n : 0; }
};

// One key in a viewer and in the pager, in turn: each press of it from where
// the one before left the window (three pages down first for Up), the
// pager's beside it.
void BM_ViewerKey(benchmark::State& state) {
  const auto viewer = static_cast<Viewer>(state.range(0));
  const auto key = static_cast<Key>(state.range(1));
  const char* term = kTerms[state.range(2)];
  state.SetLabel(std::string(kViewerNames[viewer]) + " " + kKeyNames[key][viewer] + ", " + term);
  std::unique_ptr<Program> program = OpenViewer(term, viewer);
  std::unique_ptr<Program> pager = OpenPager(term);
  if (!program || !pager) {
    state.SkipWithError(!program ? "no viewer" : "no pager");
    return;
  }
  const Press press = PressOf(term, viewer, key, false);
  const Press pager_press = PressOf(term, viewer, key, true);
  if (key == kUp) {
    const std::string page = KeyOf(term, "knp");
    for (int i = 0; i < 3; ++i) {
      program->Answer(page);
      pager->Answer(page);
    }
  }
  Spread bytes, pager_bytes;
  for (auto _ : state) {
    double seconds = 0;
    bytes.Add(program->Answer(press.key, seconds));
    state.SetIterationTime(seconds);
    pager_bytes.Add(pager->Answer(pager_press.key));
    if (!press.back.empty()) program->Answer(press.back);
    if (!pager_press.back.empty()) pager->Answer(pager_press.back);
  }
  state.counters["bytes"] = bytes.Mean();
  state.counters["least"] = static_cast<double>(bytes.least);
  state.counters["most"] = static_cast<double>(bytes.most);
  state.counters["pager_bytes"] = pager_bytes.Mean();
  state.counters["pager_least"] = static_cast<double>(pager_bytes.least);
  state.counters["pager_most"] = static_cast<double>(pager_bytes.most);
}

void ViewerKeys(benchmark::internal::Benchmark* b) {
  for (int viewer : {kTnvx, kTnutil})
    for (int key : {kDown, kUp, kPgDn, kLastPage})
      for (int term = 0; term < 3; ++term) b->Args({viewer, key, term});
}
BENCHMARK(BM_ViewerKey)
    ->Apply(ViewerKeys)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
