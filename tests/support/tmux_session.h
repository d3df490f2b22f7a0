// End-to-end tests: a program running in a real terminal. Each session is a
// detached tmux server of its own (own socket, no user configuration) with one
// 80x25 pane; keys go in with send-keys, the screen comes back with
// capture-pane. Rows and columns are counted from 1.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tnvx::testing {

using namespace std::chrono_literals;

// How long a wait lasts before it gives up. Generous, because a loaded CI
// machine with two cores can be slow; a passing wait returns as soon as the
// screen shows what it waits for.
inline constexpr std::chrono::milliseconds kDefaultWait = 10s;

// One screen cell as tmux holds it. Colours: -1 the terminal's default,
// 0-7 the ANSI colours, 8-15 their bright forms, up to 255 the 256-colour
// palette, or 0x1000000 | rgb for a direct colour.
struct TermCell {
  std::string ch = " ";  // the character as UTF-8
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool dim = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
};

// The cell's look as a text attribute of the program (background x 16 +
// foreground, IBM PC colour order): reverse video is applied, a bold ANSI
// colour counts as its bright form, the default colours count as light grey
// on black. Returns -1 for colours outside the 16 of the program.
int DosAttribute(const TermCell& cell);

// Pane state that tmux reports (cursor counted from 1).
struct PaneState {
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = false;
  bool alternate_screen = false;
  bool keypad = false;         // application keypad (smkx's "\e=")
  bool keypad_cursor = false;  // application cursor keys ("\e[?1h")
  bool mouse = false;          // any mouse reporting mode
};

class TmuxSession {
 public:
  // When the program ends, a wrapper notes its exit status and starts an
  // interactive /bin/sh with the prompt kShellPrompt, as if the program had
  // been typed at a shell: what the program leaves on the terminal stays,
  // the prompt follows it.
  struct Options {
    std::filesystem::path working_dir;  // empty: the test's current directory
    std::string term;                   // empty: tmux's own default-terminal
    // Extra environment for the program, "NAME=value". LANG=C.UTF-8 is set
    // unless an entry here sets LANG or LC_ALL.
    std::vector<std::string> env;
    int rows = 25;
    int cols = 80;
  };

  static constexpr std::string_view kShellPrompt = "e2e$ ";

  // Starts argv[0] with the remaining arguments (no shell in between).
  // Throws std::runtime_error when tmux cannot start.
  TmuxSession(const std::vector<std::string>& argv, const Options& options);
  ~TmuxSession();  // kills the tmux server
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // tmux key names: "F1", "C-F1", "S-F6", "M-F5", "Escape", "Enter", "BTab",
  // "Up", a single letter ... each one a key press, in order.
  void SendKeys(std::initializer_list<std::string_view> keys);
  void SendKeys(const std::vector<std::string>& keys);
  // Literal text, typed character by character.
  void SendText(std::string_view text);
  // A new size for the window, as a user dragging the terminal's edge gives
  // it; captures have the new size from then on.
  void Resize(int cols, int rows);

  // The screen as rows lines of exactly cols cells each (UTF-8 text).
  std::vector<std::string> Capture() const;
  // Raw capture-pane -e output (SGR sequences included).
  std::string CaptureWithColours() const;
  // The screen cell by cell: [row - 1][col - 1].
  std::vector<std::vector<TermCell>> CaptureCells() const;
  TermCell CellAt(int row, int col) const;

  // Text of `length` cells from (row, col) of a capture.
  static std::string TextAt(const std::vector<std::string>& screen, int row, int col, int length);
  std::string TextAt(int row, int col, int length) const {
    return TextAt(Capture(), row, col, length);
  }
  std::string Row(int row) const;  // without trailing blanks

  // Polls (every 20 ms) until the condition holds; false on timeout.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& condition,
               std::chrono::milliseconds timeout = kDefaultWait) const;
  // `text` anywhere on the screen.
  bool WaitForText(std::string_view text, std::chrono::milliseconds timeout = kDefaultWait) const;
  // `text` at (row, col).
  bool WaitForTextAt(int row, int col, std::string_view text,
                     std::chrono::milliseconds timeout = kDefaultWait) const;
  // Screen no longer shows `text` anywhere.
  bool WaitForTextGone(std::string_view text,
                       std::chrono::milliseconds timeout = kDefaultWait) const;

  PaneState State() const;
  // Process id of the pane's first process (the
  // wrapper shell, whose child is the program).
  int PanePid() const;
  // Whether the program has ended, and its exit status (-1 while it runs or
  // when it is unknown).
  bool Exited() const;
  int ExitStatus() const;
  bool WaitForExit(std::chrono::milliseconds timeout = kDefaultWait) const;

  // The screen with row numbers and a column ruler, for failure messages.
  std::string Dump() const;
  static std::string Dump(const std::vector<std::string>& screen);

 private:
  std::string Tmux(std::vector<std::string> args, bool must_succeed = true) const;

  Options options_;
  std::string socket_;
  std::filesystem::path socket_path_;  // tmux leaves the file behind
  std::filesystem::path status_dir_;   // exit status file of the shell wrapper
  bool started_ = false;
};

// Splits a UTF-8 text into one string per character.
std::vector<std::string> SplitUtf8(std::string_view text);

// Parses capture-pane -e output into rows x cols cells.
std::vector<std::vector<TermCell>> ParseColouredCapture(std::string_view capture, int rows,
                                                        int cols);

}  // namespace tnvx::testing
