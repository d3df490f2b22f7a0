// Screen tests: a virtual terminal, a console and the shared values, in a
// scratch directory that is both the current and the installation directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/virtual_terminal.h"
#include "shell/app.h"

namespace tnvx::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string Join(std::string_view name) const { return (path_ / name).string(); }
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;  // "" when missing
  bool Exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path old_cwd_;
};

// Sets an environment variable for one scope ($SHELL, which Ctrl-F1 runs)
// and puts back what it was.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string saved_;
  bool had_ = false;
};

// A virtual terminal that keeps the screen it last showed: when the key
// script runs dry, that is the screen the program waits on, before any
// scoped box is put away by the unwinding.
class ShowingTerminal : public VirtualTerminal {
 public:
  using VirtualTerminal::VirtualTerminal;
  void Present(const Screen& screen) override {
    VirtualTerminal::Present(screen);
    shown = screen;
  }
  Screen shown;
};

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest();

  // Queues the keys (ParseKeyScript notation) and runs the operation; the key
  // script running dry ends the run (reported by the return value false),
  // and the screen is then the one the program waited on.
  bool Run(std::string_view keys, const std::function<void()>& operation);

  // Text of `length` cells from (row, col), as UTF-8.
  std::string TextAt(int row, int col, int length) const;
  std::string Row(int row) const { return con.RowText(row); }
  // A row of the terminal as it shows the screen (without the row it leaves
  // out when it is one row short).
  std::string ShownRow(int terminal_row) const {
    return con.RowText(con.ViewOn(term.Rows()).ScreenRow(terminal_row));
  }
  int AttrAt(int row, int col) const { return con.At(row, col).attr; }
  // Whole screen for failure messages.
  std::string Dump() const { return con.Dump(); }
  // True when `text` stands at (row, col).
  ::testing::AssertionResult HasText(int row, int col, std::string_view text) const;

  ScratchDir dir;
  ShowingTerminal term;
  Console con;
  App app;
};

}  // namespace tnvx::testing
