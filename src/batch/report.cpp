/*
 * Builds the messages a batch command prints and hands back the exit status that goes with them.
 * FileError, Refused, Note and Done pass their text to Line, which puts the program name in front
 * and cleans the text; Usage writes for itself, because its message spans two lines and cleaning
 * would turn the line break into "?". The finished text goes out through WriteStandardError.
 */
#include "batch/report.h"

#include <unistd.h>

#include <string>

#include "batch/streams.h"
#include "files/errors.h"

namespace tnvx::batch {

void WriteStandardError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    // A short write goes on with the remainder; a failed one drops it.
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

std::string Reporter::Program() const {
  return command_.empty() ? "tnvx" : "tnvx " + command_;
}

// Every message is cleaned here, once: names, option values and table lines
// reach it from many places.
void Reporter::Line(std::string_view text) const {
  WriteStandardError(Program() + ": " + PrintableName(text) + "\n");
}

std::string PrintableName(std::string_view name) {
  std::string out(name);
  // The cast keeps bytes from 128 up, as in UTF-8 names: where char is signed they would count as
  // below 32.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

int Reporter::FileError(std::string_view name, int number, std::string_view then) const {
  const int shown = FailureNumber(number);
  std::string text =
      std::string(name) + ": " + ErrorLine(shown) + ": " + std::string(ErrorWords(shown));
  if (!then.empty()) text += "; " + std::string(then);
  Line(text);
  return kExitRefused;
}

int Reporter::Refused(std::string_view name, std::string_view why) const {
  Line(std::string(name) + ": " + std::string(why));
  return kExitRefused;
}

void Reporter::Note(std::string_view name, std::string_view what) const {
  Line(std::string(name) + ": " + std::string(what));
}

int Reporter::Usage(std::string_view why) const {
  WriteStandardError(Program() + ": " + PrintableName(why) + "\nTry '" + Program() + " --help'.\n");
  return kExitUsage;
}

void Reporter::Done(std::string_view text) const {
  if (verbose) Line(text);
}

std::string ShownInputName(std::string_view name) {
  return IsStandardStream(name) ? "standard input" : std::string(name);
}

std::string ShownOutputName(std::string_view name) {
  return IsStandardStream(name) ? "standard output" : std::string(name);
}

}  // namespace tnvx::batch
