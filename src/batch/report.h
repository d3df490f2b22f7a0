// What a batch command tells on standard error, and its exit status.
#pragma once

#include <string>
#include <string_view>

namespace tnvx::batch {

// Exit status of a command.
enum Exit : int {
  kExitDone = 0,
  kExitRefused = 1,  // an input refused, or a file that could not be read or written
  kExitUsage = 2,    // the command line itself is wrong
};

// The messages name the program and the command: "tnvx filter: ...".
class Reporter {
 public:
  explicit Reporter(std::string_view command) : command_(command) {}

  // "tnvx filter: NAME: Error 53 occurred: File not found", and "; " and
  // `then` when given: what the failure left. Returns kExitRefused.
  int FileError(std::string_view name, int number, std::string_view then = {}) const;
  // "tnvx filter: NAME: WHY". Returns kExitRefused.
  int Refused(std::string_view name, std::string_view why) const;
  // A note that changes nothing of the exit status: "tnvx index: NAME: WHAT".
  void Note(std::string_view name, std::string_view what) const;
  // "tnvx filter: WHY" and where to read more. Returns kExitUsage.
  int Usage(std::string_view why) const;
  // What the screens report after a run, on standard error when asked for (-v).
  void Done(std::string_view text) const;
  bool verbose = false;

 private:
  std::string Program() const;  // "tnvx filter", or "tnvx" for the program itself
  void Line(std::string_view text) const;
  std::string command_;
};

// Writes all of `text` to standard error in as few writes as it takes (one,
// usually), so the lines of runs in parallel do not mix.
void WriteStandardError(std::string_view text);

// A name as it may go to a terminal: control characters (a name can hold an
// escape sequence) become "?".
std::string PrintableName(std::string_view name);

// How a name is shown in messages: as given, "standard input/output" for "-".
std::string ShownInputName(std::string_view name);
std::string ShownOutputName(std::string_view name);

}  // namespace tnvx::batch
