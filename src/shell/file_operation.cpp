/*
 * Runs the prompt, check and run cycle of a file operation as two nested loops: the outer one
 * redraws the screen and resets the run count, the inner one prompts until something asks for a
 * new set-up. The field's text and the picked flag live outside both, so they survive a redraw.
 * RunFiles serves the run itself: it opens the input, collects temporary outputs, and replaces the
 * real files only after every error check has passed.
 */
#include "shell/file_operation.h"

#include "shell/config.h"
#include "shell/file_names.h"
#include "shell/frame.h"
#include "shell/name_checks.h"
#include "shell/read_field.h"
#include "ui/error_box.h"
#include "ui/field_names.h"

namespace tnvx {
namespace {

// Steers the inner loop of RunFileOperation: it goes on while the value is kPrompt, and kSetUp
// drops out to the redraw.
enum class Next { kPrompt, kSetUp, kReturn };

// The checks of a typed name, in their order; true when it may be used.
bool NameAccepted(App& app, FileOperation& op, const FilePromptLayout& layout,
                  const std::string& field, int runs) {
  if (RefuseWildcards(app, field)) return false;
  // Called as soon as the wildcard check passes, so an operation must expect it even for a name
  // that a later check refuses.
  op.AfterWildcards(runs);
  if (RefuseOwnExtension(app, field, layout.own_extension)) return false;
  if (RefuseMissingFile(app, field, layout.missing_rows)) return false;
  if (layout.refuse_empty_file && RefuseEmptyFile(app, field)) return false;
  return true;
}

// The layout's pre-fill of the field.
void PrefillField(App& app, FileOperation& op, const FilePromptLayout& layout, std::string& field,
                  bool picked) {
  switch (layout.prefill) {
    case Prefill::kNone:
      break;
    case Prefill::kRecordFile:
      if (field.empty()) field = ".PRO";
      break;
    case Prefill::kCaptureFile: {
      bool found = false;
      const FilterDefaults defaults = ReadConfig(app, &found);
      if (found && !picked) field = DefaultFileField(defaults);
      // Called even when a picked name kept the pre-fill away. The pointer leads to a local, so an
      // operation that needs the defaults later has to copy them.
      op.DefaultsRead(found ? &defaults : nullptr);
      break;
    }
  }
}

void LeaveOperation(App& app, FileOperation& op, LeaveReason reason) {
  switch (op.Layout().record_file_left) {
    case RecordFileLeft::kAsItWas:
      break;
    case RecordFileLeft::kLastOutput:
      // F7 has emptied it already.
      if (reason == LeaveReason::kEscape) app.current_record_file = op.LastOutput();
      break;
    case RecordFileLeft::kEmpty:
      app.current_record_file.clear();
      break;
  }
  // Comes last, so an override of Leave already finds the current record file name settled.
  op.Leave(reason);
}

}  // namespace

void RunFileOperation(App& app, FileOperation& op) {
  Console& con = app.con;
  // Bound once for the whole visit, so Layout() must return an object that lives until the loop
  // ends.
  const FilePromptLayout& layout = op.Layout();
  const FieldKeys keys{layout.help, layout.context};
  std::string field;
  bool picked = false;
  bool typed = false;  // the field holds what was typed before a command
  for (;;) {
    DrawOperationScreen(app, layout.window_bottom);
    int runs = 0;
    for (Next next = Next::kPrompt; next == Next::kPrompt;) {
      // Saved before the pre-fill, because kCaptureFile overwrites a field that is not empty.
      const std::string typed_text = field;
      PrefillField(app, op, layout, field, picked);
      op.BeforePrompt(field, picked);
      if (typed) field = typed_text;  // what was typed wins over the pre-fill
      typed = false;
      // Taken after the pre-fill, so that the comparison after a command tells the user's typing
      // from the offered text.
      const std::string offered = field;
      con.PrintAt(layout.title, 5, 44, kTitle);
      con.PrintAt(layout.label, 7, 45, kText);
      const auto clear_report = [&] {
        if (runs > 0 && layout.report_bottom > 0)
          con.ClearRect(11, 45, layout.report_bottom, 79, kText);
      };
      switch (ReadField(app, field, layout.field, keys, clear_report).outcome) {
        case FieldOutcome::kEscape:
          LeaveOperation(app, op, LeaveReason::kEscape);
          return;
        case FieldOutcome::kLeave:
          LeaveOperation(app, op, LeaveReason::kExit);
          return;
        case FieldOutcome::kPicked:
          picked = true;
          // The field cannot hold a longer name: the choice is the answer.
          if (field.size() <= static_cast<size_t>(layout.field.width)) {
            next = Next::kSetUp;
            // Here `continue` tests the inner loop's condition again, now false, and so leads to
            // set-up; `break` leaves only the switch and goes on to the checks.
            continue;
          }
          break;
        case FieldOutcome::kText:
        case FieldOutcome::kBack:
          break;
        default:
          // If ".TXT" was offered and help is opened over it unchanged, typed stays false and the
          // pre-fill is worked out afresh; if "CAP" had been typed, it comes back after the
          // redraw.
          typed = field != offered;
          next = Next::kSetUp;
          continue;
      }
      // The empty test comes first, so the checks never see an empty name.
      if (field.empty() || !NameAccepted(app, op, layout, field, runs)) {
        field.clear();
        next = Next::kSetUp;
        continue;
      }
      switch (op.Run(field)) {
        case RunOutcome::kDone:
          field.clear();
          // No set-up follows, so the report stays on screen until clear_report runs at the next
          // input.
          ++runs;
          break;
        case RunOutcome::kNothing:
          field.clear();
          runs = 0;
          break;
        case RunOutcome::kStartOver:
          field.clear();
          next = Next::kSetUp;
          break;
        case RunOutcome::kRedraw:
          next = Next::kSetUp;
          break;
        case RunOutcome::kEscape:
          LeaveOperation(app, op, LeaveReason::kEscape);
          return;
        case RunOutcome::kLeave:
          LeaveOperation(app, op, LeaveReason::kExit);
          return;
      }
    }
  }
}

// ---- the files of one run ------------------------------------------------------

RunFiles::RunFiles(App& app, ErrorBoxPlace place) : app_(app), place_(place) {}

void RunFiles::ShowError(int number, std::string_view name, Written written) {
  // On the frame the whole name has room: the directory is what a "Path not
  // found" is about.
  const std::string shown =
      place_.name == BoxName::kOnFrame ? DisplayPath(name) : DisplayName(name);
  ShowErrorBox(app_.con, number, place_.row, place_.col, shown, place_.name, written);
}

bool RunFiles::OpenInput(std::string_view name) {
  // Kept before the open is tried, since AddOutput compares against it and Check names it in the
  // error box.
  input_name_ = std::string(name);
  if (input_.Open(FileSystemName(name))) return true;
  ShowError(DosErrorNumber(), name);
  return false;
}

bool RunFiles::AddOutput(std::string_view name) {
  if (input_.IsOpen() && RefuseOutputOverInput(app_, input_name_, name, place_.row, place_.col))
    return false;
  auto writer = std::make_unique<SafeWriter>();
  if (!writer->Open(FileSystemName(name))) {
    ShowError(DosErrorNumber(), name);
    return false;
  }
  // Only a writer that opened is added, together with its name, so index k means the same file in
  // both vectors. Check and CommitAll rely on that.
  outputs_.push_back(std::move(writer));
  output_names_.emplace_back(name);
  return true;
}

// The pointers are borrowed: they stay good while more outputs are added, since each writer has
// its own allocation, but not beyond the life of this RunFiles.
std::vector<ByteSink*> RunFiles::Sinks() {
  std::vector<ByteSink*> sinks;
  for (auto& w : outputs_) sinks.push_back(w.get());
  return sinks;
}

bool RunFiles::Check() {
  // The input is looked at first: outputs made from a partly read input must not be kept, even if
  // they were written without error.
  if (input_.IsOpen() && input_.Error() != 0) {
    AbandonAll();
    ShowError(input_.Error(), input_name_);
    return false;
  }
  for (size_t k = 0; k < outputs_.size(); ++k) {
    if (outputs_[k]->Error() == 0) continue;
    // Copied before AbandonAll, which acts on the very writer that holds the number.
    const int error = outputs_[k]->Error();
    AbandonAll();
    ShowError(error, output_names_[k]);
    return false;
  }
  return true;
}

bool RunFiles::CommitAll() {
  // Repeats the check, so a caller that goes straight to CommitAll still cannot replace files
  // after a read or write error.
  if (!Check()) return false;
  input_.Close();
  // All outputs or none: a failure at any of them leaves every older file as it was.
  std::vector<SafeWriter*> writers;
  for (auto& w : outputs_) writers.push_back(w.get());
  size_t failed = 0;
  if (SafeWriter::CommitAll(writers, &failed)) return true;
  // Fetched before any further file work can come between the failure and its number.
  const int error = DosErrorNumber();
  // Only the sync of a folder failed: the files stand complete under their names.
  const Written written = writers[failed]->Replaced() ? Written::kFolderNotSynced : Written::kNo;
  AbandonAll();
  ShowError(error, output_names_[failed], written);
  return false;
}

void RunFiles::AbandonAll() {
  // The writers stay in outputs_, so the indices still match output_names_ when the error box is
  // shown afterwards.
  for (auto& w : outputs_) w->Abandon();
}

}  // namespace tnvx
