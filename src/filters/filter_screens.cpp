// All record types to one file. The other two filters live in
// filter_types.cpp and filter_separate.cpp.
#include "filters/filter_screens.h"

#include <array>
#include <vector>

#include "console/layout.h"
#include "console/text.h"
#include "filters/capture_engine.h"
#include "filters/filter_common.h"
#include "shell/config.h"
#include "shell/messages.h"

namespace tnvx {
namespace {

void ShowAllTypesZeroBox(App& app) {
  Console& con = app.con;
  // Whole rows 13 to 22 are saved, one more than the box for chosen types needs, because this text
  // runs down to row 21.
  const std::vector<uint16_t> saved = con.SaveRect(13, 1, 22, 80);
  static constexpr std::array kLines = {
      ScreenText{14, 13, kCount, "Zero Records:  "},
      ScreenText{14, 28, kText, "The filter has not recognized any records"},
      ScreenText{15, 13, kText, "in the search file.  The most likely cause is filtering"},
      ScreenText{16, 13, kText, "a captured file with the mail filter or a mailed file"},
      ScreenText{17, 13, kText, "with one of the capture filters."},
      ScreenText{19, 13, kText, "The zero-length output file will be deleted."},
      ScreenText{21, 13, kText, "Press any key to continue ..."},
  };
  ShowMessageBox(app, BoxSpec{13, 10, 22, 71, kTitle, kTitle}, kLines);
  con.RestoreRect(13, 1, 22, 80, saved);
}

// Writes within rows 14 to 18 from column 45, inside the area that RunAllTypes and clear_report
// blank, so a new report never mixes with an old one.
void ShowReport(App& app, std::string_view heading, const std::string& output_name,
                const std::string& input_name) {
  Console& con = app.con;
  con.PrintAt(heading, 14, 45, kText);
  con.PrintAt(output_name, 15, 45, kTitle);
  con.PrintAt("Captured search file unaltered:", 17, 45, kText);
  con.PrintAt(input_name, 18, 45, kTitle);
}

// The result decides what FilterAllTypes does with the screen: kSaved and kZero leave the report
// standing for the next prompt, kFailed has everything drawn again.
enum class RunResult { kSaved, kZero, kFailed };

// One run over `field`; on success `written` is the record file's name on disk.
RunResult RunAllTypes(App& app, const std::string& field, std::string& written) {
  Console& con = app.con;
  const std::string input_name = ToUpper(field);
  const std::string output = DerivedOutputName(field, ".PRO");
  const std::string output_name = ToUpper(output);
  // A zero-record report is left standing at the prompt; the texts of this
  // run must not mix with its longer numbers and names.
  con.ClearRect(11, 45, 18, 79, kText);
  con.PrintAt("Processing:  line number    ", 11, 45, kText);
  con.PrintAt("             record number  ", 12, 45, kText);

  CaptureInput in;
  RecordOutput out;
  // The output is not opened when the input fails, so the error number read next belongs to the
  // open that failed.
  if (!in.Open(field) || !out.Open(output)) {
    ShowFileErrorBox(app, FailureNumber(DosErrorNumber()));
    return RunResult::kFailed;
  }
  // No real count is -1, so the first progress call draws the record number even when it is 0.
  int64_t shown_records = -1;
  const CaptureProgress progress = [&](const CaptureCounters& c) {
    con.PrintAt(NumberText(c.line_number), 11, 71, kText);
    if (c.records_saved != shown_records) {
      shown_records = c.records_saved;
      con.PrintAt(NumberText(c.records_saved), 12, 71, kText);
    }
    con.PresentSometimes();
  };
  // The default CaptureChoice names no types, and the single output goes with shared numbering.
  const CaptureCounters counters =
      RunCaptureFilter(in.stream(), CaptureChoice{}, {&out.stream()}, Numbering::Shared, progress);
  // Must be read before Close(), which resets it to 0.
  const int read_error = in.ReadError();
  in.Close();
  // A read error comes first, since the records are then incomplete however well they were
  // written. Otherwise WriteError() flushes the rest, so a full disk is noticed before the zero
  // check and the commit.
  if (int error = read_error != 0 ? read_error : out.WriteError()) {
    out.Abandon();
    ShowFileErrorBox(app, error);
    return RunResult::kFailed;
  }

  if (counters.records_saved == 0) {
    // Nothing is committed, so an earlier record file of this name survives.
    out.Abandon();
    ShowAllTypesZeroBox(app);
    ShowReport(app, "Zero-length file deleted:", output_name, input_name);
    return RunResult::kZero;
  }
  if (!out.Commit()) {
    ShowFileErrorBox(app, FailureNumber(DosErrorNumber()));
    return RunResult::kFailed;
  }
  ShowReport(app, "Records saved to:", output_name, input_name);
  written = out.Name();
  return RunResult::kSaved;
}

}  // namespace

// The outer loop draws the screen, the inner one prompts and runs until something asks for a
// redraw. Thus several files can be filtered in a row while the last report stays in view.
void FilterAllTypes(App& app) {
  Console& con = app.con;
  const FilePromptSpec spec = FilterPrompt(20, 20);
  std::string field;
  std::string last_output;
  bool keep_field = false;
  for (;;) {
    DrawFilterScreen(app);
    int runs = 0;
    for (bool redraw = false; !redraw;) {
      bool found = false;
      const FilterDefaults defaults = ReadConfig(app, &found);
      // The configuration is read again before each prompt. An extension CAP puts .CAP in the
      // field, unless keep_field says that the present text is to stay.
      if (found && !keep_field) field = "." + defaults.extension;
      const auto clear_report = [&] {
        // `runs` counts the saved runs since the last redraw or zero-record run. At 0 nothing is
        // cleared, which is what keeps a zero-record report standing.
        if (runs > 0) con.ClearRect(11, 45, 18, 79, kText);
      };
      switch (ReadFilePrompt(app, spec, field, keep_field, clear_report)) {
        case PromptOutcome::kLeave:
          // Only this way out hands over the last saved record file, which is empty when no run
          // saved one; kExit leaves current_record_file as it was.
          app.current_record_file = last_output;
          return;
        case PromptOutcome::kExit:
          return;
        case PromptOutcome::kRedraw:
          redraw = true;
          continue;
        case PromptOutcome::kName:
          break;
      }
      // The first check that objects ends the test, so one bad name brings up one refusal; the
      // name is then dropped and the screen redrawn.
      if (RefuseWildcards(app, field) || RefuseOwnExtension(app, field, ".PRO") ||
          RefuseMissingFile(app, field)) {
        field.clear();
        redraw = true;
        continue;
      }
      std::string written;
      switch (RunAllTypes(app, field, written)) {
        case RunResult::kSaved:
          last_output = written;
          field.clear();
          ++runs;
          con.CompletionTune();
          break;
        case RunResult::kZero:
          field.clear();
          runs = 0;
          break;
        case RunResult::kFailed:
          field.clear();
          redraw = true;
          break;
      }
    }
  }
}

}  // namespace tnvx
