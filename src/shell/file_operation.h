// The loop every operation shares that turns one named file into new files
// beside it (the three filters, renumbering, page breaks, reformatting) or
// shows it (the viewer's prompt): prompt, refuse, run, report, prompt again.
//
// An operation describes its prompt in a FilePromptLayout and fills in the
// steps that differ by overriding FileOperation; RunFileOperation runs it:
//
//   set-up   the screen frame, the main menu and the operation's window; runs := 0
//   prompt   the layout's pre-fill (TNVX.CFG read for it is handed to
//            DefaultsRead), BeforePrompt, the title and the label, the field
//            (ReadField); the report area is cleared when runs > 0.
//            Esc: leave, the current record file name as the layout says,
//            then Leave(kEscape). F7: Leave(kExit). Help, a command or an
//            empty field: set-up again. A name picked from a list: it is the
//            field, set-up again (a name longer than the field is taken at
//            once, as if typed and accepted).
//   checks   wildcards, AfterWildcards, the own extension, a missing file, a
//            zero-length file (when asked for); a refusal empties the field
//            and goes to set-up
//   run      Run(field): further questions, the engine, the report; its
//            RunOutcome says what comes next
//
// The run itself usually goes through RunFiles (below): the input read with a
// LineReader, outputs written with SafeWriters and committed only when every
// one of them is complete, and every failure shown in the error box:
//
//   RunOutcome MyOperation::Run(std::string& field) {
//     RunFiles files(app_);
//     if (!files.OpenInput(field) || !files.AddOutput(DerivedOutputName(field, ".BRK")))
//       return RunOutcome::kStartOver;
//     ProgressNumbers progress(app_.con);
//     const int lines = progress.Add(13, 71, 79);
//     const Counts counts = RunMyEngine(files.Input(), files.Output(0), [&](const Counts& c) {
//       progress.Set(lines, c.lines);
//       progress.Tick();
//     });
//     progress.Finish();
//     if (!files.Check() || !files.CommitAll()) return RunOutcome::kStartOver;
//     ... report ...
//     app_.con.CompletionTune();
//     return RunOutcome::kDone;
//   }
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/input_field.h"
#include "files/files.h"
#include "shell/app.h"
#include "shell/config_engine.h"  // kFilePromptWidth, FilterDefaults
#include "shell/dispatch.h"
#include "shell/help.h"
#include "shell/name_checks.h"
#include "ui/error_box.h"

namespace tnvx {

// What the field offers at every prompt.
enum class Prefill {
  kNone,
  kRecordFile,   // ".PRO" in an empty field
  kCaptureFile,  // "." and TNVX.CFG's default extension, unless a name was picked
                 // on this visit; the field as it was when there is no TNVX.CFG
};

// What leaving leaves as the current record file name.
enum class RecordFileLeft {
  kAsItWas,
  kLastOutput,  // Esc: the record file last written on this visit (LastOutput), "" for
                // none; F7 has the dispatcher empty it
  kEmpty,       // several record files may have been written: none is offered
};

struct FilePromptLayout {
  std::string_view title;  // row 5, column 44, colour 13
  std::string_view label;  // row 7, column 45, colour 11
  Field field{9, 45, kFilePromptWidth};
  int window_bottom = 20;  // the window: rows 5..window_bottom, columns 42-80
  HelpTopic help = HelpTopic::kNone;
  Context context = Context::kFilePrompt;
  std::string_view own_extension;  // refused anywhere in the name (".PRO"); "" for none
  bool refuse_empty_file = false;  // "... is a zero-length file / and cannot be viewed."
  // Where the "does not exist" message stands and how it ends.
  NameMessageRows missing_rows{};
  // The report of the last run: rows 11..report_bottom, columns 45..79,
  // cleared once a name is entered when runs > 0. 0: no report area.
  int report_bottom = 0;
  Prefill prefill = Prefill::kNone;
  RecordFileLeft record_file_left = RecordFileLeft::kAsItWas;
};

enum class RunOutcome {
  kDone,       // a successful run: runs + 1, the field emptied, the prompt again (no set-up)
  kNothing,    // the run wrote nothing: runs := 0, the field emptied, the prompt again
  kStartOver,  // failed or abandoned: the field emptied, set-up
  kRedraw,     // set-up, the field kept as Run left it
  kEscape,     // leave as Esc at the prompt does
  kLeave,      // leave as F7 does
};

enum class LeaveReason { kEscape, kExit };

class FileOperation {
 public:
  virtual ~FileOperation() = default;
  virtual const FilePromptLayout& Layout() const = 0;
  // Prefill::kCaptureFile: TNVX.CFG as read for the prompt, nullptr when there
  // is none.
  virtual void DefaultsRead(const FilterDefaults* /*defaults*/) {}
  // Before every prompt. `picked`: a name was chosen from a list on this visit.
  virtual void BeforePrompt(std::string& /*field*/, bool /*picked*/) {}
  // The wildcard check passed; `runs` successful runs since the last set-up.
  virtual void AfterWildcards(int /*runs*/) {}
  // The name passed every check.
  virtual RunOutcome Run(std::string& field) = 0;
  // The operation ends.
  virtual void Leave(LeaveReason /*reason*/) {}

  // The record file last written on this visit (RecordFileLeft::kLastOutput).
  const std::string& LastOutput() const { return last_output_; }

 protected:
  void SetLastOutput(std::string name) { last_output_ = std::move(name); }

 private:
  std::string last_output_;
};

void RunFileOperation(App& app, FileOperation& op);

// Where RunFiles shows its error box (ui/error_box.h) and how it names the
// file: on a row of its own the file-name part, on the frame the whole name.
struct ErrorBoxPlace {
  int row = 12;
  int col = 44;
  BoxName name = BoxName::kOwnRow;
};

// The files of one run. Outputs are written to temporary files beside their
// names; nothing replaces an existing file before CommitAll. Every failure
// shows the error box at `place`, naming the file.
// Destroying it without CommitAll leaves every older file as it was and no
// temporary file behind.
class RunFiles {
 public:
  explicit RunFiles(App& app, ErrorBoxPlace place = {});

  // Names are field text (ui/field_names.h). False after the error box.
  bool OpenInput(std::string_view name);
  // After OpenInput. An output that is the input file itself is refused
  // before anything is written (RefuseOutputOverInput, its box where the
  // error box stands); false after the box.
  bool AddOutput(std::string_view name);
  LineReader& Input() { return input_; }
  SafeWriter& Output(size_t k) { return *outputs_[k]; }  // Name() is the file's name
  // The outputs as the engines take them.
  std::vector<ByteSink*> Sinks();

  // After the engine: false after the error box when the input was not read
  // to its end or an output could not be written.
  bool Check();
  // Replaces every output's file, all or none (SafeWriter::CommitAll); false
  // after the error box naming the one that could not be written, every
  // older file as it was. When only the sync of a folder failed, every file
  // stands written and the box says so.
  bool CommitAll();
  // Drops every output (nothing is replaced).
  void AbandonAll();

 private:
  // The error box for `number` naming `name`.
  void ShowError(int number, std::string_view name, Written written = Written::kNo);

  App& app_;
  ErrorBoxPlace place_;
  std::string input_name_;
  LineReader input_;
  std::vector<std::unique_ptr<SafeWriter>> outputs_;
  std::vector<std::string> output_names_;
};

}  // namespace tnvx
