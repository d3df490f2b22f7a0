// The help window on a help file of any bytes (TNVX.HLP is a text file a
// user may edit or damage).
//
// The first byte picks the topic; the rest is the help file.
//
// Properties: the window draws inside its own frame and nowhere else (no
// line of the file passes the frame or wraps); when Esc closes it, the screen
// is exactly as it was.
#include <filesystem>
#include <fstream>
#include <string>

#include "console/virtual_terminal.h"
#include "shell/app.h"
#include "shell/help.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

// Keeps the screen shown while the window waits for its key.
class ShownTerminal : public VirtualTerminal {
 public:
  void Present(const Screen& screen) override {
    VirtualTerminal::Present(screen);
    shown = screen;
  }
  Screen shown;
};

struct Installation {
  Installation() : con(terminal), app(con) {
    app.install_dir = fuzz::ScratchDirectory("tnvx-help-fuzz");
    BuildColourSet(app, false);
  }
  ~Installation() { std::filesystem::remove_all(app.install_dir); }
  ShownTerminal terminal;
  Console con;
  App app;
};

bool SameCell(const Screen& a, const Screen& b, int row, int col) {
  return a.At(row, col).ch == b.At(row, col).ch && a.At(row, col).attr == b.At(row, col).attr;
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  static Installation in;
  if (size < 1) return 0;
  const auto windows = HelpWindows();
  const HelpWindow& w = windows[data[0] % windows.size()];
  {
    std::ofstream file(in.app.install_dir + "/TNVX.HLP", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  // Something on the screen to be covered and put back.
  Console& con = in.con;
  for (int row = 1; row <= con.Rows(); ++row)
    con.PrintAt(std::string(80, static_cast<char>('A' + row % 26)), row, 1, row % 16);
  const Screen before = con;
  in.terminal.Keys("{Esc}");
  ShowHelp(in.app, w.topic);
  FUZZ_CHECK(in.terminal.KeysLeft() == 0);
  const Screen& shown = in.terminal.shown;
  for (int row = 1; row <= con.Rows(); ++row)
    for (int col = 1; col <= 80; ++col) {
      const bool inside = row >= w.top && row <= w.bottom && col >= w.left && col <= 78;
      if (!inside) FUZZ_CHECK(SameCell(shown, before, row, col));
      FUZZ_CHECK(SameCell(con, before, row, col));
    }
  return 0;
}
