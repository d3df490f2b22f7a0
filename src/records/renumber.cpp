// Renumber Record Files (main menu R): asks for a record file and a name for
// the renumbered copy, and writes the copy with its records numbered 1, 2, 3
// ... again. The rules are in renumber_engine.
#include <string>

#include "records/renumber_engine.h"
#include "records/rewrite_screen.h"
#include "records/rewriter_screens.h"
#include "shell/file_operation.h"
#include "shell/name_checks.h"
#include "shell/read_field.h"
#include "ui/fitted_text.h"

namespace tnvx {
namespace {

constexpr FilePromptLayout kLayout{
    .title = " Renumber Record Files ",
    .label = "File to renumber:",
    .help = HelpTopic::kRenumber,
    .context = Context::kRenumberPrompt,
    .own_extension = {},  // any name: none is the output's
    .report_bottom = 19,
};

// The second question: F1 shows the help and the field is read again; no
// other function key has a command here.
constexpr FieldKeys kOutputKeys{HelpTopic::kRenumber, Context::kRenumberPrompt,
                                FunctionKeys::kIgnore, AfterHelp::kReadAgain};
constexpr Field kOutputField{13, 45, kFilePromptWidth};

class Renumbering final : public FileOperation {
 public:
  explicit Renumbering(App& app) : app_(app) {}
  const FilePromptLayout& Layout() const override { return kLayout; }
  RunOutcome Run(std::string& input) override;

 private:
  // "Name for renumbered file:" until a name without wildcards; false on Esc.
  bool ReadOutputName();
  void ShowReport(const std::string& input) const;

  App& app_;
  std::string output_;
};

bool Renumbering::ReadOutputName() {
  Console& con = app_.con;
  for (;;) {
    con.PrintAt("Name for renumbered file:", 11, 45, kText);
    if (ReadField(app_, output_, kOutputField, kOutputKeys).outcome == FieldOutcome::kEscape)
      return false;
    if (output_.empty()) continue;
    if (RefuseWildcards(app_, output_, 14)) {
      output_.clear();
      con.ClearRect(14, 45, 19, 77, kText);
      continue;
    }
    return true;
  }
}

void Renumbering::ShowReport(const std::string& input) const {
  Console& con = app_.con;
  con.PrintAt("Renumbered file       ", 18, 45, kText);
  PrintFitted(con, ShownName(output_), 18, 67, 79, kTitle);
  con.PrintAt("Record file unaltered ", 19, 45, kText);
  PrintFitted(con, ShownName(input), 19, 67, 79, kTitle);
}

RunOutcome Renumbering::Run(std::string& input) {
  Console& con = app_.con;
  // Asked again after every failure: another name, another disk.
  for (;;) {
    if (!ReadOutputName()) {
      output_.clear();
      return RunOutcome::kEscape;
    }
    // The output goes to a temporary file and replaces its name only after
    // the whole input was read, so a failure leaves an older file as it was;
    // an output that is the input itself is refused. The error box names the
    // file on its frame: the input and the output fail alike, and the output
    // name is asked again either way.
    RunFiles files(app_, {10, 23, BoxName::kOnFrame});
    if (files.OpenInput(input) && files.AddOutput(output_) &&
        RunRewriteEngine(app_, files, {15, 72, true}, RenumberRecords) && files.CommitAll()) {
      break;
    }
    con.ClearRect(15, 45, 16, 79, kText);
    output_.clear();
  }
  ShowReport(input);
  output_.clear();
  return RunOutcome::kDone;
}

}  // namespace

void RenumberRecordFiles(App& app) {
  Renumbering renumbering(app);
  RunFileOperation(app, renumbering);
}

}  // namespace tnvx
