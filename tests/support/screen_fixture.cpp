/*
 * Gives a screen test a scratch directory, a scripted terminal and the console and app built on
 * them. A test runs an operation on queued keys through Run, then reads the console's cells with
 * TextAt or HasText, which stop at the right edge. ScratchDir and ScopedEnv change process-wide
 * state and put it back in their destructors.
 */
#include "support/screen_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "files/cp437.h"
#include "support/temp_dir.h"

namespace tnvx::testing {

ScratchDir::ScratchDir() {
  path_ = MakeTempDir("tnvx-test");
  old_cwd_ = std::filesystem::current_path();
  std::filesystem::current_path(path_);
}

// Steps out of the directory before deleting it; the error_code overloads keep a failure from
// throwing out of the destructor.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::current_path(old_cwd_, ec);
  std::filesystem::remove_all(path_, ec);
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* saved = std::getenv(name)) {
    saved_ = saved;
    // Tells a variable set to an empty string from one that was not set, which the destructor
    // unsets.
    had_ = true;
  }
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    ::setenv(name_.c_str(), saved_.c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

void ScratchDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::Read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool ScratchDir::Exists(std::string_view name) const {
  return std::filesystem::exists(path_ / name);
}

// dir is declared first, so the current directory has already changed when the terminal, console
// and app are built.
ScreenTest::ScreenTest() : con(term), app(con) {
  BuildColourSet(app, false);
  app.install_dir = dir.path().string();
}

bool ScreenTest::Run(std::string_view keys, const std::function<void()>& operation) {
  term.Keys(keys);
  try {
    operation();
  } catch (const ScriptExhausted&) {
    static_cast<Screen&>(con) = term.shown;
    return false;
  }
  return true;
}

std::string ScreenTest::TextAt(int row, int col, int length) const {
  std::string out;
  for (int c = col; c < col + length && c <= con.Cols(); ++c) {
    out += Cp437ToUtf8(con.At(row, c).ch);
  }
  return out;
}

::testing::AssertionResult ScreenTest::HasText(int row, int col, std::string_view text) const {
  // Compare byte-wise on the IBM PC codes for ASCII texts.
  std::string got;
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= con.Cols(); ++i)
    got += static_cast<char>(con.At(row, col + static_cast<int>(i)).ch);
  // Text that runs past the right edge leaves got shorter than text, so it fails here.
  if (got == text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "at row " << row << ", column " << col << " expected \""
                                       << text << "\" but found \"" << got << "\"\nScreen:\n"
                                       << Dump();
}

}  // namespace tnvx::testing
