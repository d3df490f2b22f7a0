// tnvx index, keep and select: the record tools of the main menu (the
// sifter's index and keep keys, the keyword selector) on a record file.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/command.h"
#include "batch/commands.h"
#include "batch/progress.h"
#include "files/files.h"
#include "files/limits.h"
#include "files/text.h"
#include "records/index_engine.h"
#include "records/keep_engine.h"
#include "records/select_engine.h"

namespace tnvx::batch {
namespace {

// The 16383 in this text, in the two help texts below and in the note of OpenRecordFile is written
// out by hand, not taken from FileLimits, so a change of the limit has to be made in all four.
constexpr std::string_view kIndexHelp =
    R"(Usage: tnvx index [OPTION]... RECORDS
Builds the record index of a record file, as the sifter and the keyword
selector build it, and writes the index file beside it, named after it with
the extension .ndx (capture.PRO gives capture.ndx), which both tools load
with Shft-F10 instead of scanning the file again. The record file's name must
hold .PRO; the first 16383 lines are indexed. "-" reads standard input and
writes the index file to standard output.

  --print            also list each record's number, start line, end line and
                     offset on standard output (not with "-")
  --whole-files      index every line, as tnvx --whole-files does (its index
                     file is then for a run with that option)
  -v, --verbose      tell what was written
  -h, --help         this text
)";

constexpr std::string_view kKeepHelp =
    R"(Usage: tnvx keep [OPTION]... RECORDS N... -o KEEP
Appends the records numbered N of the record file RECORDS to the keep file
KEEP, in the order given, as the sifter's Keep key does: all lines of each
record, and an empty line after a record whose last line is not empty. KEEP
is created when it does not exist and is never rewritten: the records are all
appended, or none (a run that fails leaves KEEP as it was). A record may be
kept more than once, up to twice as many keeps as the file has records. "-"
for RECORDS reads standard input.

  -o, --output KEEP  the keep file (its name is used as given; "-": standard
                     output)
  --whole-files      the records of every line of the file, not only of its
                     first 16383 lines
  -v, --verbose      tell what was kept
  -h, --help         this text
)";

// The three terms and 20 characters named here are enforced by ReadNest through kTermsPerNest and
// kTermWidth, whose messages also spell the numbers out.
constexpr std::string_view kSelectHelp =
    R"(Usage: tnvx select [OPTION]... RECORDS --nest1 TERMS -o SELECT
Copies every record of RECORDS that matches the terms into the select file
SELECT, as the keyword selector does: a record is written when it holds a
term of nest 1, and a term of nest 2 (when nest 2 has any), and no term of
nest 3. A term matches whole words without regard to case; a term ending in
"*" matches every word that begins with it. Each nest holds up to three terms
of at most 20 characters, separated by commas, none with a blank. As the
selector does, the index file of RECORDS (.ndx) is written too. "-" for
RECORDS reads standard input (and writes no index file).

  --nest1 TERMS      the terms of which one must occur (required)
  --nest2 TERMS      ... and of which one must occur as well
  --nest3 TERMS      ... and of which none may occur
  -o, --output FILE  the select file (its name is used as given; it is
                     replaced, and may not be the record file; "-": standard
                     output)
  --whole-files      search the records of every line of the file, not only
                     of its first 16383 lines
  -v, --verbose      tell what was written
  -h, --help         this text

Example:
  tnvx select capture.PRO --nest1 'soil,erosion*' --nest3 review -o soil.txt
)";

// The option that lifts the limits, as the menus' --whole-files does.
constexpr std::string_view kWholeFiles = "whole-files";

FileLimits LimitsOf(const Arguments& args) {
  return MainProgramLimits(args.Has(kWholeFiles));
}

// A record file opened and indexed as the sifter and the selector accept it.
struct RecordFile {
  // The index holds line numbers and offsets into this file, so the two are kept together and the
  // file stays open as long as the index is used.
  LineReader file;
  RecordIndex index;
};

// The checks and the scan of the record tools' first screen; false after the
// message, with the exit status in `exit`. "-" is standard input, read into a
// file of its own first: the tools read a record again by its offset.
bool OpenRecordFile(const Reporter& report, const std::string& name, std::string_view verb,
                    const FileLimits& limits, RecordFile& records, int& exit) {
  // Set first, so that each return of false below carries it. It is still kExitRefused when the
  // function returns true: the caller must set its own status after a success and not return
  // `exit` as it finds it.
  exit = kExitRefused;
  if (!NameAccepted(report, name, {})) return false;
  const std::string shown = ShownInputName(name);
  const bool standard = IsStandardStream(name);
  // Standard input has no name to hold an extension, so only named files are checked.
  if (!standard && !NameHoldsExtension(name, ".PRO")) {
    report.Refused(name, "the record tools need a .PRO file prepared by the filter");
    return false;
  }
  if (!(standard ? records.file.OpenCopyOf(STDIN_FILENO, name) : records.file.Open(name))) {
    report.FileError(shown, DosErrorNumber());
    return false;
  }
  // The size of standard input is given as unknown, so its bar shows bytes without a percentage.
  ProgressBar bar(shown, standard ? -1 : SizeOfFile(name));
  records.index.Reset();
  const IndexScanResult scan = BuildRecordIndex(
      records.file, records.index,
      [&](const IndexScanProgress&) { bar.Update(records.file.Offset()); }, limits.record_lines);
  bar.Finish();
  // The read error is looked at before the counts, because a scan that broke off early could
  // otherwise be reported as an empty file.
  if (scan.error != 0) {
    report.FileError(shown, scan.error);
    return false;
  }
  // A file without lines and a file with lines but no records get different messages, so this test
  // has to come before the one on the record count.
  if (scan.total_lines == 0) {
    report.Refused(shown, "is a zero-length file and cannot be " + std::string(verb));
    return false;
  }
  // Only a note: the run goes on with the records that were indexed.
  if (scan.over_limit)
    report.Note(shown, "has " + std::to_string(scan.total_lines) +
                           " lines: the records before line 16383 are processed, the rest is left"
                           " (--whole-files takes every line)");
  if (records.index.count == 0) {
    report.Refused(shown, "holds no records and cannot be " + std::string(verb));
    return false;
  }
  return true;
}

// The index file named after the record file beside it (standard output for
// standard input); false after the message.
bool SaveIndex(const Reporter& report, const std::string& record_file, const RecordIndex& index) {
  // "-" is passed on unchanged, and the index then goes to standard output; a named file gets the
  // index name made from its own.
  const std::string index_file =
      IsStandardStream(record_file) ? record_file : IndexFileName(record_file);
  if (RefuseOutputOverInput(report, record_file, index_file)) return false;
  // Written first and committed last. Each of the three steps can fail, and each reports its own
  // error before false is returned.
  Output out;
  if (!out.Open(index_file)) {
    report.FileError(ShownOutputName(index_file), DosErrorNumber());
    return false;
  }
  // A fresh run has loaded no index: its current record is 0, as the
  // selector writes it.
  if (!WriteRecordIndex(out.Sink(), index, 0)) {
    report.FileError(ShownOutputName(out.FileName()), out.Error());
    return false;
  }
  if (!out.Commit()) {
    CommitFailed(report, out, DosErrorNumber());
    return false;
  }
  return true;
}

std::string IndexListing(const RecordIndex& index) {
  std::string text = "  record     start       end        offset\n";
  // Wide enough for any values: four numbers of up to 20 characters, six blanks between them, the
  // line end and the closing zero make 88.
  char line[96];
  // Records are numbered from 1 and stand in the slot of their number, so the loop starts at 1 and
  // includes the count.
  for (int64_t r = 1; r <= index.count; ++r) {
    const IndexEntry& e = index.slots[static_cast<size_t>(r)];
    std::snprintf(line, sizeof line, "%8lld  %8lld  %8lld  %12lld\n", static_cast<long long>(r),
                  static_cast<long long>(e.start_line), static_cast<long long>(e.end_line),
                  static_cast<long long>(e.offset));
    text += line;
  }
  return text;
}

int RunIndex(std::span<const std::string> words) {
  static constexpr Option kOptions[] = {{"print", 0, false}, {kWholeFiles, 0, false}};
  Reporter report("index");
  Arguments args;
  int exit = kExitDone;
  if (!ReadCommandLine(words, kOptions, kIndexHelp, report, args, exit)) return exit;
  if (args.names.size() != 1) return report.Usage("give one record file");
  const std::string& name = args.names[0];
  // Both texts would be mixed in one stream, so this is refused before anything is read.
  if (IsStandardStream(name) && args.Has("print"))
    return report.Usage("--print and the index file of \"-\" would both go to standard output");
  RecordFile records;
  if (!OpenRecordFile(report, name, "indexed", LimitsOf(args), records, exit)) return exit;
  // The index file is complete before the list is printed. A failure while printing changes the
  // exit status but leaves the index file in place.
  if (!SaveIndex(report, name, records.index)) return kExitRefused;
  report.Done(ShownInputName(name) + ": " + std::to_string(records.index.count) +
              " records indexed in " +
              ShownOutputName(IsStandardStream(name) ? name : IndexFileName(name)));
  return args.Has("print") ? PrintText(report, IndexListing(records.index)) : kExitDone;
}

// A record number as typed: digits only.
bool RecordNumber(const std::string& text, int64_t& n) {
  // The whole text must be used up, so "12a" and "12 " are refused, as are a leading blank or plus
  // sign and a number too large for 64 bits. A minus sign would be read as part of the number; the
  // test for at least 1 refuses it together with 0.
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  return error == std::errc() && at == end && n >= 1;
}

// The records appended to the keep file, all of them or none; the exit
// status after the message.
int KeepToFile(const Reporter& report, const std::string& name, RecordFile& records,
               const std::vector<int64_t>& numbers, const std::string& keep_file) {
  // Begin comes before the first record is appended, so that Undo can cut the keep file back to
  // what it held before the run, whichever record fails.
  AppendRun run;
  if (!run.Begin(keep_file)) return report.FileError(keep_file, DosErrorNumber());
  for (const int64_t n : numbers) {
    // The caller has checked that n lies between 1 and the record count; this function does not
    // check it again.
    const RecordSpan span = ReadRecordLines(records.index, n);
    const int error = KeepRecord(records.file, span, keep_file);
    if (error == 0) continue;
    // An error past the end belongs to the file being read, any other is put down to the keep
    // file, so the message names the right one.
    const std::string failed = error == kErrorPastEnd ? ShownInputName(name) : keep_file;
    if (run.Undo()) return report.FileError(failed, error, "nothing was kept");
    // The error of the failed Undo is kept apart from `error`, the reason the run stopped; the
    // message gives both and says that the earlier records remain.
    const int undo = DosErrorNumber();
    return report.FileError(failed, error,
                            "the records kept before it stay in " + keep_file +
                                ", which could not be cut back: " + ErrorLine(undo) + ": " +
                                std::string(ErrorWords(undo)));
  }
  return kExitDone;
}

// The records written to standard output; the exit status after the message.
int KeepToStandardOutput(const Reporter& report, const std::string& name, RecordFile& records,
                         const std::vector<int64_t>& numbers) {
  // What has gone to standard output cannot be taken back, so there is no undo here as in
  // KeepToFile, and a failure may follow records already written.
  DescriptorSink out(STDOUT_FILENO);
  for (const int64_t n : numbers) {
    const RecordSpan span = ReadRecordLines(records.index, n);
    if (const int error = WriteKeptRecord(records.file, span, out)) {
      // The sink tells which side failed. A write error leaves the loop for the check after Flush,
      // which names standard output; otherwise the error came from reading and is reported against
      // the record file.
      if (out.Error() != 0) break;
      return report.FileError(ShownInputName(name), error);
    }
  }
  // Success is known only once the sink has been flushed, as output may be held back until then.
  if (out.Flush()) return kExitDone;
  return report.FileError(ShownOutputName(kStandardStream), out.Error());
}

int RunKeep(std::span<const std::string> words) {
  static constexpr Option kOptions[] = {{"output", 'o', true}, {kWholeFiles, 0, false}};
  Reporter report("keep");
  Arguments args;
  int exit = kExitDone;
  if (!ReadCommandLine(words, kOptions, kKeepHelp, report, args, exit)) return exit;
  const std::optional<std::string> keep_file = args.Value("output");
  if (!keep_file || keep_file->empty()) return report.Usage("name the keep file with -o");
  // The first name is the record file and all others are record numbers, hence at least two.
  if (args.names.size() < 2) return report.Usage("give the record file and the records to keep");
  // The numbers are read before any file is opened, so a mistyped one costs no scan. Order and
  // repeats are kept: "3 1 3" appends record 3, then 1, then 3 again.
  std::vector<int64_t> numbers;
  for (size_t i = 1; i < args.names.size(); ++i) {
    int64_t n = 0;
    if (!RecordNumber(args.names[i], n))
      return report.Usage("\"" + args.names[i] + "\" is not a record number");
    numbers.push_back(n);
  }
  const std::string& name = args.names[0];
  if (!NameAccepted(report, *keep_file, {})) return kExitRefused;
  // Appending to the file being read would read back what was just written.
  if (RefuseOutputOverInput(report, name, *keep_file)) return kExitRefused;
  RecordFile records;
  if (!OpenRecordFile(report, name, "sifted", LimitsOf(args), records, exit)) return exit;
  // Every number is checked before anything is kept.
  const int64_t count = records.index.count;
  const std::string shown = ShownInputName(name);
  for (const int64_t n : numbers)
    if (n > count)
      return report.Refused(shown, "holds " + std::to_string(count) +
                                       " records: there is no record " + std::to_string(n));
  // Repeats count as well: for a file of 10 records, 20 numbers are taken and 21 are refused, even
  // if they all name the same record.
  if (static_cast<int64_t>(numbers.size()) > KeepLimit(count))
    return report.Refused(shown, "twice its " + std::to_string(count) +
                                     " records is the limit of keeps in one sifting session");
  // Replaces the kExitRefused that OpenRecordFile left in `exit`.
  exit = IsStandardStream(*keep_file) ? KeepToStandardOutput(report, name, records, numbers)
                                      : KeepToFile(report, name, records, numbers, *keep_file);
  if (exit == kExitDone)
    report.Done(shown + ": " + std::to_string(numbers.size()) + " records kept in " +
                ShownOutputName(*keep_file));
  return exit;
}

// The terms of one nest; false with `why` for a term the selector would not
// take.
bool ReadNest(const std::string& option, const std::string& value, SearchTerms& terms, int nest,
              std::string& why) {
  const std::vector<std::string> typed = SplitList(value);
  // More terms than this would run on into the places of the next nest, or past the last one.
  if (typed.size() > static_cast<size_t>(kTermsPerNest)) {
    why = option + " holds at most 3 terms";
    return false;
  }
  for (size_t k = 0; k < typed.size(); ++k) {
    const std::string& term = typed[k];
    if (term.empty()) {
      why = option + ": an empty term";
      return false;
    }
    if (term.find(' ') != std::string::npos) {
      why = option + ": \"" + term + "\" holds a blank; a term is one word";
      return false;
    }
    // The length is that of the term as typed, so a closing "*" counts towards the 20.
    if (term.size() > static_cast<size_t>(kTermWidth)) {
      why = option + ": \"" + term + "\" is longer than 20 characters";
      return false;
    }
    // All nests share one array, with the nest counted from 0: the second term of --nest2 has nest
    // 1 and k 1 and goes to place 1 * 3 + 1 = 4. Places without a term keep their initial value.
    terms.terms[static_cast<size_t>(nest * kTermsPerNest) + k] = ParseTerm(term);
  }
  return true;
}

int RunSelectCommand(std::span<const std::string> words) {
  static constexpr Option kOptions[] = {{"nest1", 0, true},
                                        {"nest2", 0, true},
                                        {"nest3", 0, true},
                                        {"output", 'o', true},
                                        {kWholeFiles, 0, false}};
  Reporter report("select");
  Arguments args;
  int exit = kExitDone;
  if (!ReadCommandLine(words, kOptions, kSelectHelp, report, args, exit)) return exit;
  if (args.names.size() != 1) return report.Usage("give one record file");
  const std::optional<std::string> select_file = args.Value("output");
  if (!select_file || select_file->empty()) return report.Usage("name the select file with -o");
  if (!args.Has("nest1")) return report.Usage("nest 1 needs a term: --nest1");
  // All terms are read before the record file is opened, so a bad term is reported before the scan
  // and before an index file is written.
  SearchTerms terms;
  for (int nest = 0; nest < kNests; ++nest) {
    // The dashes are kept for the messages; substr(2) drops them again for the lookup, since the
    // option table lists the plain name "nest1".
    const std::string option = "--nest" + std::to_string(nest + 1);
    std::string why;
    if (const auto value = args.Value(option.substr(2));
        value && !ReadNest(option, *value, terms, nest, why))
      return report.Usage(why);
  }
  const std::string& name = args.names[0];
  if (!NameAccepted(report, *select_file, {})) return kExitRefused;
  if (RefuseOutputOverInput(report, name, *select_file)) return kExitRefused;
  RecordFile records;
  if (!OpenRecordFile(report, name, "searched", LimitsOf(args), records, exit)) return exit;
  // The selector writes the index at once; a failure there is shown and the
  // search goes on. Standard input has no name to write an index beside.
  exit =
      IsStandardStream(name) || SaveIndex(report, name, records.index) ? kExitDone : kExitRefused;
  // Filled from inside the function given to RunToOutput, because the RewriteResult it returns
  // carries only the errors and default counters.
  int64_t hits = 0;
  RewriteCounters counters;
  const int run = RunToOutput(
      report, name, records.file, IsStandardStream(name) ? -1 : SizeOfFile(name),
      [&] { return records.file.Offset(); }, *select_file,
      [&](LineSource& in, ByteSink& out, const RewriteProgress& progress) {
        // The search goes through the records of the index built above, and its progress is passed
        // on as an empty counter value: the bar takes its position from the offset of the file,
        // not from the counters.
        const SelectResult result =
            RunSelect(in, records.index, terms, out, [&](const SelectProgress&) { progress({}); });
        hits = result.hits;
        return RewriteResult{{}, result.read_error, result.write_error};
      },
      counters);
  // A failed search returns its own status; the one kept in `exit` for the index file matters only
  // after a search that succeeded.
  if (run != kExitDone) return run;
  report.Done(ShownInputName(name) + ": " + std::to_string(hits) + " of " +
              std::to_string(records.index.count) + " records selected into " +
              ShownOutputName(*select_file));
  // May be kExitRefused although the select file was written, namely when the index file could not
  // be saved.
  return exit;
}

}  // namespace

// The functions above are local to this file; these three entries make them reachable, each with
// the command's name and a line about it.
const Command kIndexCommand{"index", "the record index of a record file (.ndx)", RunIndex};
const Command kKeepCommand{"keep", "chosen records appended to a keep file", RunKeep};
const Command kSelectCommand{"select", "records matching key words to a select file",
                             RunSelectCommand};

}  // namespace tnvx::batch
