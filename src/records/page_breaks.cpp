// Insert Page Breaks (format changes 2): asks for a record file and the
// records per page, and writes a copy named after it with extension .BRK in
// which a form feed opens every page. The rules are in page_break_engine.
#include <string>

#include "files/text.h"
#include "records/page_break_engine.h"
#include "records/rewrite_screen.h"
#include "records/rewriter_screens.h"
#include "shell/file_names.h"
#include "shell/file_operation.h"
#include "shell/read_field.h"
#include "ui/fitted_text.h"

namespace tnvx {
namespace {

constexpr std::string_view kExtension = ".BRK";

constexpr FilePromptLayout kLayout{
    .title = " Insert Page Breaks ",
    .label = "File to page break:",
    .window_bottom = 22,
    .help = HelpTopic::kPageBreakFile,
    .context = Context::kFilePrompt,
    .own_extension = kExtension,
    .report_bottom = 20,
    .prefill = Prefill::kRecordFile,
};

constexpr FieldKeys kPerPageKeys{HelpTopic::kPageBreakCount, Context::kFilePrompt,
                                 FunctionKeys::kDispatch, AfterHelp::kReadAgain};
constexpr Field kPerPageField{11, 64, 2, true};

class PageBreaks final : public FileOperation {
 public:
  explicit PageBreaks(App& app) : app_(app) {}
  const FilePromptLayout& Layout() const override { return kLayout; }
  RunOutcome Run(std::string& field) override;
  void Leave(LeaveReason reason) override {
    // Esc puts back the current record file name as it was after the last
    // successful run (empty when none succeeded); F7 has emptied it already.
    // It is kept as stored, not in capitals: it names a file on disk, and a
    // name in capitals could find another file that differs only in case.
    if (reason == LeaveReason::kEscape) app_.current_record_file = saved_current_;
  }

 private:
  App& app_;
  std::string per_page_;
  std::string saved_current_;
};

RunOutcome PageBreaks::Run(std::string& field) {
  Console& con = app_.con;
  // "Records per page:": any answer but an empty one is taken ("0" too).
  for (;;) {
    con.PrintAt("Records per page:", 11, 45, kText);
    const FieldResult answer = ReadField(app_, per_page_, kPerPageField, kPerPageKeys);
    if (answer.outcome == FieldOutcome::kEscape) return RunOutcome::kEscape;
    if (answer.outcome == FieldOutcome::kLeave) {
      field.clear();
      return RunOutcome::kLeave;
    }
    if (answer.outcome == FieldOutcome::kPicked) {
      // The chosen name is the file field; the screen is drawn again.
      field = per_page_;
      per_page_.clear();
      return RunOutcome::kRedraw;
    }
    if (answer.outcome == FieldOutcome::kRedraw) return RunOutcome::kRedraw;
    if (!per_page_.empty()) break;
  }
  const int records_per_page = static_cast<int>(NumericValue(per_page_));
  per_page_.clear();

  const std::string output = DerivedOutputName(field, kExtension);
  RunFiles files(app_);
  const auto engine = [&](LineSource& in, ByteSink& out, const RewriteProgress& progress) {
    return InsertPageBreaks(in, out, records_per_page, progress);
  };
  if (!files.OpenInput(field) || !files.AddOutput(output) ||
      !RunRewriteEngine(app_, files, {13, 71}, engine) || !files.CommitAll()) {
    return RunOutcome::kStartOver;
  }
  con.PrintAt("File with page breaks:", 16, 45, kText);
  PrintFitted(con, ShownName(output), 17, 45, 79, kTitle);
  con.PrintAt("Input file unaltered:", 19, 45, kText);
  PrintFitted(con, ShownName(field), 20, 45, 79, kTitle);
  saved_current_ = app_.current_record_file;
  con.CompletionTune();
  return RunOutcome::kDone;
}

}  // namespace

void InsertPageBreaksScreen(App& app) {
  PageBreaks page_breaks(app);
  RunFileOperation(app, page_breaks);
}

}  // namespace tnvx
