// The batch command line: "tnvx COMMAND ..." runs one operation of the menus
// on files, without a screen, and exits.
#pragma once

#include <span>
#include <string>

namespace tnvx::batch {

// True when the words after the program name are for the batch command line.
// No words, or only the menus' options ("/B" and "/W" in either case,
// "--whole-files"), start the menus.
bool IsBatchCommandLine(std::span<const std::string> words);

// Runs the command line; returns the exit status: 0 done, 1 an input refused
// or a file not written, 2 a usage error.
int RunBatch(std::span<const std::string> words);

}  // namespace tnvx::batch
