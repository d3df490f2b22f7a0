// The soak test: one run of the main program on the virtual terminal going
// through 1000 operations from its main menu (filters, sifting with keeps
// and index saves, selection, renumbering, reformatting, page breaks, the
// viewer, copies, the defaults screen), and the utilities program through 1000 of
// its own. Open descriptors and memory in use are the same at the end as
// after the first 10 operations.
#include <gtest/gtest.h>
#include <malloc.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "console/virtual_terminal.h"
#include "filters/capture_filters.h"
#include "records/rewriter_screens.h"
#include "records/selector.h"
#include "records/sifter.h"
#include "shell/defaults.h"
#include "shell/main_menu.h"
#include "support/screen_fixture.h"
#include "utilities/utility_app.h"
#include "viewer/file_viewer.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Bytes the program holds on its heap.
size_t HeapInUse() {
  return mallinfo2().uordblks;
}

// Hands the program one operation's keys whenever it waits with none left,
// checking first that it is back where the operations start; the program
// ends when `next` has no more.
class SoakTerminal : public VirtualTerminal {
 public:
  std::function<bool(SoakTerminal&)> next;
  std::optional<Event> PollEvent(int timeout_ms) override {
    if (KeysLeft() == 0 && timeout_ms != 0 && next && !next(*this)) next = nullptr;
    return VirtualTerminal::PollEvent(timeout_ms);
  }
};

struct Figures {
  int descriptors = 0;
  size_t heap = 0;
};

// Runs `operations` round and round, 1000 in all, from `start`; `at_start`
// tells whether the screen shows the place they start from.
void Soak(SoakTerminal& term, const std::vector<std::string>& operations,
          const std::function<bool(const std::string& screen)>& at_start,
          const std::function<void()>& start) {
  constexpr int kOperations = 1000;
  int done = 0;
  Figures after_ten, at_end;
  term.next = [&](SoakTerminal& t) {
    if (done > 0 && !at_start(t.last_dump)) {
      ADD_FAILURE() << "operation " << done << " (" << operations[(done - 1) % operations.size()]
                    << ") did not end where it started:\n"
                    << t.last_dump;
      return false;
    }
    if (done == 10) after_ten = {OpenDescriptors(), HeapInUse()};
    if (done == kOperations) {
      at_end = {OpenDescriptors(), HeapInUse()};
      return false;
    }
    t.Keys(operations[done % operations.size()]);
    ++done;
    return true;
  };
  try {
    start();
  } catch (const ScriptExhausted&) {
  }
  ASSERT_EQ(done, kOperations);
  EXPECT_EQ(at_end.descriptors, after_ten.descriptors);
  // The allocator may round a little differently; a leak of even a few bytes
  // an operation would be 10 KB and more.
  EXPECT_LE(at_end.heap, after_ten.heap + 8 * 1024)
      << "heap in use after 10 operations " << after_ten.heap << ", after 1000 " << at_end.heap;
  std::printf("after 10 operations: %d descriptors, %zu bytes in use; after %d: %d, %zu\n",
              after_ten.descriptors, after_ten.heap, kOperations, at_end.descriptors, at_end.heap);
}

const std::string kCapture =
    "?t 1-3/5\r\n 1/L/1\r\nTI- Library automation in practice\r\nAU- Author, An\r\n"
    "DE- automation|libraries_planning\r\n?\r\n 2/S/2\r\nTI- Branch circulation\r\n?\r\n"
    " 3/M/3\r\nTI- Shared catalogues and automation\r\nAB- A longer abstract\r\n"
    "    that goes on.\r\n?\r\n";

constexpr tnvx::MenuEntry kOperations[] = {
    {Menu::kFilter, '1', FilterAllTypes},
    {Menu::kFilter, '2', FilterSpecifiedTypes},
    {Menu::kFilter, '3', FilterSeparateFiles},
    {Menu::kMain, 'S', SiftRecords},
    {Menu::kMain, 'K', SelectRecords},
    {Menu::kMain, 'V', RunFileViewer},
    {Menu::kMain, 'R', RenumberRecordFiles},
    {Menu::kFormat, '1', ReformatTaggedRecords},
    {Menu::kFormat, '2', InsertPageBreaksScreen},
    {Menu::kMain, 'D', SetUpDefaults},
};

TEST(Soak, MainProgramThousandOperations) {
  testing::ScratchDir dir;
  dir.Write("capture.txt", kCapture);
  SoakTerminal term;
  Console con(term);
  App app(con);
  BuildColourSet(app, false);
  app.install_dir = dir.path().string();
  std::string defaults = "D";
  for (int i = 0; i < 11; ++i) defaults += "{Enter}";
  defaults += "Q";  // saving would give the filters defaults, and other questions
  const std::vector<std::string> operations = {
      "c1capture.txt{Enter}{Esc}",
      "c2capture.txt{Enter}2LS{Esc}",
      "c3capture.txt{Enter}2Llong{Enter}Mmedium{Enter}{Esc}",
      "S{AltC}capture.PRO{Enter}nkkeep.txt{Enter}{AltK}{F10}{Esc}{Esc}",
      "K{AltC}capture.PRO{Enter}automation{Enter}{Enter}{Enter}{Enter}hits.sel{Enter}{Esc}",
      "Rcapture.PRO{Enter}numbered.PRO{Enter}{Esc}",
      "f1capture{Enter}{Esc}",
      "f2capture{Enter}1{Enter}{Esc}",
      "Vcapture.PRO{Enter}{PgDn}{CtrlPgDn}{CtrlPgUp}{Esc}",
      "{F6}capture.txt{Enter}copy.txt{Enter}{Esc}",
      defaults,
  };
  const auto at_main_menu = [](const std::string& screen) {
    std::vector<std::string> rows;
    for (size_t pos = 0; pos <= screen.size();) {
      const size_t end = std::min(screen.find('\n', pos), screen.size());
      rows.push_back(screen.substr(pos, end - pos));
      pos = end + 1;
    }
    return screen.find("C, S, K, R, F, V, D or X") != std::string::npos &&
           screen.find("occurred") == std::string::npos && rows.size() > 8 &&
           rows[7].find("File to") == std::string::npos;
  };
  Soak(term, operations, at_main_menu, [&] { RunMainProgram(app, kOperations); });
}

TEST(Soak, UtilitiesProgramThousandOperations) {
  testing::ScratchDir dir;
  fs::create_directory(dir.path() / "dest");
  for (const char* name : {"a.txt", "b.txt", "c.doc", "notes.txt"})
    dir.Write(name, std::string("contents of ") + name + "\r\nsecond line\r\n");
  SoakTerminal term;
  Console con(term);
  // Mark all, copy, list file, the four sorts, display, marks cleared.
  const std::vector<std::string> operations = {
      "{AltM}",
      "{F2}{AltC}dest{Enter}",
      "{AltM}{AltF}{AltC}names.lst{Enter}{Pause 1}x",
      "{F6}",
      "{F7}",
      "{F8}",
      "{F9}",
      "{End}{F10}{PgDn}{Esc}",
      "{AltC}",
  };
  const auto at_list = [](const std::string& screen) {
    return screen.find("File Specification:") != std::string::npos;
  };
  UtilityOptions options;
  Soak(term, operations, at_list, [&] { RunUtilities(con, options); });
}

}  // namespace
}  // namespace tnvx
