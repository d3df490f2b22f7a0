// All record types to one file: every record of the capture, numbered in one
// sequence, into the record file named after the input.
#include <array>
#include <string>

#include "console/layout.h"
#include "files/files.h"
#include "files/text.h"
#include "filters/capture_engine.h"
#include "filters/capture_filters.h"
#include "shell/file_names.h"
#include "shell/file_operation.h"
#include "ui/fitted_text.h"
#include "ui/progress.h"
#include "ui/window.h"

namespace tnvx {
namespace {

constexpr FilePromptLayout kLayout{
    .title = " Filter Captured Search Files ",
    .label = "File to filter:",
    .help = HelpTopic::kFilterAllTypes,
    .context = Context::kFilePrompt,
    .own_extension = ".PRO",
    .report_bottom = 18,
    .prefill = Prefill::kCaptureFile,
    .record_file_left = RecordFileLeft::kLastOutput,
};

constexpr int kLastCol = 79;

void ShowAllTypesZeroBox(Console& con) {
  static constexpr std::array kLines = {
      ScreenText{14, 13, kCount, "Zero Records:  "},
      ScreenText{14, 28, kText, "The filter has not recognized any records"},
      ScreenText{15, 13, kText, "in the search file.  The most likely cause is filtering"},
      ScreenText{16, 13, kText, "a captured file with the mail filter or a mailed file"},
      ScreenText{17, 13, kText, "with one of the capture filters."},
      ScreenText{19, 13, kText, "The zero-length output file will be deleted."},
      ScreenText{21, 13, kText, "Press any key to continue ..."},
  };
  ShowMessageBoxOver(con, BoxLayout{13, 10, 22, 71, kTitle, kTitle}, kLines);
}

// The report: what happened to the record file, its name, and the input.
void ShowReport(Console& con, std::string_view heading, std::string_view output_name,
                std::string_view input_name, int output_row = 15) {
  con.PrintAt(heading, 14, 45, kText);
  PrintFitted(con, output_name, output_row, 45, kLastCol, kTitle);
  con.PrintAt("Captured search file unaltered:", 17, 45, kText);
  PrintFitted(con, input_name, 18, 45, kLastCol, kTitle);
}

class AllTypesFilter final : public FileOperation {
 public:
  explicit AllTypesFilter(App& app) : app_(app) {}

  const FilePromptLayout& Layout() const override { return kLayout; }
  RunOutcome Run(std::string& field) override;

 private:
  App& app_;
};

RunOutcome AllTypesFilter::Run(std::string& field) {
  Console& con = app_.con;
  const std::string input_name = ToUpper(field);
  const std::string output = DerivedOutputName(field, ".PRO");
  const std::string output_name = ToUpper(output);
  // A zero-record report is left standing at the prompt; the texts of this
  // run must not mix with its longer numbers and names.
  con.ClearRect(11, 45, 18, kLastCol, kText);
  con.PrintAt("Processing:  line number    ", 11, 45, kText);
  con.PrintAt("             record number  ", 12, 45, kText);

  RunFiles files(app_);
  if (!files.OpenInput(field) || !files.AddOutput(output)) return RunOutcome::kStartOver;
  ProgressNumbers progress(con);
  const int lines = progress.Add(11, 71, kLastCol);
  const int records = progress.Add(12, 71, kLastCol);
  const std::vector<ByteSink*> sinks = files.Sinks();
  const CaptureCounters counters = RunCaptureFilter(
      files.Input(), CaptureChoice{}, sinks, Numbering::Shared, [&](const CaptureCounters& c) {
        progress.Set(lines, c.line_number);
        progress.Set(records, c.records_saved);
        progress.Tick();
      });
  progress.Finish();
  if (!files.Check()) return RunOutcome::kStartOver;

  if (counters.records_saved == 0) {
    // Nothing is committed, so an earlier record file of this name survives.
    const bool kept = FileExists(files.Output(0).Name());  // the name on disk
    files.AbandonAll();
    ShowAllTypesZeroBox(con);
    if (kept) {
      con.PrintAt("kept as it was:", 15, 45, kText);
      ShowReport(con, "No record file written;", output_name, input_name, 16);
    } else {
      ShowReport(con, "Zero-length file deleted:", output_name, input_name);
    }
    return RunOutcome::kNothing;
  }
  if (!files.CommitAll()) return RunOutcome::kStartOver;
  ShowReport(con, "Records saved to:", output_name, input_name);
  SetLastOutput(output);
  con.CompletionTune();
  return RunOutcome::kDone;
}

}  // namespace

void FilterAllTypes(App& app) {
  AllTypesFilter filter(app);
  RunFileOperation(app, filter);
}

}  // namespace tnvx
