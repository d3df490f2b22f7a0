// tnvx filter: captured search files to record files, as the filter sub-menu
// makes them: all record types to one file, chosen types to one file
// (--types), or each chosen type to a file of its own (--separate).
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "batch/command.h"
#include "batch/commands.h"
#include "batch/progress.h"
#include "files/files.h"
#include "files/text.h"
#include "filters/capture_engine.h"
#include "shell/config_engine.h"

namespace tnvx::batch {
namespace {

constexpr std::string_view kHelp =
    R"(Usage: tnvx filter [OPTION]... CAPTURE...
Filters captured search files into record files, as the filter sub-menu does.
Each CAPTURE gives the record file named after it with the extension .PRO
(capture.txt gives capture.PRO beside it); "-" reads standard input and writes
the record file to standard output. Every capture is filtered on its own.

  --types LETTERS    only the record types named, 1 to 5 of L, S, M, F and K,
                     numbered in one sequence (the sub-menu's choice 2);
                     "--types default" takes the types of TNVX.CFG
  --separate T=NAME[,T=NAME]...
                     each type T to a record file NAME.PRO of its own in the
                     current directory, each numbered from 1 (choice 3); a NAME
                     without "T=" takes the type of TNVX.CFG at its place;
                     "-" for NAME is standard output
  -v, --verbose      tell what was written
  -h, --help         this text

Without --types or --separate every record type goes to the one record file
(choice 1). A capture named without an extension that names no file gets the
default extension of TNVX.CFG. A capture without records writes no file (an
older record file stays as it was) and counts as refused.

Examples:
  tnvx filter *.txt
  tnvx filter --types LS capture.txt
  tnvx filter --separate L=long,S=short capture.txt
  find captures -name '*.txt' -print0 | xargs -0 -n 1 -P 4 tnvx filter
)";

constexpr std::string_view kFromConfig = "default";
// Also the size of the arrays of types below; the checks against it keep their indexes in range.
constexpr size_t kMaxTypes = 5;

// What the command line chose.
struct Choice {
  // Filled by ReadTypes or ReadSeparate; left as it is, it stands for the run without either
  // option.
  CaptureChoice capture;  // all types by default
  Numbering numbering = Numbering::Shared;
  // Empty unless --separate was given, which is how FilterOne knows to name the output after the
  // capture.
  std::vector<std::string> outputs;  // --separate: the record files, by slot
};

// One type letter, in capitals; false for anything but L S M F K.
bool TypeLetter(std::string_view text, std::string& letter) {
  // On false `letter` is left untouched.
  if (!IsRecordTypeLetter(text)) return false;
  letter = ToUpper(text);
  return true;
}

bool ReadTypes(const Reporter& report, std::string_view value, const FilterDefaults& defaults,
               Choice& choice) {
  // The letters are gathered in the order typed: "ls" gives "L" and "S" with a count of 2. On
  // false the message has been given and `choice` is unchanged, so the caller only returns the
  // status.
  std::array<std::string, 5> types;
  int count = 0;
  if (value == kFromConfig) {
    // Without TNVX.CFG the defaults name no type.
    count = DefaultTypeCount(defaults.one_file);
    if (count == 0) {
      report.Usage("--types default: TNVX.CFG names no types to filter to one file");
      return false;
    }
    types = defaults.one_file;
  } else {
    // The length is checked before the loop because each character fills one place of `types`: a
    // sixth letter would be written past its end.
    if (value.empty() || value.size() > kMaxTypes) {
      report.Usage("--types takes 1 to 5 of the letters L, S, M, F and K");
      return false;
    }
    for (const char c : value) {
      if (!TypeLetter(std::string_view(&c, 1), types[count])) {
        report.Usage("--types: \"" + std::string(1, c) + "\" is not a record type (L, S, M, F, K)");
        return false;
      }
      ++count;
    }
  }
  choice.capture = ChosenTypeSlots(types, count, false);
  return true;
}

bool ReadSeparate(const Reporter& report, std::string_view value, const FilterDefaults& defaults,
                  Choice& choice) {
  const std::vector<std::string> entries = SplitList(value);
  if (entries.size() > kMaxTypes) {
    report.Usage("--separate takes 1 to 5 types and files");
    return false;
  }
  // Entry k fills types[k] and adds the k-th output, so type and file stay paired by position.
  // With "L=long,short" the first type is L, and the second comes from place 2 of the
  // configuration, counted over all entries and not only over those without a type.
  std::array<std::string, 5> types;
  for (size_t k = 0; k < entries.size(); ++k) {
    const std::string& entry = entries[k];
    const size_t eq = entry.find('=');
    std::string typed_name = entry;
    if (eq != std::string::npos) {
      if (!TypeLetter(std::string_view(entry).substr(0, eq), types[k])) {
        report.Usage("--separate: \"" + entry.substr(0, eq) +
                     "\" is not a record type (L, S, M, F, K)");
        return false;
      }
      // The entry is split at its first "=", so a file name may hold further ones: "L=a=b" gives
      // the type L and the name "a=b".
      typed_name = entry.substr(eq + 1);
    } else {
      // An empty default means that the configuration names no type at this place, and the entry
      // cannot be used.
      types[k] = defaults.separate[k];
      if (types[k].empty()) {
        report.Usage("--separate: \"" + entry +
                     "\" has no type, and TNVX.CFG names none at place " + std::to_string(k + 1));
        return false;
      }
    }
    // "-": this type to standard output.
    const std::string name =
        IsStandardStream(typed_name) ? typed_name : SeparateRecordFileName(typed_name);
    if (name.empty()) {
      report.Usage("--separate: \"" + typed_name + "\" gives no file name");
      return false;
    }
    // The finished names are compared, not the typed ones, so two spellings that give one record
    // file are caught, and so is "-" given twice. Different names of one file, such as links, are
    // left to FilterOne.
    for (const std::string& earlier : choice.outputs) {
      if (earlier == name) {
        report.Usage("--separate: please specify different file names for each record type (" +
                     name + " twice)");
        return false;
      }
    }
    choice.outputs.push_back(name);
  }
  choice.capture = ChosenTypeSlots(types, static_cast<int>(entries.size()), true);
  // Each file counts its records from 1, unlike --types, which leaves the shared numbering in
  // place.
  choice.numbering = Numbering::PerOutput;
  return true;
}

// A capture named without an extension that names no file takes the default
// extension, as the file prompt holds it behind a typed name.
std::string WithDefaultExtension(const std::string& name, const std::string& extension) {
  // Only the file name part is searched for a dot, so one in a directory name does not count as an
  // extension. With the default "txt", "capture" becomes "capture.txt" unless a file "capture"
  // exists; whether "capture.txt" exists is found out when it is opened.
  if (extension.empty() || FileNamePart(NormaliseName(name)).find('.') != std::string::npos ||
      FileExists(name))
    return name;
  return name + "." + extension;
}

// Gives "1 record", but "0 records" and "2 records".
std::string Counted(int64_t n, std::string_view what) {
  return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
}

int FilterOne(const Reporter& report, const std::string& typed, const FilterDefaults& defaults,
              const Choice& choice) {
  // The name is checked as typed, and again below once the default extension may have changed it,
  // since the second name is the one opened and the one the output is named after.
  if (!NameAccepted(report, typed, ".PRO")) return kExitRefused;
  const std::string name =
      IsStandardStream(typed) ? typed : WithDefaultExtension(typed, defaults.extension);
  if (!NameAccepted(report, name, ".PRO")) return kExitRefused;
  Input in;
  // The capture is opened before any output, so a missing one touches no record file.
  if (!in.Open(name)) return report.FileError(name, DosErrorNumber());

  // The outputs: the record file named after the capture, or the files of
  // --separate.
  std::vector<std::string> names = choice.outputs;
  if (names.empty()) names.push_back(OutputNamedAfter(name, ".PRO"));
  // All names are checked before the first output is opened, so a clash at the last name leaves
  // the earlier ones alone.
  for (size_t k = 0; k < names.size(); ++k) {
    if (RefuseOutputOverInput(report, name, names[k])) return kExitRefused;
    // Two names of one file (a link): one type's records would be lost.
    for (size_t j = 0; j < k; ++j)
      if (!IsStandardStream(names[k]) && SameFile(names[j], names[k]))
        return report.Refused(names[k], "is the same file as " + names[j] +
                                            "; give each record type a file of its own");
  }
  // `sinks` holds plain pointers into the Outputs. Each Output has its own allocation so that it
  // stays in place while the vector grows. Both vectors follow the order of `names`, which is also
  // the order of the counters for each output.
  std::vector<std::unique_ptr<Output>> outputs;
  std::vector<ByteSink*> sinks;
  for (const std::string& output : names) {
    outputs.push_back(std::make_unique<Output>());
    if (!outputs.back()->Open(output))
      return report.FileError(ShownOutputName(output), DosErrorNumber());
    sinks.push_back(&outputs.back()->Sink());
  }

  ProgressBar bar(ShownInputName(name), in.Size());
  const CaptureCounters counters =
      RunCaptureFilter(in.Source(), choice.capture, sinks, choice.numbering,
                       [&](const CaptureCounters&) { bar.Update(in.Done()); });
  bar.Finish();
  const auto abandon = [&] {
    for (auto& output : outputs) output->Abandon();
  };
  // failed_output counts from 1, and 0 means none: 2 stands for outputs[1]. One failed output
  // gives up all of them, so no type is saved without the others.
  if (counters.failed_output != 0) {
    abandon();
    const Output& failed = *outputs[static_cast<size_t>(counters.failed_output - 1)];
    return report.FileError(ShownOutputName(failed.FileName()), failed.Error());
  }
  // A read error may come after records were already filtered; they are given up too, since the
  // record file would be incomplete.
  if (in.Source().Error() != 0) {
    abandon();
    return report.FileError(ShownInputName(name), in.Source().Error());
  }
  // Nothing is committed here, so older record files remain. Those that exist are named in the
  // message: "; kept as it was: " before the first and a comma before each further one.
  if (counters.records_saved == 0) {
    abandon();
    std::string kept;
    for (const auto& output : outputs)
      if (!output->IsStandard() && FileExists(output->FileName()))
        kept += (kept.empty() ? "; kept as it was: " : ", ") + output->FileName();
    return report.Refused(
        ShownInputName(name),
        "the filter has not recognized any records; no record file written" + kept);
  }
  // Files of --separate that got no record stay, empty, beside the others;
  // a failure at any of them leaves every older file as it was.
  size_t failed = 0;
  if (!Output::CommitAll(outputs, failed))
    return CommitFailed(report, *outputs[failed], DosErrorNumber());
  std::string saved;
  for (size_t k = 0; k < outputs.size(); ++k) {
    // For two outputs the message reads like "capture.txt: 120 lines, 3 records saved to long.PRO,
    // 1 record saved to short.PRO".
    saved += (k == 0 ? "" : ", ") + Counted(counters.per_output[k], "record") + " saved to " +
             ShownOutputName(outputs[k]->FileName());
  }
  report.Done(ShownInputName(name) + ": " + Counted(counters.line_number, "line") + ", " + saved);
  return kExitDone;
}

int RunFilter(std::span<const std::string> words) {
  static constexpr Option kOptions[] = {{"types", 0, true}, {"separate", 0, true}};
  Reporter report("filter");
  Arguments args;
  int exit = kExitDone;
  if (!ReadCommandLine(words, kOptions, kHelp, report, args, exit)) return exit;
  if (args.names.empty()) return report.Usage("no captured search file named");
  if (args.Has("types") && args.Has("separate"))
    return report.Usage("--types and --separate do not go together");

  // Read once for all captures and before the options are looked at: both options may fall back on
  // it, and the default extension is needed even without them.
  const FilterDefaults defaults = ReadConfigFile(ConfigFile());
  Choice choice;
  if (const auto types = args.Value("types")) {
    if (!ReadTypes(report, *types, defaults, choice)) return kExitUsage;
  } else if (const auto separate = args.Value("separate")) {
    if (!ReadSeparate(report, *separate, defaults, choice)) return kExitUsage;
    // The files are named on the command line: a second capture would
    // replace what the first wrote.
    if (args.names.size() > 1) return report.Usage("--separate names its files: give one capture");
  }
  // Standard input can be read only once and its output is standard output, so it is not mixed
  // with other captures. This is checked before the first is filtered.
  for (const std::string& name : args.names)
    if (IsStandardStream(name) && args.names.size() > 1)
      return report.Usage("\"-\" (standard input) is the only capture of its run");

  // A capture that fails does not stop the ones after it; the largest status is returned.
  for (const std::string& name : args.names)
    exit = std::max(exit, FilterOne(report, name, defaults, choice));
  return exit;
}

}  // namespace

const Command kFilterCommand{"filter", "captured search files to record files (.PRO)", RunFilter};

}  // namespace tnvx::batch
