/*
 * Runs a program in a detached tmux session on a server of its own, so that a test can type keys
 * and read the screen. Requests go through Tmux, which starts a tmux client with RunProcess and
 * returns its output; the constructor's first call brings up the server, and later calls find it
 * by the session's socket name. The waiting methods poll until their condition holds or time runs
 * out. A wrapper shell writes the program's exit status to a file that ExitStatus and Exited look
 * for. Colour captures become TermCells, which DosAttribute turns into IBM PC attributes.
 */
#include "support/tmux_session.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace tnvx::testing {
namespace {

struct ProcessResult {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string output;
};

// Runs a program with an argument vector (no shell), stdin from /dev/null,
// stdout and stderr collected.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) {
  // Both ends close on exec, so the child keeps only the copies made on descriptors 1 and 2, which
  // do not inherit the flag.
  std::array<int, 2> out{};
  if (pipe2(out.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);

  // The pointers refer to the strings of argv and environment, which must stay unchanged until the
  // spawn call returns; both arrays end with a null pointer.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  // The error comes back as the return value, not in errno, so strerror below is given rc.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its write end, or the read loop would never see the end of the output.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
  }

  ProcessResult result;
  std::array<char, 4096> buffer{};
  // The output is drained before waitpid: a child that fills the pipe blocks until someone reads,
  // and waiting for it first would hang both. A read interrupted by a signal is tried again.
  for (;;) {
    const ssize_t n = read(out[0], buffer.data(), buffer.size());
    if (n > 0) {
      result.output.append(buffer.data(), static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal leaves the status at -1, which Tmux treats as a failure.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

// The environment for tmux: ours without TMUX (a test may itself run inside
// tmux), so the server starts clean.
std::vector<std::string> TmuxEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // The "=" limits the match to these two names, so that TMUX_TMPDIR, for one, is passed on.
    if (entry.starts_with("TMUX=") || entry.starts_with("TMUX_PANE=")) continue;
    env.emplace_back(entry);
  }
  return env;
}

// The process id keeps parallel test processes apart, the counter keeps sessions within one
// process apart, and the clock digits make a clash with a socket left under a reused process id
// unlikely.
std::string UniqueSocketName() {
  static std::atomic<int> counter{0};
  std::ostringstream name;
  name << "tnvx-e2e-" << getpid() << '-' << counter++ << '-'
       << std::chrono::steady_clock::now().time_since_epoch().count() % 1000000;
  return name.str();
}

// Looks for "NAME=" at the start of an entry, so LANGUAGE=en does not count as LANG.
bool HasPrefixEntry(const std::vector<std::string>& env, std::string_view name) {
  for (const std::string& e : env)
    if (e.starts_with(std::string(name) + "=")) return true;
  return false;
}

// A newline at the end adds no empty line, while one in the middle does: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Pads or cuts a UTF-8 line to exactly `cols` characters.
std::string FitLine(const std::string& line, int cols) {
  // Cutting and padding work on whole characters, so a cut cannot leave half of a multi-byte one.
  std::vector<std::string> chars = SplitUtf8(line);
  chars.resize(static_cast<size_t>(cols), " ");
  std::string fitted;
  for (const std::string& c : chars) fitted += c;
  return fitted;
}

// ANSI colour order (black red green yellow blue magenta cyan white) to the
// IBM PC order (black blue green cyan red magenta brown grey).
constexpr std::array<int, 8> kAnsiToDos = {0, 4, 2, 6, 1, 5, 3, 7};

// A negative colour is the terminal's default and takes the fallback. Colours 8 to 15 are the
// bright ones: 9 maps as 1 does, to 4, plus 8, which gives 12. Higher values have no IBM PC
// counterpart and give -1.
int DosColour(int colour, int fallback) {
  if (colour < 0) return fallback;
  if (colour < 8) return kAnsiToDos[static_cast<size_t>(colour)];
  if (colour < 16) return kAnsiToDos[static_cast<size_t>(colour - 8)] + 8;
  return -1;
}

// Applies one SGR parameter list ("1;35", "38;5;13", "" = reset) to a cell.
void ApplySgr(std::string_view params, TermCell& cell) {
  // Each parameter with its colon sub-parameters ("38:5:13", "4:2").
  std::vector<std::vector<int>> parts;
  size_t start = 0;
  // The comparison includes the end, so an empty list still yields one parameter, 0, and a
  // trailing ";" adds a 0 as well.
  while (start <= params.size()) {
    size_t end = params.find(';', start);
    if (end == std::string_view::npos) end = params.size();
    std::vector<int> sub;
    std::istringstream in(std::string(params.substr(start, end - start)));
    std::string field;
    while (std::getline(in, field, ':'))
      sub.push_back(field.empty() ? 0 : std::atoi(field.c_str()));
    if (sub.empty()) sub.push_back(0);
    parts.push_back(sub);
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const int v = parts[i][0];
    // 38/48: "5;n" or "2;r;g;b", as following parameters or as sub-parameters.
    auto extended = [&](int& target) {
      // "38:5:13" brings its values as sub-parameters, so rest is 5 and 13 at once. For "38;5;13"
      // rest is empty here and is filled from the parameters that follow, at most five of them.
      std::vector<int> rest(parts[i].begin() + 1, parts[i].end());
      size_t used = 0;
      if (rest.empty())
        for (size_t j = i + 1; j < parts.size() && j < i + 6; ++j) rest.push_back(parts[j][0]);
      if (rest.size() >= 2 && rest[0] == 5) {
        target = rest[1];
        used = 2;
      } else if (rest.size() >= 4 && rest[0] == 2) {
        // "2;r;g;b"; the colon form may carry an empty colour-space field.
        const size_t o = rest.size() >= 5 && parts[i].size() > 1 ? 2 : 1;
        // The bit above the 24 colour bits keeps an RGB value apart from the palette numbers: RGB
        // black would otherwise be palette colour 0. DosColour answers -1 for these values.
        target = 0x1000000 | (rest[o] << 16) | (rest[o + 1] << 8) | rest[o + 2];
        used = o + 3;
      }
      // In the semicolon form the values are parameters of their own and have to be skipped, or
      // the 5 in "38;5;13" would next be read as blink.
      if (parts[i].size() == 1) i += used;
    };
    if (v == 0) {
      // A reset clears the attributes only, so the character is carried over.
      const std::string ch = cell.ch;
      cell = TermCell{};
      cell.ch = ch;
    } else if (v == 1) {
      cell.bold = true;
    } else if (v == 2) {
      cell.dim = true;
    } else if (v == 4) {
      cell.underline = true;
    } else if (v == 5 || v == 6) {
      cell.blink = true;
    } else if (v == 7) {
      cell.reverse = true;
    } else if (v == 22) {
      cell.bold = cell.dim = false;
    } else if (v == 24) {
      cell.underline = false;
    } else if (v == 25) {
      cell.blink = false;
    } else if (v == 27) {
      cell.reverse = false;
    } else if (v >= 30 && v <= 37) {
      cell.fg = v - 30;
    } else if (v == 38) {
      extended(cell.fg);
    } else if (v == 39) {
      cell.fg = -1;
    } else if (v >= 40 && v <= 47) {
      cell.bg = v - 40;
    } else if (v == 48) {
      extended(cell.bg);
    } else if (v == 49) {
      cell.bg = -1;
    } else if (v >= 90 && v <= 97) {
      cell.fg = v - 90 + 8;
    } else if (v >= 100 && v <= 107) {
      cell.bg = v - 100 + 8;
    }
  }
}

}  // namespace

// Builds background * 16 + foreground, with 128 added for blink. Bold yellow on blue: yellow 3
// maps to 6 and bold makes it 14, blue 4 maps to 1, so the result is 1 * 16 + 14 = 30. Default
// colours count as 7 on 0. The result is -1 when either colour has no IBM PC counterpart.
int DosAttribute(const TermCell& cell) {
  int fg = DosColour(cell.fg, 7);
  int bg = DosColour(cell.bg, 0);
  if (fg < 0 || bg < 0) return -1;
  if (cell.bold && fg < 8) fg += 8;
  if (cell.reverse) std::swap(fg, bg);
  int attr = bg * 16 + fg;
  if (cell.blink) attr |= 128;
  return attr;
}

// Takes each length from the lead byte without checking the bytes after it. A stray continuation
// byte becomes an entry of its own, and a character cut off at the end of the text is kept as the
// bytes that are there.
std::vector<std::string> SplitUtf8(std::string_view text) {
  std::vector<std::string> chars;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (lead >= 0xF0) {
      len = 4;
    } else if (lead >= 0xE0) {
      len = 3;
    } else if (lead >= 0xC0) {
      len = 2;
    }
    len = std::min(len, text.size() - i);
    chars.emplace_back(text.substr(i, len));
    i += len;
  }
  return chars;
}

// Walks the capture once, with pen holding the attributes and row and col the position, both from
// 0 here. The result has rows by cols cells whatever the capture holds: cells it does not reach
// keep their defaults, and lines beyond the last row are ignored.
std::vector<std::vector<TermCell>> ParseColouredCapture(std::string_view capture, int rows,
                                                        int cols) {
  std::vector<std::vector<TermCell>> screen(static_cast<size_t>(rows),
                                            std::vector<TermCell>(static_cast<size_t>(cols)));
  TermCell pen;  // the attributes in force; they carry over line ends
  int row = 0;
  int col = 0;
  size_t i = 0;
  while (i < capture.size() && row < rows) {
    const char c = capture[i];
    if (c == '\n') {
      ++row;
      col = 0;
      ++i;
      continue;
    }
    if (c == '\x0e' || c == '\x0f') {  // shifts into and out of the line-drawing set
      ++i;
      continue;
    }
    if (c == '\033' && i + 1 < capture.size()) {
      const char kind = capture[i + 1];
      if (kind == '[') {
        // A CSI sequence runs up to its first byte from 0x40 to 0x7e. Only those ending in "m"
        // change the pen; others are skipped.
        size_t end = i + 2;
        while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7e)) ++end;
        if (end < capture.size() && capture[end] == 'm')
          ApplySgr(capture.substr(i + 2, end - i - 2), pen);
        i = end + 1;
      } else if (kind == ']') {  // OSC, up to BEL or ST
        size_t end = i + 2;
        while (end < capture.size() && capture[end] != '\a' &&
               !(capture[end] == '\033' && end + 1 < capture.size() && capture[end + 1] == '\\'))
          ++end;
        // BEL is one byte and ST is two. When neither is found, the index moves past the end of
        // the capture and the loop stops.
        i = end + (end < capture.size() && capture[end] == '\a' ? 1 : 2);
      } else if (kind == '(' || kind == ')') {  // character set selection
        i += 3;
      } else {
        i += 2;
      }
      continue;
    }
    const auto lead = static_cast<unsigned char>(c);
    size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    len = std::min(len, capture.size() - i);
    if (col < cols) {
      TermCell cell = pen;
      cell.ch = std::string(capture.substr(i, len));
      screen[static_cast<size_t>(row)][static_cast<size_t>(col)] = cell;
    }
    // Counts on past the right edge, so the rest of an overlong line is dropped and does not wrap
    // into the next row.
    ++col;
    i += len;
  }
  return screen;
}

TmuxSession::TmuxSession(const std::vector<std::string>& argv, const Options& options)
    : options_(options), socket_(UniqueSocketName()) {
  if (argv.empty()) throw std::invalid_argument("TmuxSession needs a program");
  if (options_.working_dir.empty()) options_.working_dir = std::filesystem::current_path();

  // The program's command: env sets the terminal type and locale, then (for
  // the shell prompt) a wrapper notes the exit status and hands over to an
  // interactive shell.
  std::vector<std::string> command = {"env", "-u", "TMUX", "-u", "TMUX_PANE"};
  // A UTF-8 locale is supplied only when the caller chose neither variable.
  if (!HasPrefixEntry(options_.env, "LANG") && !HasPrefixEntry(options_.env, "LC_ALL"))
    command.emplace_back("LANG=C.UTF-8");
  if (!options_.term.empty()) command.push_back("TERM=" + options_.term);
  // These come after TERM, and env applies its assignments in order, so a TERM entry in
  // options_.env wins over options_.term.
  for (const std::string& e : options_.env) command.push_back(e);
  status_dir_ = MakeTempDir("tnvx-e2e");
  // "e2e-wrapper" becomes $0 and the status path $1; after the shift, "$@" is the program with its
  // arguments, so they need no quoting. The status is written to a .tmp file and then renamed, so
  // a reader finds either no status file or a complete one. ENV is unset so that the interactive
  // shell reads no startup file from it.
  command.insert(command.end(),
                 {"sh", "-c",
                  "st=$1; shift; \"$@\"; rc=$?; echo $rc >\"$st.tmp\" && mv \"$st.tmp\" \"$st\"; "
                  "PS1='" +
                      std::string(kShellPrompt) + "'; export PS1; unset ENV; exec sh -i",
                  "e2e-wrapper", (status_dir_ / "status").string()});
  command.insert(command.end(), argv.begin(), argv.end());

  // One tmux invocation, so every option is in place before the program
  // starts: no status line (the pane is the whole 80x25), no user config.
  std::vector<std::string> args = {"start-server",
                                   ";",
                                   "set-option",
                                   "-g",
                                   "status",
                                   "off",
                                   ";",
                                   "new-session",
                                   "-d",
                                   "-x",
                                   std::to_string(options_.cols),
                                   "-y",
                                   std::to_string(options_.rows),
                                   "-s",
                                   "s",
                                   "-c",
                                   options_.working_dir.string()};
  // The command has to come last, since new-session takes the words after its options as the
  // program to run.
  args.insert(args.end(), command.begin(), command.end());
  Tmux(args);
  started_ = true;
  // The server is asked for the path because tmux itself picks the directory for a socket named
  // with -L. The destructor needs it to remove the socket file.
  std::string path = Tmux({"display-message", "-p", "#{socket_path}"});
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  socket_path_ = path;
}

// The server goes first, so that the wrapper shell is no longer at work when its status directory
// is deleted. No failure here leaves the destructor.
TmuxSession::~TmuxSession() {
  if (started_) {
    try {
      // With false a non-zero status is accepted, but RunProcess can still throw, for example when
      // tmux cannot be started; hence the catch.
      Tmux({"kill-server"}, false);
    } catch (...) {
      // Nothing to do: the server may already be gone.
    }
  }
  if (!socket_path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(socket_path_, ignored);
  }
  if (!status_dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(status_dir_, ignored);
  }
}

std::string TmuxSession::Tmux(std::vector<std::string> args, bool must_succeed) const {
  // The socket name ties the call to this session's server, and /dev/null as the configuration
  // file keeps the user's settings out. Callers pass just the tmux command and its arguments.
  args.insert(args.begin(), {"tmux", "-u", "-L", socket_, "-f", "/dev/null"});
  ProcessResult result = RunProcess(args, TmuxEnvironment());
  // The exception carries the full command line and what tmux printed, as stderr is collected
  // along with stdout.
  if (must_succeed && result.status != 0) {
    std::string line;
    for (const std::string& a : args) line += a + ' ';
    throw std::runtime_error("tmux failed (" + std::to_string(result.status) + "): " + line + "\n" +
                             result.output);
  }
  return result.output;
}

void TmuxSession::SendKeys(std::initializer_list<std::string_view> keys) {
  std::vector<std::string> list;
  for (std::string_view k : keys) list.emplace_back(k);
  SendKeys(list);
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "s"};
  for (const std::string& k : keys) {
    // tmux reads a trailing ";" as a command separator; send it as a byte.
    if (k == ";") {
      Tmux({"send-keys", "-t", "s", "-H", "3b"});
      continue;
    }
    args.push_back(k);
  }
  // The first three entries are the command itself, so nothing is sent when no key was added to
  // them.
  if (args.size() > 3) Tmux(args);
}

// With -l the text is typed as it stands, so "Enter" gives five letters and not the key. A
// semicolon ending an argument would be taken as a command separator, so "ls;" is sent as "ls" and
// then the byte 3b.
void TmuxSession::SendText(std::string_view text) {
  if (text.empty()) return;
  std::string body(text);
  const bool trailing_semicolon = body.back() == ';';
  if (trailing_semicolon) body.pop_back();
  if (!body.empty()) Tmux({"send-keys", "-t", "s", "-l", body});
  if (trailing_semicolon) Tmux({"send-keys", "-t", "s", "-H", "3b"});
}

void TmuxSession::Resize(int cols, int rows) {
  Tmux({"resize-window", "-t", "s", "-x", std::to_string(cols), "-y", std::to_string(rows)});
  // Updated only after tmux accepted the new size, since Tmux throws on failure. The captures cut
  // and pad to these values, so they have to match the window.
  options_.cols = cols;
  options_.rows = rows;
}

// Returns exactly options_.rows lines of options_.cols characters each, so callers can index rows
// without checking what tmux printed. Missing lines come out as blanks.
std::vector<std::string> TmuxSession::Capture() const {
  std::vector<std::string> lines = SplitLines(Tmux({"capture-pane", "-p", "-N", "-t", "s"}));
  lines.resize(static_cast<size_t>(options_.rows));
  for (std::string& line : lines) line = FitLine(line, options_.cols);
  return lines;
}

std::string TmuxSession::CaptureWithColours() const {
  return Tmux({"capture-pane", "-e", "-p", "-N", "-t", "s"});
}

std::vector<std::vector<TermCell>> TmuxSession::CaptureCells() const {
  return ParseColouredCapture(CaptureWithColours(), options_.rows, options_.cols);
}

// Row and column count from 1. Positions outside the screen throw std::out_of_range; a 0 wraps
// round to a huge index and throws too. Each call takes a new capture, so use CaptureCells to look
// at several cells of the same moment.
TermCell TmuxSession::CellAt(int row, int col) const {
  return CaptureCells().at(static_cast<size_t>(row - 1)).at(static_cast<size_t>(col - 1));
}

// Columns count characters, not bytes, so the line is split first. A position outside the screen
// gives an empty string, and a length beyond the right edge is cut there.
std::string TmuxSession::TextAt(const std::vector<std::string>& screen, int row, int col,
                                int length) {
  if (row < 1 || row > static_cast<int>(screen.size()) || col < 1 || length < 0) return {};
  const std::vector<std::string> chars = SplitUtf8(screen[static_cast<size_t>(row - 1)]);
  std::string text;
  for (int c = col; c < col + length && c <= static_cast<int>(chars.size()); ++c)
    text += chars[static_cast<size_t>(c - 1)];
  return text;
}

// Trailing blanks are removed, so a blank row gives an empty string.
std::string TmuxSession::Row(int row) const {
  std::string line = TextAt(row, 1, options_.cols);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// The condition is tested before the deadline, so it gets at least one try even with a timeout of
// zero. Each try starts a tmux process for its capture, so the call can last somewhat longer than
// the timeout.
bool TmuxSession::WaitFor(const std::function<bool(const std::vector<std::string>&)>& condition,
                          std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition(Capture())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// Looks at one row at a time, so text that continues on the next row is not found.
bool TmuxSession::WaitForText(std::string_view text, std::chrono::milliseconds timeout) const {
  return WaitFor(
      [&](const std::vector<std::string>& screen) {
        for (const std::string& line : screen)
          if (line.find(text) != std::string::npos) return true;
        return false;
      },
      timeout);
}

bool TmuxSession::WaitForTextAt(int row, int col, std::string_view text,
                                std::chrono::milliseconds timeout) const {
  // Length in characters, as TextAt counts them. Text that would run past the right edge can never
  // match, and the wait then lasts until the timeout.
  const int length = static_cast<int>(SplitUtf8(text).size());
  return WaitFor(
      [&](const std::vector<std::string>& screen) {
        return TextAt(screen, row, col, length) == text;
      },
      timeout);
}

// Also true at once when the text has not appeared yet, so a test that expects it to come and go
// should first wait for it to appear.
bool TmuxSession::WaitForTextGone(std::string_view text, std::chrono::milliseconds timeout) const {
  return WaitFor(
      [&](const std::vector<std::string>& screen) {
        for (const std::string& line : screen)
          if (line.find(text) != std::string::npos) return false;
        return true;
      },
      timeout);
}

PaneState TmuxSession::State() const {
  // One query for all the values, so they describe the same moment. The fields are read back by
  // position: a change in this list needs the same change in the reads below.
  const std::string out =
      Tmux({"display-message", "-p", "-t", "s",
            "#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on} #{keypad_flag} "
            "#{keypad_cursor_flag} #{mouse_any_flag} #{mouse_standard_flag} #{mouse_button_flag} "
            "#{mouse_sgr_flag}"});
  std::istringstream in(out);
  PaneState state;
  int x = 0, y = 0, cursor = 0, alternate = 0, keypad = 0, keypad_cursor = 0;
  int mouse_any = 0, mouse_standard = 0, mouse_button = 0, mouse_sgr = 0;
  in >> x >> y >> cursor >> alternate >> keypad >> keypad_cursor >> mouse_any >> mouse_standard >>
      mouse_button >> mouse_sgr;
  // The stream fails when a field is missing or is not a number.
  if (!in) throw std::runtime_error("unexpected display-message output: " + out);
  // tmux counts the cursor from 0, while rows and columns count from 1 here.
  state.cursor_col = x + 1;
  state.cursor_row = y + 1;
  state.cursor_visible = cursor != 0;
  state.alternate_screen = alternate != 0;
  state.keypad = keypad != 0;
  state.keypad_cursor = keypad_cursor != 0;
  // One of the four mouse flags is enough.
  state.mouse = (mouse_any | mouse_standard | mouse_button | mouse_sgr) != 0;
  return state;
}

// The pane's own process is the wrapper shell, which runs the program as a child, so this is not
// the program's process id.
int TmuxSession::PanePid() const {
  return std::atoi(Tmux({"display-message", "-p", "-t", "s", "#{pane_pid}"}).c_str());
}

// Gives -1 as long as the wrapper has not written the file, which it does once the program has
// ended.
int TmuxSession::ExitStatus() const {
  std::ifstream in(status_dir_ / "status");
  int status = -1;
  if (in >> status) return status;
  return -1;
}

// The file takes this name only when it is complete, so once this returns true ExitStatus can read
// the number.
bool TmuxSession::Exited() const {
  return std::filesystem::exists(status_dir_ / "status");
}

// Polls the status file and not the screen, so waiting starts no tmux processes. The file is
// looked at before the deadline is tested, as in WaitFor.
bool TmuxSession::WaitForExit(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (Exited()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// Draws two ruler lines over 80 columns, tens above units: column 20 shows a 2 over a 0. The four
// leading blanks match the row number and bar before each line, so the ruler stands over the right
// cells.
std::string TmuxSession::Dump(const std::vector<std::string>& screen) {
  std::ostringstream out;
  out << "    ";
  for (int c = 1; c <= 80; ++c) out << (c % 10 == 0 ? char('0' + (c / 10) % 10) : ' ');
  out << "\n    ";
  for (int c = 1; c <= 80; ++c) out << char('0' + c % 10);
  out << '\n';
  for (size_t r = 0; r < screen.size(); ++r) {
    out << (r + 1 < 10 ? " " : "") << r + 1 << " |" << screen[r] << "|\n";
  }
  return out.str();
}

std::string TmuxSession::Dump() const {
  return Dump(Capture());
}

}  // namespace tnvx::testing
