// tnvx ris: a record file (or a reformatted .FMT file) as RIS, for reference
// managers.
#include <unistd.h>

#include <string>

#include "batch/command.h"
#include "batch/commands.h"
#include "files/files.h"
#include "records/ris_engine.h"

namespace tnvx::batch {
namespace {

constexpr std::string_view kHelp =
    R"(Usage: tnvx ris [OPTION]... RECORDS
Writes the records of a record file, or of a reformatted .FMT file, as RIS,
the format reference managers import: one RIS record per record, TY first and
ER last, every tagged field joined into one line first (as tnvx reformat
does) and its tag mapped to a RIS tag by the mapping table; lines end with
CR LF, the text is UTF-8. "-" reads standard input.

  -o, --output FILE  the RIS file ("-": standard output); without it the file
                     is named after RECORDS with the extension .RIS, or is
                     standard output for standard input
  --map FILE         the mapping table to use instead of the one installed
                     beside the program (ris_map.txt, whose comments describe
                     its lines); "-" reads it from standard input
  -v, --verbose      tell what was written
  -h, --help         this text

A tag the table does not map goes to N1 with the tag kept; TY comes from the
field the table names as the document type, JOUR when there is none.
)";

// Reads and checks the mapping table; false after the message.
bool LoadTable(const Reporter& report, const std::string& path, RisTable& table) {
  std::string bytes;
  if (path.empty()) {
    report.FileError(kRisTableName, kErrorFileNotFound);
    return false;
  }
  if (!(IsStandardStream(path) ? ReadAll(STDIN_FILENO, bytes) : ReadWholeFile(path, bytes))) {
    report.FileError(ShownInputName(path), DosErrorNumber());
    return false;
  }
  RisTableError error;
  if (!ParseRisTable(bytes, table, error)) {
    report.Refused(ShownInputName(path) + ":" + std::to_string(error.line),
                   "bad line: " + error.what);
    return false;
  }
  return true;
}

int RunRis(std::span<const std::string> words) {
  static constexpr OptionSpec kOptions[] = {{"output", 'o', true}, {"map", 0, true}};
  Reporter report("ris");
  Arguments args;
  int exit = kExitDone;
  if (!ReadCommandLine(words, kOptions, kHelp, report, args, exit)) return exit;
  if (args.names.size() != 1) return report.Usage("give one record file");
  const std::string& input = args.names[0];
  const std::optional<std::string> chosen = args.Value("output");
  const std::string map = args.Value("map").value_or(InstallationFile(kRisTableName));
  if (IsStandardStream(input) && IsStandardStream(map))
    return report.Usage("the records and the table cannot both come from standard input");
  // Only a name made here can be the input's own.
  if (!NameAccepted(report, input, chosen ? "" : ".RIS")) return kExitRefused;
  const std::string output = chosen ? *chosen : OutputNamedAfter(input, ".RIS");
  if (RefuseOutputOverInput(report, map, output)) return kExitRefused;
  RisTable table;
  if (!LoadTable(report, map, table)) return kExitRefused;

  int64_t records = 0;
  RewriteCounters counters;
  exit = RunEngine(
      report, input, output,
      [&](LineSource& in, ByteSink& out, const RewriteProgress& progress) {
        const RisResult result = WriteRis(in, table, out, progress);
        records = result.records;
        return result.rewrite;
      },
      counters,
      [&] {
        return records == 0 ? std::string("holds no records (no \"Record -\" line); no RIS written")
                            : std::string();
      });
  if (exit == kExitDone)
    report.Done(ShownInputName(input) + ": " + std::to_string(records) +
                " RIS records written to " + ShownOutputName(output));
  return exit;
}

}  // namespace

const Command kRisCommand{"ris", "record file to RIS, for reference managers", RunRis};

}  // namespace tnvx::batch
