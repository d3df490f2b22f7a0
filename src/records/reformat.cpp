// Reformat TAGed Record Files (format changes 1): asks for a record file and
// writes a copy named after it with extension .FMT in which every field
// stands on one line. The rules are in reformat_engine.
#include <string>

#include "records/reformat_engine.h"
#include "records/rewrite_screen.h"
#include "records/rewriter_screens.h"
#include "shell/file_names.h"
#include "shell/file_operation.h"
#include "ui/fitted_text.h"

namespace tnvx {
namespace {

constexpr std::string_view kExtension = ".FMT";

constexpr FilePromptLayout kLayout{
    .title = " Reformat TAGed Record Files ",
    .label = "File to reformat:",
    .help = HelpTopic::kReformat,
    .context = Context::kFilePrompt,
    .own_extension = kExtension,
    .report_bottom = 18,
    .prefill = Prefill::kRecordFile,
};

class Reformatting final : public FileOperation {
 public:
  explicit Reformatting(App& app) : app_(app) {}
  const FilePromptLayout& Layout() const override { return kLayout; }
  RunOutcome Run(std::string& field) override;

 private:
  App& app_;
};

RunOutcome Reformatting::Run(std::string& field) {
  Console& con = app_.con;
  const std::string output = DerivedOutputName(field, kExtension);
  RunFiles files(app_);
  if (!files.OpenInput(field) || !files.AddOutput(output) ||
      !RunRewriteEngine(app_, files, {11, 71}, ReformatRecords) || !files.CommitAll()) {
    return RunOutcome::kStartOver;
  }
  con.PrintAt("Reformatted records saved to:", 14, 45, kText);
  PrintFitted(con, ShownName(output), 15, 45, 79, kTitle);
  con.PrintAt("Filtered record file unaltered:", 17, 45, kText);
  PrintFitted(con, ShownName(field), 18, 45, 79, kTitle);
  con.CompletionTune();
  return RunOutcome::kDone;
}

}  // namespace

void ReformatTaggedRecords(App& app) {
  Reformatting reformatting(app);
  RunFileOperation(app, reformatting);
}

}  // namespace tnvx
