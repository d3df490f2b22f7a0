// tnvx renumber, breaks and reformat: the record-file rewriters of the main
// menu (R) and the format changes sub-menu (F 2, F 1).
#include <string>

#include "batch/command.h"
#include "batch/commands.h"
#include "files/files.h"
#include "files/text.h"
#include "records/page_break_engine.h"
#include "records/reformat_engine.h"
#include "records/renumber_engine.h"

namespace tnvx::batch {
namespace {

constexpr std::string_view kRenumberHelp =
    R"(Usage: tnvx renumber [OPTION]... IN OUT
Copies the record file IN to OUT with its records numbered 1, 2, 3 ... again,
as the main menu's R does: every line holding "Record -" becomes the header
line "Record - N"; every other line is cleaned as the filters clean it. OUT is
used as given (no extension is added) and may not be the file IN itself. "-"
for IN reads standard input, "-" for OUT writes standard output.

  -v, --verbose      tell what was written
  -h, --help         this text
)";

constexpr std::string_view kBreaksHelp =
    R"(Usage: tnvx breaks [OPTION]... RECORDS N
Copies the record file RECORDS with a form feed before every N-th record
(N from 0 to 99), so that each printed page starts with a record, as the
format changes sub-menu's choice 2 does. The copy is named after RECORDS with
the extension .BRK (capture.PRO gives capture.BRK beside it); "-" reads
standard input and writes standard output.

  -v, --verbose      tell what was written
  -h, --help         this text
)";

constexpr std::string_view kReformatHelp =
    R"(Usage: tnvx reformat [OPTION]... RECORDS...
Joins every tagged field of each record file into one line, shortens runs of
blanks and turns the service's marks | ^ _ into punctuation, as the format
changes sub-menu's choice 1 does. Each copy is named after its record file
with the extension .FMT (capture.PRO gives capture.FMT beside it); "-" reads
standard input and writes standard output.

  -v, --verbose      tell what was written
  -h, --help         this text
)";

// Builds the -v line from the counters of a finished run, for example "capture.PRO: 120 lines, 7
// records, written to capture.BRK". It is read after the engine returns, so line_number serves as
// the total.
std::string Report(std::string_view input, std::string_view output, const RewriteCounters& c) {
  return ShownInputName(input) + ": " + std::to_string(c.line_number) + " lines, " +
         std::to_string(c.record_count) + " records, written to " + ShownOutputName(output);
}

// The engine starts only after the command line, the count of names and both names have passed;
// until then a return leaves OUT unopened by this function.
int RunRenumber(std::span<const std::string> words) {
  Reporter report("renumber");
  Arguments args;
  int exit = kExitDone;
  // False ends the command with the status the call left in exit.
  if (!ReadCommandLine(words, {}, kRenumberHelp, report, args, exit)) return exit;
  if (args.names.size() != 2) return report.Usage("give the record file and the name of its copy");
  const std::string& input = args.names[0];
  const std::string& output = args.names[1];
  // The extension is empty because OUT is used as given, unlike .BRK and .FMT below. The || stops
  // at the first refused name, so one run reports IN or OUT, not both.
  if (!NameAccepted(report, input, {}) || !NameAccepted(report, output, {})) return kExitRefused;
  RewriteCounters counters;
  exit = RunEngine(report, input, output, RenumberRecords, counters);
  if (exit == kExitDone) report.Done(Report(input, output, counters));
  return exit;
}

// "0" to "99": the per-page field holds two digits.
bool RecordsPerPage(std::string_view text, int& n) {
  // The length test also bounds the value: "7" and "07" both give 7, while "", "100", "-1" and "5
  // " are refused. On refusal n keeps its old value.
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  n = static_cast<int>(NumericValue(text));
  return true;
}

// The second word is a number here and the output name is derived from the first. The number is
// checked before the name, so a bad N ends as a usage error even when the file name would be
// refused as well.
int RunBreaks(std::span<const std::string> words) {
  Reporter report("breaks");
  Arguments args;
  int exit = kExitDone;
  if (!ReadCommandLine(words, {}, kBreaksHelp, report, args, exit)) return exit;
  if (args.names.size() != 2) return report.Usage("give the record file and the records per page");
  const std::string& input = args.names[0];
  int per_page = 0;
  if (!RecordsPerPage(args.names[1], per_page))
    return report.Usage("records per page: a number from 0 to 99, not \"" + args.names[1] + "\"");
  if (!NameAccepted(report, input, ".BRK")) return kExitRefused;
  const std::string output = OutputNamedAfter(input, ".BRK");
  RewriteCounters counters;
  // The engine is called with a source, a sink and a progress object only, so the lambda carries
  // per_page along as the extra argument of InsertPageBreaks.
  exit = RunEngine(
      report, input, output,
      [per_page](LineSource& in, ByteSink& out, const RewriteProgress& progress) {
        return InsertPageBreaks(in, out, per_page, progress);
      },
      counters);
  if (exit == kExitDone) report.Done(Report(input, output, counters));
  return exit;
}

// Takes one or more record files and goes on after one has failed, so exit gathers the outcome of
// the whole run.
int RunReformat(std::span<const std::string> words) {
  Reporter report("reformat");
  Arguments args;
  int exit = kExitDone;
  if (!ReadCommandLine(words, {}, kReformatHelp, report, args, exit)) return exit;
  if (args.names.empty()) return report.Usage("no record file named");
  // All names are looked at before the first engine run, so "a.PRO -" ends as a usage error
  // without a.FMT having been written. A single "-" passes.
  for (const std::string& input : args.names)
    if (IsStandardStream(input) && args.names.size() > 1)
      return report.Usage("\"-\" (standard input) is the only record file of its run");
  for (const std::string& input : args.names) {
    if (!NameAccepted(report, input, ".FMT")) {
      exit = kExitRefused;
      continue;
    }
    const std::string output = OutputNamedAfter(input, ".FMT");
    // Declared inside the loop so that the counts of one file do not run on into the next.
    RewriteCounters counters;
    const int one = RunEngine(report, input, output, ReformatRecords, counters);
    if (one == kExitDone) report.Done(Report(input, output, counters));
    // The higher status wins: a 1 from the first file stays 1 when the second returns 0.
    exit = std::max(exit, one);
  }
  return exit;
}

}  // namespace

// A const object at namespace scope is local to its source file by default, so other files can use
// these commands only through an extern declaration seen above. The name is also given to Reporter
// in the Run function; change both together.
const Command kRenumberCommand{"renumber", "a record file with its records numbered 1, 2, 3 again",
                               RunRenumber};
const Command kBreaksCommand{"breaks", "a form feed before every N records (.BRK)", RunBreaks};
const Command kReformatCommand{"reformat", "tagged fields joined into one line each (.FMT)",
                               RunReformat};

}  // namespace tnvx::batch
