// Specified types to one file: the chosen types share one record file and one
// numbering.
#include <array>
#include <vector>

#include "console/layout.h"
#include "console/text.h"
#include "filters/capture_engine.h"
#include "filters/filter_common.h"
#include "filters/filter_screens.h"
#include "shell/config.h"

namespace tnvx {
namespace {

constexpr std::array<std::string_view, 5> kTypeLabels = {
    "First type   ", "Second type  ", "Third type   ", "Fourth type  ", "Fifth type  "};

void DrawOneFileTable(App& app, int count, const std::string& output_display) {
  Console& con = app.con;
  con.PrintAt("Types    File", 15, 18, kText);
  con.PrintAt("You may specify record types L, M,", 15, 42, kText);
  con.PrintAt("S, F or K.  All the types you specify", 16, 42, kText);
  con.PrintAt("will be filtered to " + output_display, 17, 42, kText);
  for (int k = 1; k <= count && k <= 5; ++k) {
    con.PrintAt(kTypeLabels[k - 1], 15 + k, 4, kText);
    con.PrintAt(output_display, 15 + k, 27, kText);
  }
}

enum class RunResult { kSaved, kZero, kFailed };

RunResult RunChosenTypes(App& app, const std::string& field, const std::string& output,
                         const TypeChoiceState& state, std::string& written) {
  Console& con = app.con;
  DrawSlotRunLabels(app);
  CaptureInput in;
  RecordOutput out;
  if (!in.Open(field) || !out.Open(output)) {
    ShowFileErrorBox(app, FailureNumber(DosErrorNumber()));
    return RunResult::kFailed;
  }
  CaptureChoice choice;
  choice.all_types = false;
  for (int k = 1; k <= 5; ++k) {
    const std::string& type = state.types[k - 1];
    // An empty default type never matches a letter.
    const bool used = k <= state.count && !type.empty();
    choice.slots.push_back(TypeSlot{used ? type : std::string(kEmptyTypeSlot), 1});
  }
  const CaptureCounters counters =
      RunCaptureFilter(in.stream(), choice, {&out.stream()}, Numbering::Shared, SlotProgress(app));
  const int read_error = in.ReadError();
  in.Close();
  if (int error = read_error != 0 ? read_error : out.WriteError()) {
    out.Abandon();
    ShowFileErrorBox(app, error);
    return RunResult::kFailed;
  }
  if (counters.records_saved == 0) {
    out.Abandon();
    ShowZeroRecordsBox(app, false);
    return RunResult::kZero;
  }
  if (!out.Commit()) {
    ShowFileErrorBox(app, FailureNumber(DosErrorNumber()));
    return RunResult::kFailed;
  }
  con.PrintAt("Captured file unaltered:", 19, 54, kText);
  con.PrintAt(DisplayName(field), 20, 54, kTitle);
  written = out.Name();
  return RunResult::kSaved;
}

}  // namespace

void FilterSpecifiedTypes(App& app) {
  Console& con = app.con;
  const FilePromptSpec spec = FilterPrompt(30, 40);
  std::string field;
  std::string last_output;
  std::string output_display;
  bool keep_field = false;
  TypeChoiceState state;
  const TypeEntryLayout layout{
      " Specified Types to One File ", 42, 20, 31,
      [&output_display](App& a, int count) { DrawOneFileTable(a, count, output_display); }};
  const auto clear_entry = [&] {
    field.clear();
    state.count_field.clear();
    state.types = {};
  };
  for (;;) {
    DrawFilterScreen(app);
    int runs = 0;
    for (bool redraw = false; !redraw;) {
      state.defaults_loaded = false;
      bool found = false;
      const FilterDefaults defaults = ReadConfig(app, &found);
      if (found) {
        if (!keep_field) field = "." + defaults.extension;
        LoadDefaultTypes(state, defaults.one_file);
        state.defaults_loaded = true;
      }
      switch (ReadFilePrompt(app, spec, field, keep_field)) {
        case PromptOutcome::kLeave:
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
      if (RefuseWildcards(app, field)) {
        field.clear();
        redraw = true;
        continue;
      }
      if (runs > 0) DrawTypeWindow(app, " Specified Types To One File ");
      if (RefuseOwnExtension(app, field, ".PRO") || RefuseMissingFile(app, field)) {
        field.clear();
        redraw = true;
        continue;
      }
      const std::string output = DerivedOutputName(field, ".PRO");
      output_display = DisplayName(output);

      const CountOutcome outcome = EnterTypeCount(app, state, layout);
      if (outcome == CountOutcome::kCancelled) {
        redraw = true;
        continue;
      }
      if (outcome == CountOutcome::kAskTypes) {
        bool cancelled = false;
        for (int k = 1; k <= state.count && !cancelled; ++k)
          cancelled = !ReadTypeLetter(app, 15 + k, state.types[k - 1]);
        if (cancelled) {
          clear_entry();
          redraw = true;
          continue;
        }
        for (int k = state.count + 1; k <= 5; ++k) state.types[k - 1] = kEmptyTypeSlot;
      }

      std::string written;
      switch (RunChosenTypes(app, field, output, state, written)) {
        case RunResult::kSaved:
          last_output = written;
          ++runs;
          clear_entry();
          con.CompletionTune();
          break;
        case RunResult::kZero:
          field.clear();
          runs = 0;
          break;
        case RunResult::kFailed:
          clear_entry();
          redraw = true;
          break;
      }
    }
  }
}

}  // namespace tnvx
