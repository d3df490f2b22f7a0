// tnutil: the one-screen file manager. "tnutil ?" lists its options.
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

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const tnvx::UtilityOptions options = tnvx::ParseUtilityCommandLine(args);
  if (options.usage) {
    // Written without touching the screen.
    for (std::string_view line : tnvx::UtilityUsageLines()) std::cout << line << '\n';
    return 0;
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
    return 1;
  }
  if (program.empty()) return 0;

  // Alt-R: the terminal is given back, and the chosen program runs in this
  // process's place, so whoever started tnutil waits for it.
  std::vector<char*> program_argv = {program.data(), nullptr};
  ::execv(program.c_str(), program_argv.data());
  std::cerr << "tnutil: " << program << ": " << std::strerror(errno) << '\n';
  return 126;
}
