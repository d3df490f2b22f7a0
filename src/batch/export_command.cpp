// tnvx export: record files (or reformatted .FMT files) as RIS, BibTeX or
// CSL-JSON, for reference managers and documents.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "batch/command.h"
#include "batch/commands.h"
#include "batch/export.h"
#include "batch/progress.h"
#include "files/files.h"

namespace tnvx::batch {
namespace {

// The format names here are written out by hand, as they are in the two usage messages of
// RunExportCommand. A new Format needs all of these changed, and a case in FormatName too.
constexpr std::string_view kHelp =
    R"(Usage: tnvx export [OPTION]... RECORDS... --format FORMAT
Writes the records of record files, or of reformatted .FMT files, in one of
the formats reference managers and documents read, every tagged field joined
into one line first (as tnvx reformat does) and named through the field
table:

  ris       RIS, as tnvx ris writes it (.RIS)
  bibtex    BibTeX (.BIB): one entry per record, a citation key unique in the
            file and the same on every run (first author's family name,
            year, first word of the title; a, b ... after a key given
            before), TeX's special characters escaped, UTF-8
  csl-json  CSL-JSON (.JSON): one array of one object per record, as
            citation processors (pandoc, Zotero) read it

  --format FORMAT    ris, bibtex or csl-json (required)
  -o, --output FILE  one file ("-": standard output) for the records of all
                     RECORDS, in their order; without it each is written to
                     a file named after it with the format's extension
                     (capture.PRO gives capture.BIB), or to standard output
                     for standard input
  --map FILE         the field table to use instead of the one installed
                     with the program (ris_map.txt, whose comments describe
                     its lines); "-" reads it from standard input
  -v, --verbose      tell what was written
  -h, --help         this text

"-" reads standard input (then the only RECORDS). A field the table does not
map for the format goes to its notes with the tag kept. An output is never
one of the inputs.
)";

std::string_view FormatName(Format format) {
  switch (format) {
    case Format::kRis:
      return "RIS";
    case Format::kBibtex:
      return "BibTeX";
    case Format::kCslJson:
      return "CSL-JSON";
  }
  // Reached only by a value outside the three enumerators; the caller then puts an empty name into
  // its message.
  return {};
}

// The records of `inputs`, in turn, into one output; the exit status.
int ExportTo(const Reporter& report, std::span<const std::string> inputs, const std::string& output,
             Format format, const FieldTable& table) {
  // Every input is held against the output before the output is opened, so a clash with the last
  // input is refused as early as one with the first.
  for (const std::string& input : inputs)
    if (RefuseOutputOverInput(report, input, output)) return kExitRefused;
  Output out;
  if (!out.Open(output)) return report.FileError(ShownOutputName(output), DosErrorNumber());
  // The writer keeps writing into the sink of `out`, so `out` is declared first and destroyed
  // last.
  const std::unique_ptr<RecordWriter> writer = MakeRecordWriter(format, table, out.Sink());
  int64_t total = 0;
  for (const std::string& input : inputs) {
    // One input of unknown size makes the whole total unknown, and it stays so: sizes 100, -1 and
    // 50 take the total to 100, -1 and again -1. The bar then shows bytes without a percentage.
    const int64_t size = IsStandardStream(input) ? -1 : SizeOfFile(input);
    total = size < 0 || total < 0 ? -1 : total + size;
  }
  ProgressBar bar(
      inputs.size() == 1 ? ShownInputName(inputs[0]) : std::to_string(inputs.size()) + " files",
      total);
  // The common way out for failures inside the run. The bar is taken off before the message is
  // printed, so that the two do not share a line, and the output is given up before the status is
  // returned.
  const auto failed = [&](std::string_view name, int error) {
    bar.Finish();
    out.Abandon();
    return report.FileError(name, error);
  };
  // Begin and End are called once around all inputs, not once per input, so several record files
  // make one document, such as the single array of CSL-JSON.
  writer->Begin();
  int64_t records = 0;
  int64_t before = 0;  // bytes of the inputs done
  std::vector<std::string> empty;
  for (const std::string& input : inputs) {
    Input in;
    // Standard input is copied to a file first, so that it is read in blocks
    // as a record file is (a long line held once).
    if (!in.OpenCopy(input)) return failed(input, DosErrorNumber());
    // The engine reports progress within the current input only; `before` adds the inputs already
    // finished, so the bar does not fall back when the next one starts.
    const ExportResult result = ExportRecords(
        in.Source(), *writer, [&](const RewriteCounters&) { bar.Update(before + in.Done()); });
    if (result.rewrite.read_error != 0)
      return failed(ShownInputName(input), result.rewrite.read_error);
    if (result.rewrite.write_error != 0)
      return failed(ShownOutputName(out.FileName()), result.rewrite.write_error);
    // An input without records does not stop the run. It is remembered and reported after the
    // loop, when the bar is off the line and it is known whether the others gave any records.
    if (result.records == 0) empty.push_back(input);
    records += result.records;
    // A negative size counts as 0, so that it cannot move the progress backwards.
    before += std::max<int64_t>(in.Size(), 0);
  }
  // Ending the document may fail as any other write may, so it is checked before the output is
  // committed.
  if (!writer->End())
    return failed(ShownOutputName(out.FileName()), FailureNumber(writer->Error()));
  bar.Finish();
  const std::string why = "holds no records (no \"Record -\" line)";
  for (const std::string& input : empty)
    report.Refused(
        ShownInputName(input),
        records == 0 ? why + "; no " + std::string(FormatName(format)) + " written" : why);
  // With no record in any input the finished but empty document is given up instead of being
  // committed.
  if (records == 0) {
    out.Abandon();
    return kExitRefused;
  }
  if (!out.Commit()) return CommitFailed(report, out, DosErrorNumber());
  report.Done(
      (inputs.size() == 1 ? ShownInputName(inputs[0]) : std::to_string(inputs.size()) + " files") +
      ": " + std::to_string(records) + " " + std::string(FormatName(format)) +
      " records written to " + ShownOutputName(output));
  // The status can be kExitRefused although the output was written: of two inputs, one with 5
  // records and one with none, the 5 are committed and the empty one still shows in the status.
  return empty.empty() ? kExitDone : kExitRefused;
}

int RunExport(std::span<const std::string> words) {
  return RunExportCommand(words, "export", std::nullopt, kHelp);
}

}  // namespace

int RunExportCommand(std::span<const std::string> words, std::string_view command,
                     std::optional<Format> fixed, std::string_view help) {
  static constexpr Option kWithFormat[] = {
      {"output", 'o', true}, {"map", 0, true}, {"format", 0, true}};
  Reporter report(command);
  Arguments args;
  int exit = kExitDone;
  // "format" must stay the last option of the array: a command with a fixed format sees only the
  // first two, so --format is unknown to it.
  const std::span<const Option> options(kWithFormat, fixed ? 2 : 3);
  if (!ReadCommandLine(words, options, help, report, args, exit)) return exit;
  // kRis is only a starting value when no format is fixed; the block below replaces it or returns.
  Format format = fixed.value_or(Format::kRis);
  if (!fixed) {
    const std::optional<std::string> named = args.Value("format");
    if (!named) return report.Usage("name the format with --format ris, bibtex or csl-json");
    if (!FormatNamed(*named, format))
      return report.Usage("\"" + *named + "\" is not a format: ris, bibtex or csl-json");
  }
  if (args.names.empty()) return report.Usage("no record file named");
  for (const std::string& input : args.names)
    if (IsStandardStream(input) && args.names.size() > 1)
      return report.Usage("\"-\" (standard input) is the only record file of its run");
  const std::optional<std::string> chosen = args.Value("output");
  const std::string_view extension = FormatExtension(format);
  // Only a name made here can be the input's own.
  for (const std::string& input : args.names)
    if (!NameAccepted(report, input, chosen ? "" : extension)) return kExitRefused;
  // The field table is read by the run as well, so it is checked like an input: it may not share
  // standard input with the records, nor be any output the run will write.
  const std::string map = FieldTablePath(args);
  for (const std::string& input : args.names) {
    if (IsStandardStream(input) && IsStandardStream(map))
      return report.Usage("the records and the table cannot both come from standard input");
    if (RefuseOutputOverInput(report, map, chosen ? *chosen : OutputNamedAfter(input, extension)))
      return kExitRefused;
  }
  // Loaded once and used for every output. A table that fails to load ends the run before ExportTo
  // has opened anything.
  FieldTable table;
  if (!LoadFieldTable(report, map, table)) return kExitRefused;
  if (chosen) return ExportTo(report, args.names, *chosen, format, table);
  // Each record file to its own output; one that fails does not stop the
  // others.
  for (const std::string& input : args.names) {
    // A span of one string over the element in args.names, so ExportTo handles one file and many
    // in the same way.
    const int one =
        ExportTo(report, std::span(&input, 1), OutputNamedAfter(input, extension), format, table);
    // The largest status of the files is kept, so a later success does not hide an earlier
    // failure.
    exit = std::max(exit, one);
  }
  return exit;
}

const Command kExportCommand{"export", "record files to RIS, BibTeX or CSL-JSON", RunExport};

}  // namespace tnvx::batch
