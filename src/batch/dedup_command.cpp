// tnvx dedup: the records of several searches without the ones two of them
// both found, renumbered into one record file, with the counts a review's
// flow diagram needs and a log of what was removed and why.
#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "batch/command.h"
#include "batch/commands.h"
#include "batch/progress.h"
#include "files/files.h"
#include "records/dedup_engine.h"

namespace tnvx::batch {
namespace {

constexpr std::string_view kHelp =
    R"(Usage: tnvx dedup [OPTION]... RECORDS... -o UNIQUE [--log LOG]
Writes the records of the record files RECORDS, in the order first seen,
without the duplicates among them (the records two searches both found) into
the record file UNIQUE, renumbered from 1 as tnvx renumber numbers them, each
record kept whole. Records are compared by their title, authors, year, DOI,
source, volume, issue and pages (the fields the field table names), after
folding case and accents, dropping punctuation, HTML entities, a leading
article and a subtitle, and with initials for given names and page ranges
written short or long; a record with none of these by its whole text.

A record is removed only on enough evidence: the same DOI, or the same title,
year and first author (or title, volume and pages with the year or the first
author), and nothing against it. Errata, retractions, comments, replies and
other parts of a series are never taken for the paper. Records that look
alike without enough evidence (the same title but another year or other
authors) are kept, and listed in the log for a person to check.

  -o, --output UNIQUE  the record file of the records kept ("-": standard
                       output); never one of RECORDS
  --log LOG            a text file naming each record removed, the record it
                       duplicates and the evidence, then each possible
                       duplicate kept; and the counts
  --map FILE           the field table to use instead of the one installed
                       with the program (ris_map.txt)
  -v, --verbose        tell what was written
  -h, --help           this text

Standard error gets the counts a review's flow diagram needs: the records in
each file, the records identified in all, the duplicates removed, the records
remaining and the possible duplicates kept. One of RECORDS may be "-",
standard input, copied to a file of its own as it is read, since the records
are read twice.
)";

// One record file over both passes. The first pass fills `records` and `first`, and the second
// uses them to cut this file's part out of the decisions: files of 3 and 2 records have `first` 0
// and 3.
struct InputFile {
  std::string name;
  int64_t records = 0;
  int64_t size = 0;
  size_t first = 0;  // index of its first record among all
};

// What the log names of a record it refers back to.
struct Named {
  std::string title;
  int64_t now = 0;  // its number in UNIQUE, 0 when removed
};

// An input as the counts and the log name it.
std::string Shown(const InputFile& file) {
  return IsStandardStream(file.name) ? "standard input" : PrintableName(file.name);
}

void AppendNumber(BufferedSink& to, int64_t n) {
  // An int64_t takes at most 20 characters with its sign, so 24 always hold it and the result of
  // to_chars needs no check.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  to.Append(std::string_view(digits, static_cast<size_t>(end - digits)));
}

// Serves the log and standard error alike, with only the indent and line end differing. Possible
// duplicates are part of the remaining records: 10 identified, 3 removed and 1 possible give 7
// remaining, the possible one among them.
std::string Counts(const std::vector<InputFile>& inputs, int64_t identified, int64_t removed,
                   int64_t possible, std::string_view indent, std::string_view end) {
  std::string text;
  for (const InputFile& f : inputs)
    text += std::string(indent) + Shown(f) + ": " + std::to_string(f.records) + " records" +
            std::string(end);
  text += std::string(indent) + "records identified in all: " + std::to_string(identified) +
          std::string(end);
  text += std::string(indent) + "duplicates removed: " + std::to_string(removed) + std::string(end);
  text += std::string(indent) + "records remaining: " + std::to_string(identified - removed) +
          std::string(end);
  text += std::string(indent) + "possible duplicates kept: " + std::to_string(possible) +
          std::string(end);
  return text;
}

// Works in two passes, since the counts at the head of the log must be known before anything is
// written. The first pass feeds each record's key to the finder, which yields one decision per
// record; the second reads the same files again in the same order and applies the decisions by
// position. Name checks come before either pass, and the outputs are opened between the two, so a
// refusal or read error up to there leaves them untouched.
int RunDedup(std::span<const std::string> words) {
  static constexpr Option kOptions[] = {{"output", 'o', true}, {"log", 0, true}, {"map", 0, true}};
  Reporter report("dedup");
  Arguments args;
  int exit = kExitDone;
  if (!ReadCommandLine(words, kOptions, kHelp, report, args, exit)) return exit;
  const std::optional<std::string> output = args.Value("output");
  if (!output || output->empty())
    return report.Usage("name the record file of the records kept with -o");
  const std::optional<std::string> log_name = args.Value("log");
  if (log_name && log_name->empty()) return report.Usage("--log needs a file name");
  if (args.names.empty()) return report.Usage("no record file named");
  const auto standard_stream = [](const std::string& name) { return IsStandardStream(name); };
  if (std::count_if(args.names.begin(), args.names.end(), standard_stream) > 1)
    return report.Usage("\"-\" is named twice: standard input is one record file");
  if (log_name && IsStandardStream(*log_name) && IsStandardStream(*output))
    return report.Usage("the records kept and the log cannot both go to standard output");
  for (const std::string& name : args.names)
    if (!NameAccepted(report, name, {})) return kExitRefused;
  if (!NameAccepted(report, *output, {}) || (log_name && !NameAccepted(report, *log_name, {})))
    return kExitRefused;
  // No output replaces an input, nor the other output; no file is read twice.
  const auto identity = [](const std::string& name) {
    return IsStandardStream(name) ? IdentityOfDescriptor(STDIN_FILENO) : IdentityOf(name);
  };
  // Each name is compared with the earlier ones, so the message names the later of a pair. The
  // test of `mine` keeps two inputs that have no identity from passing as one file.
  for (size_t i = 0; i < args.names.size(); ++i) {
    const std::string& input = args.names[i];
    const std::optional<FileIdentity> mine = identity(input);
    for (size_t j = 0; j < i; ++j)
      if (args.names[j] == input || (mine && mine == identity(args.names[j])))
        return report.Refused(ShownInputName(input),
                              "is named twice: its records would all be duplicates");
    for (const std::string* out : {&*output, log_name ? &*log_name : nullptr})
      if (out != nullptr && RefuseOutputOverInput(report, input, *out)) return kExitRefused;
  }
  for (const std::string* out : {&*output, log_name ? &*log_name : nullptr})
    if (out != nullptr && RefuseOutputOverInput(report, FieldTablePath(args), *out))
      return kExitRefused;
  // Equal names are tested as text too, which also catches an output that does not exist yet.
  // Standard output is left out; both outputs on it were refused above.
  if (log_name && !IsStandardStream(*log_name) && !IsStandardStream(*output) &&
      (*log_name == *output || SameFile(*log_name, *output)))
    return report.Refused(*log_name, "is the output too: the log needs a file of its own");
  FieldTable table;
  if (!LoadFieldTable(report, args, table)) return kExitRefused;
  const MatchTags tags = MatchTagsOf(table);

  std::vector<InputFile> inputs;
  int64_t total = 0;
  for (const std::string& name : args.names) {
    inputs.push_back({name, 0, std::max<int64_t>(SizeOfFile(name), 0), 0});
    total += inputs.back().size;
  }
  const bool standard_input = std::any_of(args.names.begin(), args.names.end(), standard_stream);
  // The files are read twice, so two of 100 and 50 bytes make a bar of 300. With standard input
  // the length is unknown, hence -1.
  ProgressBar bar(inputs.size() == 1 ? ShownInputName(inputs[0].name)
                                     : std::to_string(inputs.size()) + " files",
                  standard_input ? -1 : 2 * total);
  int64_t done = 0;  // bytes of the inputs read in whole
  const auto failed = [&](std::string_view name, int error) {
    bar.Finish();
    return report.FileError(ShownInputName(name), error);
  };
  // A file is opened by its name for each pass; standard input is copied at
  // the first and read again from the copy's start at the second.
  Input standard;
  std::unique_ptr<Input> by_name;
  // The pointer is good only until the next call for a named file, which replaces by_name and
  // destroys the Input before it. `standard` lives outside the lambda because its copy has to last
  // from the first pass to the second.
  const auto open_for_pass = [&](const std::string& name, bool first) -> Input* {
    if (!IsStandardStream(name)) {
      by_name = std::make_unique<Input>();
      return by_name->Open(name) ? by_name.get() : nullptr;
    }
    if (first) return standard.OpenCopy(name) ? &standard : nullptr;
    return standard.Source().Seek(0) ? &standard : nullptr;
  };

  // The first pass: the keys, and each record decided as it comes.
  DuplicateFinder finder;
  for (size_t f = 0; f < inputs.size(); ++f) {
    InputFile& file = inputs[f];
    Input* const opened = open_for_pass(file.name, true);
    if (opened == nullptr) return failed(file.name, DosErrorNumber());
    Input& in = *opened;
    // Taken before the scan: each Add brings one decision, so the count so far is the index this
    // file's first record will get.
    file.first = finder.decisions().size();
    const KeyScanResult scan = ScanRecordKeys(
        in.Source(), tags,
        [&](RecordKey& key) {
          // Set before Add because the finder keeps the key, and the log later turns this index
          // back into a file name.
          key.file = static_cast<int32_t>(f);
          finder.Add(key);
        },
        [&](const RewriteCounters&) { bar.Update(done + in.Done()); });
    if (scan.read_error != 0) return failed(file.name, scan.read_error);
    file.records = scan.records;
    done += file.size;
    if (scan.records == 0)
      report.Note(ShownInputName(file.name), "holds no records (no \"Record -\" line)");
    if (scan.outside > 0 && f > 0)
      report.Note(ShownInputName(file.name),
                  std::to_string(scan.outside) +
                      " lines before its first record belong to no record and are "
                      "left out");
  }
  const std::vector<Decision>& decisions = finder.decisions();
  const auto identified = static_cast<int64_t>(decisions.size());
  if (identified == 0) {
    bar.Finish();
    return report.Refused(
        args.names.size() == 1 ? ShownInputName(args.names[0]) : "the record files",
        "hold no records (no \"Record -\" line); nothing written");
  }
  // The records the log refers back to.
  std::vector<bool> referred(decisions.size(), false);
  for (const Decision& d : decisions) {
    if (d.other >= 0) referred[static_cast<size_t>(d.other)] = true;
    if (d.via >= 0) referred[static_cast<size_t>(d.via)] = true;
  }

  // The second pass: the records kept, and the log.
  auto out = std::make_unique<Output>();
  if (!out->Open(*output)) return failed(ShownOutputName(*output), DosErrorNumber());
  std::unique_ptr<Output> log;
  std::unique_ptr<BufferedSink> log_text;
  if (log_name) {
    log = std::make_unique<Output>();
    if (!log->Open(*log_name)) {
      out->Abandon();
      return failed(ShownOutputName(*log_name), DosErrorNumber());
    }
    log_text = std::make_unique<BufferedSink>(log->Sink());
    log_text->Append("Duplicates removed by tnvx dedup\r\n\r\n");
    log_text->Append(Counts(inputs, identified, finder.removed(), finder.possible(), "", "\r\n"));
    log_text->EndLine();
  }
  const auto abandon = [&] {
    out->Abandon();
    if (log) log->Abandon();
  };
  // The records referred to, as they are met: what the log names of them.
  std::vector<Named> named;
  // Maps a record's index among all to its place in `named`, -1 until its title is stored. Only
  // records that others refer to get an entry, so `named` holds no more titles than the log needs.
  std::vector<int32_t> named_at(decisions.size(), -1);
  // Gives an empty title and number 0 for a record not met yet, so a record must come after the
  // ones it refers to. The reference points into a vector and may go bad when `named` grows, so it
  // must be done with before the next push_back.
  const auto named_of = [&](int32_t id) -> const Named& {
    static const Named kNone;
    const int32_t at = named_at[static_cast<size_t>(id)];
    return at < 0 ? kNone : named[static_cast<size_t>(at)];
  };
  std::vector<std::string> shown_names;
  for (const InputFile& file : inputs) shown_names.push_back(Shown(file) + ", record ");
  const auto AppendLogName = [&](BufferedSink& to, const RecordKey& key) {
    to.Append(shown_names[static_cast<size_t>(key.file)]);
    AppendNumber(to, key.number);
  };
  const auto AppendNow = [](BufferedSink& to, int64_t now) {
    to.Append(" (now ");
    AppendNumber(to, now);
    to.Append(")");
  };
  // The evidence of most blocks is one of a few texts; only "another year"
  // names the records' own years.
  std::unordered_map<uint32_t, std::string> evidence_texts;
  std::string evidence_with_years;
  const auto evidence = [&](uint32_t bits, int year_a, int year_b) -> const std::string& {
    // The returned reference is to a string that the next such call overwrites, so it must be used
    // at once. These texts are not cached, because the same bits can come with different years.
    if ((bits & kOtherYear) != 0) return evidence_with_years = EvidenceText(bits, year_a, year_b);
    const auto [it, fresh] = evidence_texts.try_emplace(bits);
    if (fresh) it->second = EvidenceText(bits);
    return it->second;
  };
  BufferedSink records(out->Sink());
  // Runs on over all files as WriteUniqueRecords advances it. The title callback reads it as the
  // new number of the record at hand, and at the end it is the count written.
  int64_t number = 0;
  for (size_t f = 0; f < inputs.size(); ++f) {
    const InputFile& file = inputs[f];
    Input* const opened = open_for_pass(file.name, false);
    if (opened == nullptr) {
      abandon();
      return failed(file.name, DosErrorNumber());
    }
    Input& in = *opened;
    // With `first` 3 and 2 records, this covers the decisions at 3 and 4. A record's place in its
    // file is its only link to its verdict.
    const std::span<const Decision> mine(decisions.data() + file.first,
                                         static_cast<size_t>(file.records));
    const auto index = [&](int64_t record) { return static_cast<int32_t>(file.first + record); };
    // The first callback says whether a record's title is wanted, the second receives it. The
    // limit of file.records matters when the file has grown since the first pass: a further record
    // has no decision, and index would lead into the next file's or past the end.
    const UniqueResult result = WriteUniqueRecords(
        in.Source(), tags, mine, f == 0, number, records,
        [&](int64_t record) {
          // Only the log names titles.
          if (!log_text || record >= file.records) return false;
          const int32_t id = index(record);
          return referred[static_cast<size_t>(id)] ||
                 decisions[static_cast<size_t>(id)].verdict != Verdict::kNew;
        },
        [&](int64_t record, std::string title) {
          if (title.empty()) title = "(no title)";
          const int32_t id = index(record);
          const Decision& d = decisions[static_cast<size_t>(id)];
          const int64_t now = d.verdict == Verdict::kDuplicate ? 0 : number;
          if (log_text && d.verdict != Verdict::kNew) {
            // Written a piece at a time: tens of thousands of blocks.
            BufferedSink& log_out = *log_text;
            const RecordKey& self = finder.key(id);
            const Named& o = named_of(d.other);
            const bool removed = d.verdict == Verdict::kDuplicate;
            // Record 4 of b.txt removed as a duplicate of record 2 of a.txt, kept as number 2,
            // gives "Removed: b.txt, record 4: " and its title, then "duplicate of: a.txt, record
            // 2 (now 2): " and the other title. A record that is kept shows its own new number as
            // well.
            log_out.Append(removed ? "Removed: " : "Possible duplicate, kept: ");
            AppendLogName(log_out, self);
            if (!removed) AppendNow(log_out, now);
            log_out.Append(": ");
            log_out.Append(title);
            log_out.Append(removed ? "\r\n  duplicate of: " : "\r\n  looks like: ");
            AppendLogName(log_out, finder.key(d.other));
            AppendNow(log_out, o.now);
            log_out.Append(": ");
            log_out.Append(o.title);
            log_out.EndLine();
            // The match can run through a record that was itself removed. If B was removed as a
            // duplicate of A and C matches B, C has A as other and B as via, and the log names
            // both.
            if (d.via != d.other) {
              log_out.Append("  found through: ");
              AppendLogName(log_out, finder.key(d.via));
              log_out.Append(", removed as its duplicate: ");
              log_out.Append(named_of(d.via).title);
              log_out.EndLine();
            }
            log_out.Append("  evidence: ");
            // The evidence is that between this record and via, not other, so the years come from
            // those two.
            log_out.Append(evidence(d.evidence, finder.key(d.via).year, self.year));
            log_out.Append("\r\n\r\n");
            log_out.Due();
          }
          // Comes last because it moves the title away, which the block above still needed. The
          // size of `named` before the push is the index of the new entry.
          if (referred[static_cast<size_t>(id)]) {
            named_at[static_cast<size_t>(id)] = static_cast<int32_t>(named.size());
            named.push_back({std::move(title), now});
          }
        },
        [&](const RewriteCounters&) { bar.Update(done + in.Done()); });
    if (result.rewrite.read_error != 0) {
      abandon();
      return failed(file.name, result.rewrite.read_error);
    }
    if (result.rewrite.write_error != 0) {
      abandon();
      return failed(ShownOutputName(out->FileName()), result.rewrite.write_error);
    }
    // Decisions are applied by position, so with a different number of records they may have gone
    // to the wrong ones. Both outputs are given up.
    if (result.rewrite.counters.record_count != file.records) {
      abandon();
      bar.Finish();
      return report.Refused(ShownInputName(file.name),
                            "changed while it was read; nothing written, run again");
    }
    done += file.size;
  }
  bar.Finish();
  // Both buffers are emptied and checked before any commit, since the last writes can fail only
  // here.
  if (!records.Flush()) {
    abandon();
    return report.FileError(ShownOutputName(out->FileName()), FailureNumber(records.Error()));
  }
  if (log_text && !log_text->Flush()) {
    abandon();
    return report.FileError(ShownOutputName(log->FileName()), FailureNumber(log_text->Error()));
  }
  if (log) {
    // Ownership moves into the vector, so `out` and `log` are null from here on and abandon must
    // not be called. `which` is an index into it: 0 the records, 1 the log.
    std::vector<std::unique_ptr<Output>> both;
    both.push_back(std::move(out));
    both.push_back(std::move(log));
    size_t which = 0;
    if (!Output::CommitAll(both, which))
      return CommitFailed(report, *both[which], DosErrorNumber());
  } else if (!out->Commit()) {
    return CommitFailed(report, *out, DosErrorNumber());
  }
  std::string counts =
      Counts(inputs, identified, finder.removed(), finder.possible(), "tnvx dedup: ", "\n");
  WriteStandardError(counts);
  report.Done(std::to_string(number) + " records written to " + ShownOutputName(*output) +
              (log_name ? ", the log to " + ShownOutputName(*log_name) : std::string()));
  return kExitDone;
}

}  // namespace

const Command kDedupCommand{"dedup", "records of several searches without their duplicates",
                            RunDedup};

}  // namespace tnvx::batch
