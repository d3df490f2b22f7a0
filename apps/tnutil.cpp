// tnutil: the one-screen file manager. "tnutil ?" lists its options,
// "tnutil --help" tells how it is started.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/curses_terminal.h"
#include "files/files.h"
#include "utilities/command_line_engine.h"
#include "utilities/utility_app.h"

#ifndef TNVX_VERSION
#define TNVX_VERSION "unknown"
#endif

namespace {

constexpr int kExitDone = 0, kExitFailed = 1, kExitUsage = 2, kExitNotStarted = 126;

// Written without touching the screen; a text that could not be written is
// no success, and says why in the program's words, as tnvx's messages do.
int Print(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int number = tnvx::FailureNumber(tnvx::ErrnoToDosError(n < 0 ? errno : ENOSPC));
      std::cerr << "tnutil: standard output: " << tnvx::ErrorLine(number) << ": "
                << tnvx::ErrorWords(number) << '\n';
      return kExitFailed;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return kExitDone;
}

std::string UsageLines() {
  std::string text;
  for (std::string_view line : tnvx::UtilityUsageLines()) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const tnvx::UtilityOptions options = tnvx::ParseUtilityCommandLine(args);
  switch (options.request) {
    case tnvx::UtilityRequest::kRun:
      break;
    case tnvx::UtilityRequest::kUsage:
      return Print(UsageLines());
    case tnvx::UtilityRequest::kHelp:
      return Print(tnvx::UtilityHelpText());
    case tnvx::UtilityRequest::kVersion:
      return Print("tnutil (Tarnovelle VX) " TNVX_VERSION "\n");
    case tnvx::UtilityRequest::kRefused:
      std::cerr << "tnutil: " << options.refusal << "\nTry 'tnutil --help'.\n";
      return kExitUsage;
  }
  tnvx::SetProgramName(argc > 0 ? argv[0] : "tnutil");

  std::string program;
  try {
    tnvx::CursesTerminal terminal;
    tnvx::Console console(terminal);
    program = tnvx::RunUtilities(console, options);
  } catch (const tnvx::TerminalUnusable& e) {
    std::cerr << "tnutil: " << e.what() << '\n';
    return e.status();
  } catch (const std::exception& e) {
    std::cerr << "tnutil: " << e.what() << '\n';
    return kExitFailed;
  }
  if (program.empty()) return kExitDone;

  // Alt-R: the terminal is given back, and the chosen program runs in this
  // process's place, so whoever started tnutil waits for it.
  std::vector<char*> program_argv = {program.data(), nullptr};
  ::execv(program.c_str(), program_argv.data());
  std::cerr << "tnutil: " << program << ": " << std::strerror(errno) << '\n';
  return kExitNotStarted;
}
