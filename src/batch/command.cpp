/*
 * Gives the batch commands one way to read their words, load the field table, check file names and
 * carry an engine's output to disk. RunEngine opens the input and hands it to RunToOutput, which
 * compares the two files before it opens the output, then runs the engine and either abandons or
 * commits the result. Failures go out through the Reporter, whose return value serves as the exit
 * status, so a caller passes it on and prints nothing more.
 */
#include "batch/command.h"

#include <unistd.h>

#include <vector>

#include "batch/progress.h"
#include "files/files.h"
#include "shell/config_engine.h"

namespace tnvx::batch {

int PrintText(const Reporter& report, std::string_view text) {
  DescriptorSink out(STDOUT_FILENO);
  // Flush is part of the test because text still held in the sink can fail to go out only then.
  if (out.Write(text) && out.Flush()) return kExitDone;
  return report.FileError(ShownOutputName(kStandardStream), out.Error());
}

bool ReadCommandLine(std::span<const std::string> words, std::span<const Option> options,
                     std::string_view help, Reporter& report, Arguments& args, int& exit) {
  std::vector<Option> all(options.begin(), options.end());
  all.push_back({"verbose", 'v', false});
  std::string error;
  if (!ParseArguments(words, all, args, error)) {
    exit = report.Usage(error);
    return false;
  }
  if (args.Has("help")) {
    exit = PrintText(report, help);
    return false;
  }
  report.verbose = args.Has("verbose");
  return true;
}

std::string DataFile(std::string_view name) {
  return FileInDirectory(FindInstallation().data_dir, name);
}

std::string ConfigFile() {
  const Installation where = FindInstallation();
  return ConfigToRead(PlacesOfConfig(where.program_dir, UserConfigDirectory(), where.installed()));
}

bool LoadFieldTable(const Reporter& report, const std::string& path, FieldTable& table) {
  std::string bytes;
  // An empty path has no name to show, so the message falls back on the table's own file name.
  if (path.empty()) {
    report.FileError(kFieldTableName, kErrorFileNotFound);
    return false;
  }
  if (!(IsStandardStream(path) ? ReadAll(STDIN_FILENO, bytes) : ReadWholeFile(path, bytes))) {
    report.FileError(ShownInputName(path), DosErrorNumber());
    return false;
  }
  FieldTableError error;
  if (!ParseFieldTable(bytes, table, error)) {
    report.Refused(ShownInputName(path) + ":" + std::to_string(error.line),
                   "bad line: " + error.what);
    return false;
  }
  return true;
}

std::string FieldTablePath(const Arguments& args) {
  // value_or takes an argument that is already evaluated, so the installation is looked up even
  // when --map is given. An empty result is left for LoadFieldTable to report.
  return args.Value("map").value_or(DataFile(kFieldTableName));
}

bool LoadFieldTable(const Reporter& report, const Arguments& args, FieldTable& table) {
  return LoadFieldTable(report, FieldTablePath(args), table);
}

bool NameAccepted(const Reporter& report, std::string_view name, std::string_view own_extension) {
  if (IsStandardStream(name)) return true;
  if (HasWildcards(name)) {
    report.Refused(name, "the wildcards * and ? do not work here; give each file's own name");
    return false;
  }
  if (NameHoldsExtension(name, own_extension)) {
    report.Refused(name, "the input must not have a " + std::string(own_extension) +
                             " extension: the output is named after it with " +
                             std::string(own_extension) + ", so the files would have one name");
    return false;
  }
  return true;
}

namespace {

// The file a name of the command line stands for: "-" the standard stream
// open on `standard` (only when it is a regular file), else the named file.
std::optional<FileIdentity> IdentityOfArgument(std::string_view name, int standard) {
  return IsStandardStream(name) ? IdentityOfDescriptor(standard) : IdentityOf(name);
}

}  // namespace

bool RefuseOutputOverInput(const Reporter& report, std::string_view input,
                           std::string_view output) {
  const std::optional<FileIdentity> in = IdentityOfArgument(input, STDIN_FILENO);
  // Two empty optionals compare equal, so without the test of `in` two pipes would count as one
  // file and be refused.
  if (!in || in != IdentityOfArgument(output, STDOUT_FILENO)) return false;
  report.Refused(ShownOutputName(output),
                 "is the same file as the input " + ShownInputName(input) + "; nothing is written");
  return true;
}

int CommitFailed(const Reporter& report, const Output& output, int number) {
  return report.FileError(
      ShownOutputName(output.FileName()), number,
      output.Replaced() ? "the file was written, but its folder's entry may not be on disk yet"
                        : "");
}

std::string OutputNamedAfter(std::string_view input, std::string_view extension) {
  return IsStandardStream(input) ? std::string(kStandardStream) : OutputFileName(input, extension);
}

int RunEngine(const Reporter& report, std::string_view input, std::string_view output,
              const Engine& engine, RewriteCounters& counters, const Refusal& refusal) {
  // Has to live until RunToOutput returns, since both the source and the progress function refer
  // to it.
  Input in;
  if (!in.Open(input)) return report.FileError(input, DosErrorNumber());
  return RunToOutput(
      report, input, in.Source(), in.Size(), [&in] { return in.Done(); }, output, engine, counters,
      refusal);
}

int RunToOutput(const Reporter& report, std::string_view input, LineSource& source, int64_t size,
                const std::function<int64_t()>& done, std::string_view output, const Engine& engine,
                RewriteCounters& counters, const Refusal& refusal) {
  if (RefuseOutputOverInput(report, input, output)) return kExitRefused;
  Output out;
  if (!out.Open(output)) return report.FileError(ShownOutputName(output), DosErrorNumber());
  ProgressBar bar(ShownInputName(input), size);
  // The engine's counters are ignored here: the bar moves by bytes read, the unit of `size`.
  const RewriteResult result =
      engine(source, out.Sink(), [&](const RewriteCounters&) { bar.Update(done()); });
  bar.Finish();
  // A read error is looked at first, and so is the one reported when both are set. Either way the
  // output is abandoned before the message.
  if (result.read_error != 0) {
    out.Abandon();
    return report.FileError(ShownInputName(input), result.read_error);
  }
  if (result.write_error != 0) {
    out.Abandon();
    return report.FileError(ShownOutputName(out.FileName()), result.write_error);
  }
  // An empty std::function counts as false, so the default argument means no check. The refusal is
  // asked only after a full run, and can still stop the commit.
  if (refusal) {
    if (const std::string why = refusal(); !why.empty()) {
      out.Abandon();
      return report.Refused(ShownInputName(input), why);
    }
  }
  if (!out.Commit()) return CommitFailed(report, out, DosErrorNumber());
  // Set only after the commit, so a caller's counters stay untouched when a step fails.
  counters = result.counters;
  return kExitDone;
}

}  // namespace tnvx::batch
