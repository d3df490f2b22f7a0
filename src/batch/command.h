// What every batch command shares: its command line, its help text, its
// messages, the files of the installation directory, and one run of an engine
// from an input to an output with the progress bar.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "batch/arguments.h"
#include "batch/report.h"
#include "batch/streams.h"
#include "records/field_table_engine.h"
#include "records/rewrite_engine.h"

namespace tnvx::batch {

struct Command {
  std::string_view name;
  std::string_view summary;  // one line for "tnvx --help"
  int (*run)(std::span<const std::string> words);
};

// The commands, in the order "tnvx --help" lists them.
std::span<const Command> Commands();

// Writes text to standard output; when that fails, says so (once) and
// returns kExitRefused.
int PrintText(const Reporter& report, std::string_view text);

// Reads the command's words by its options (-v/--verbose is one of every
// command's). True when the command is to run; otherwise `exit` holds the
// status: 0 after --help printed `help`, 2 after a usage error.
bool ReadCommandLine(std::span<const std::string> words, std::span<const Option> options,
                     std::string_view help, Reporter& report, Arguments& args, int& exit);

// A data file (the RIS table): in an installed copy's data directory, else
// beside the program; "" when the program cannot tell where it is installed.
std::string DataFile(std::string_view name);
// The TNVX.CFG the menus read: the user's own, else the installation
// directory's.
std::string ConfigFile();

// Reads and checks the field table at `path` ("" when the installed one
// cannot be found; "-" standard input); false after the message.
bool LoadFieldTable(const Reporter& report, const std::string& path, FieldTable& table);
// The table given with --map, else the one installed with the program.
std::string FieldTablePath(const Arguments& args);
bool LoadFieldTable(const Reporter& report, const Arguments& args, FieldTable& table);

using Engine =
    std::function<RewriteResult(LineSource& in, ByteSink& out, const RewriteProgress& progress)>;

// After a run without failures: why its output is not to be written, "" when
// it is.
using Refusal = std::function<std::string()>;

// Opens `input` and then `output` ("-" for the standard streams), runs the
// engine with the progress bar, and replaces the output only when every
// byte was read and written (and `refusal`, when given, has nothing against
// it). Every failure is reported naming its file; the exit status comes
// back, and on success `counters` holds the final counts.
int RunEngine(const Reporter& report, std::string_view input, std::string_view output,
              const Engine& engine, RewriteCounters& counters, const Refusal& refusal = {});

// RunEngine from its input on, for an input opened elsewhere: `source` of
// `size` bytes (-1 unknown), `done` telling how many have been read.
int RunToOutput(const Reporter& report, std::string_view input, LineSource& source, int64_t size,
                const std::function<int64_t()>& done, std::string_view output, const Engine& engine,
                RewriteCounters& counters, const Refusal& refusal = {});

// The checks of a typed name that the menus make before they run: no
// wildcards, and not the operation's own output extension (".PRO", ".BRK",
// ".FMT"; "" for none). Reports and returns false when refused.
bool NameAccepted(const Reporter& report, std::string_view name, std::string_view own_extension);

// Refuses an output that is the same file as one of the command's inputs
// (the same device and inode: through "./", another directory, a symbolic or
// a hard link; "-" the standard stream, when it is a file), naming both,
// before anything is written. True when refused.
bool RefuseOutputOverInput(const Reporter& report, std::string_view input, std::string_view output);

// Reports an output's failed commit naming it; a failure after the new
// content got its name (the folder's sync) says that the file was written.
// Returns kExitRefused.
int CommitFailed(const Reporter& report, const Output& output, int number);

// The output named after `input` with `extension` (OutputFileName), or
// standard output ("-") for standard input.
std::string OutputNamedAfter(std::string_view input, std::string_view extension);

}  // namespace tnvx::batch
