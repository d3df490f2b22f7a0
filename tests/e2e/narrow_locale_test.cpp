// Both programs in a locale whose character set is not UTF-8, on a
// pseudo-terminal whose bytes the test reads: no byte above 127 reaches the
// terminal, and the frames go through its line-drawing set (xterm: smacs
// "ESC ( 0", rmacs "ESC ( B").
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_copy.h"
#include "support/pty_process.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kSmacs = "\x1b(0";
constexpr std::string_view kRmacs = "\x1b(B";
// A frame's top-left corner and the line after it, in the line-drawing set.
constexpr std::string_view kFrameStart = "\x1b(0lqqq";

fs::path TnutilBin() {
  return fs::path(TNVX_BIN).parent_path() / "tnutil";
}

bool AllAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char b) { return static_cast<unsigned char>(b) < 128; });
}

// The ways a shell may say the locale is plain C.
const std::vector<std::vector<std::string>> kLocales = {
    {"TERM=xterm-256color", "LC_ALL=C"},
    {"TERM=xterm-256color", "LC_ALL=", "LC_CTYPE=", "LANG=C"},
};

class NarrowLocaleE2eTest : public ::testing::Test {
 protected:
  NarrowLocaleE2eTest() { copy_.CopySamples(); }
  ProgramCopy copy_;
};

// The main menu, then the help window over it, then the closing screen.
TEST_F(NarrowLocaleE2eTest, MainMenuAndHelpWindow) {
  for (const std::vector<std::string>& env : kLocales) {
    SCOPED_TRACE(env.back());
    PtyProcess pty(25, 80, env, {copy_.program().string()}, copy_.work().string());
    ASSERT_TRUE(pty.ReadUntil("C, S, K, R, F, V, D or X")) << pty.output();
    const std::string menu = pty.output();
    pty.Write("\x1bOP");  // F1
    ASSERT_TRUE(pty.ReadUntil("(type exit to end).", menu.size())) << pty.output();
    const std::string help = pty.output().substr(menu.size());
    pty.Write("\x1b");
    ASSERT_TRUE(pty.ReadUntil("C, S, K, R, F, V, D or X", menu.size() + help.size()))
        << pty.output();
    pty.Write("x");
    EXPECT_EQ(pty.Wait(), 0);

    EXPECT_TRUE(AllAscii(pty.output()));
    EXPECT_NE(menu.find("Tarnovelle VX"), std::string::npos);
    EXPECT_NE(menu.find(kFrameStart), std::string::npos) << menu;
    EXPECT_NE(menu.find(kRmacs, menu.find(kFrameStart)), std::string::npos);
    EXPECT_NE(help.find(" HELP:  Main Menu "), std::string::npos);
    EXPECT_NE(help.find(kSmacs), std::string::npos) << help;
    EXPECT_NE(help.find(kRmacs, help.find(kSmacs)), std::string::npos);
    // The closing screen stays on the terminal, its frame drawn the same way.
    const std::string closing = pty.output().substr(menu.size() + help.size());
    EXPECT_NE(closing.find("Thank you for using Tarnovelle VX."), std::string::npos);
    EXPECT_NE(closing.find(kFrameStart), std::string::npos);
  }
}

TEST_F(NarrowLocaleE2eTest, TnutilStartScreen) {
  for (const std::vector<std::string>& env : kLocales) {
    SCOPED_TRACE(env.back());
    PtyProcess pty(25, 80, env, {TnutilBin().string()}, copy_.work().string());
    ASSERT_TRUE(pty.ReadUntil("Quit Utilities")) << pty.output();
    pty.Write("\x1b");
    EXPECT_EQ(pty.Wait(), 0);
    EXPECT_TRUE(AllAscii(pty.output()));
    EXPECT_NE(pty.output().find("Tarnovelle DOS Utilities"), std::string::npos);
    EXPECT_NE(pty.output().find(kFrameStart), std::string::npos) << pty.output();
    EXPECT_NE(pty.output().find(kRmacs, pty.output().find(kFrameStart)), std::string::npos);
  }
}

}  // namespace
}  // namespace tnvx::testing
