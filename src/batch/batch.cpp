#include "batch/batch.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "batch/command.h"
#include "batch/commands.h"
#include "files/files.h"
#include "files/limits.h"
#include "files/text.h"

#ifndef TNVX_VERSION
// Has to stay a string literal: RunBatch joins it to the literals beside it at compile time.
#define TNVX_VERSION "unknown"
#endif

namespace tnvx::batch {
namespace {

constexpr std::string_view kUsage =
    R"(Usage: tnvx [/B] [/W | --whole-files]
       tnvx COMMAND [OPTION]... FILE...
       tnvx --help | --version

Without a command tnvx starts its menus (/B: the monochrome colour set; /W or
--whole-files: no line or record limit, so the sifter, the keyword selector
and the viewer take every line of a file). A command runs one operation of the
menus on files, without a screen, and writes exactly what the menu operation
writes, with the same names.

Commands:
)";

constexpr std::string_view kUsageEnd =
    R"(
"tnvx COMMAND --help" tells how each is used. Names are taken exactly as
given; "-" is standard input for every input and standard output for every
output of every command ("./-" is a file named "-"). Many files at once go
through the shell: tnvx filter *.txt, or xargs -P for runs in parallel.

Exit status: 0 done; 1 an input refused or a file not read or written;
2 a usage error. Messages go to standard error, with the program's error
number and words and the file's name; a long run on a terminal shows its
progress there.
)";

// A run ended by a signal leaves no temporary file behind; the signal then
// ends the program as it would have.
void OnFatalSignal(int sig) {
  RemoveTemporaryFiles();
  ::raise(sig);
}

void GuardTemporaryFiles() {
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  // SA_RESETHAND restores the default action before the handler runs, so its raise() ends the
  // process by that signal. SA_NODEFER keeps the signal unblocked, so raise() acts inside the
  // handler.
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE})
    ::sigaction(sig, &fatal, nullptr);
  // Past a file size limit a write fails (error 61, reported) instead of
  // ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
}

// A standard stream that is closed gets a descriptor that refuses it (a write
// to a file opened only for reading fails), so that no file the command opens
// takes its number: output meant for standard output must fail and be
// reported, not go into a record file.
void GuardStandardStreams() {
  const struct {
    int fd;
    int flags;
  } streams[] = {{STDIN_FILENO, O_WRONLY}, {STDOUT_FILENO, O_RDONLY}, {STDERR_FILENO, O_RDONLY}};
  for (const auto& s : streams) {
    if (::fcntl(s.fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int fd = ::open("/dev/null", s.flags);
    if (fd >= 0 && fd != s.fd) {
      ::dup2(fd, s.fd);
      ::close(fd);
    }
  }
}

// The menus' options.
bool IsMenuOption(const std::string& word) {
  return ToUpper(word) == "/B" || ToUpper(word) == "/W" || word == kWholeFilesOption;
}

std::string ProgramHelp() {
  std::string text(kUsage);
  for (const Command& c : Commands()) {
    std::string line = "  " + std::string(c.name);
    // "  keep" grows by six blanks to 12 columns; a name of ten letters would touch its summary, a
    // longer one would be cut.
    line.resize(12, ' ');
    text += line + std::string(c.summary) + "\n";
  }
  return text + std::string(kUsageEnd);
}

}  // namespace

std::span<const Command> Commands() {
  static const std::array kCommands = {
      kFilterCommand, kSelectCommand, kRenumberCommand, kBreaksCommand, kReformatCommand,
      kIndexCommand,  kKeepCommand,   kRisCommand,      kExportCommand, kDedupCommand};
  return kCommands;
}

bool IsBatchCommandLine(std::span<const std::string> words) {
  for (const std::string& word : words)
    if (!IsMenuOption(word)) return true;
  return false;
}

int RunBatch(std::span<const std::string> words) {
  GuardStandardStreams();
  GuardTemporaryFiles();
  // The command line takes names exactly as given, as every Linux program
  // does: the menus' rule for typed names (case, "\", trailing blanks) would
  // find, and replace, a file the user never named.
  ExactNames exact;
  Reporter report("");
  if (words.empty()) return report.Usage("no command given");
  const std::string& first = words[0];
  if (first == "--help" || first == "-h" || first == "help")
    return PrintText(report, ProgramHelp());
  if (first == "--version" || first == "-V")
    return PrintText(report, "tnvx (Tarnovelle VX) " TNVX_VERSION "\n");
  for (const Command& c : Commands())
    if (first == c.name) return c.run(words.subspan(1));
  return report.Usage("\"" + first + "\" is not a command");
}

}  // namespace tnvx::batch
