// Specified types to separate files: each chosen type goes to a record file of
// its own, numbered from 1.
#include <array>
#include <vector>

#include "console/input_field.h"
#include "console/layout.h"
#include "console/text.h"
#include "filters/capture_engine.h"
#include "filters/filter_common.h"
#include "filters/filter_screens.h"
#include "shell/config.h"
#include "shell/messages.h"

namespace tnvx {
namespace {

constexpr std::array<std::string_view, 5> kTypeLabels = {
    "First type   ", "Second type  ", "Third type   ", "Fourth type  ", "Fifth type   "};

void DrawSeparateTable(App& app, int count) {
  Console& con = app.con;
  static constexpr std::array kTexts = {
      ScreenText{15, 18, kText, "Types    Files"},
      ScreenText{15, 42, kText, "You may specify record types L, M,"},
      ScreenText{16, 42, kText, "S, F or K, and any valid DOS file"},
      ScreenText{17, 42, kText, "names up to eight characters long"},
      ScreenText{18, 42, kText, "without dots (.) or extensions."},
      ScreenText{19, 42, kText, "Tarnovelle VX automatically uses"},
      ScreenText{20, 42, kText, ".PRO extensions."},
  };
  DrawTexts(con, kTexts);
  for (int k = 1; k <= count && k <= 5; ++k) con.PrintAt(kTypeLabels[k - 1], 15 + k, 4, kText);
}

void ShowDuplicateNameBox(App& app) {
  Console& con = app.con;
  const std::vector<uint16_t> saved = con.SaveRect(15, 1, 21, 80);
  static constexpr std::array kLines = {
      ScreenText{16, 43, kText, "While filtering to separate files,"},
      ScreenText{17, 43, kText, "please specify different file"},
      ScreenText{18, 43, kText, "names for each record type."},
      ScreenText{20, 43, kText, "Press any key to continue ..."},
  };
  ShowMessageBox(app, BoxSpec{15, 40, 21, 78, kTitle, kTitle}, kLines);
  con.RestoreRect(15, 1, 21, 80, saved);
}

// The record file of a typed name: cut before its first ".", capitals, ".PRO".
std::string SlotFileName(std::string_view typed) {
  return ToUpper(typed.substr(0, typed.find('.'))) + ".PRO";
}

// Reads the name of slot k; false on Esc.
bool ReadSlotName(App& app, int k, std::array<std::string, 5>& names) {
  Console& con = app.con;
  const int row = 15 + k;
  std::string typed;
  for (;;) {
    con.Locate(row, 27);
    const int code = InputField(con, typed, 8, false, false, kField);
    if (code == kInputCancelled) return false;
    con.key_name.clear();
    // A name that is nothing but an extension would make a hidden ".PRO".
    if (typed.empty() || typed.front() == '.') {
      typed.clear();
      continue;
    }
    const std::string name = SlotFileName(typed);
    bool taken = false;
    for (int j = 1; j < k; ++j) taken = taken || names[j - 1] == name;
    if (taken) {
      ShowDuplicateNameBox(app);
      typed.clear();
      continue;
    }
    names[k - 1] = name;
    con.PrintAt(Spaces(8), row, 27, kText);
    con.PrintAt(name, row, 27, kText);
    return true;
  }
}

enum class RunResult { kSaved, kZero, kFailed };

RunResult RunSeparateFiles(App& app, CaptureInput& in, const std::string& field,
                           const TypeChoiceState& state, const std::array<std::string, 5>& names) {
  Console& con = app.con;
  DrawSlotRunLabels(app);
  std::array<RecordOutput, 5> outputs;
  std::vector<std::ostream*> streams;
  CaptureChoice choice;
  choice.all_types = false;
  for (int k = 1; k <= state.count; ++k) {
    if (!outputs[k - 1].Open(names[k - 1])) {
      ShowFileErrorBox(app, FailureNumber(DosErrorNumber()));
      return RunResult::kFailed;  // the writers drop their temporary files
    }
    streams.push_back(&outputs[k - 1].stream());
    const std::string& type = state.types[k - 1];
    choice.slots.push_back(TypeSlot{type.empty() ? std::string(kEmptyTypeSlot) : type, k});
  }
  const CaptureCounters counters =
      RunCaptureFilter(in.stream(), choice, streams, Numbering::PerOutput, SlotProgress(app));
  int error = in.ReadError();
  in.Close();
  for (int k = 1; k <= state.count && error == 0; ++k) error = outputs[k - 1].WriteError();
  if (error != 0) {
    ShowFileErrorBox(app, error);
    return RunResult::kFailed;
  }
  if (counters.records_saved == 0) {
    ShowZeroRecordsBox(app, true);
    return RunResult::kZero;  // nothing committed
  }
  // Outputs that got no record are kept as empty files beside the others.
  for (int k = 1; k <= state.count; ++k) {
    if (!outputs[k - 1].Commit()) {
      ShowFileErrorBox(app, FailureNumber(DosErrorNumber()));
      return RunResult::kFailed;
    }
  }
  con.PrintAt("Captured file unaltered:", 19, 54, kText);
  con.PrintAt(DisplayName(field), 20, 54, kTitle);
  return RunResult::kSaved;
}

}  // namespace

void FilterSeparateFiles(App& app) {
  Console& con = app.con;
  const FilePromptSpec spec = FilterPrompt(40, 60);
  std::string field;
  bool keep_field = false;
  TypeChoiceState state;
  std::array<std::string, 5> names;
  CaptureInput in;
  const TypeEntryLayout layout{" Specified Types to Separate Files", 41, 21, 41, DrawSeparateTable};
  const auto clear_entry = [&] {
    in.Close();
    field.clear();
    state.count_field.clear();
    state.types = {};
    names = {};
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
        LoadDefaultTypes(state, defaults.separate);
        state.defaults_loaded = true;
      }
      const PromptOutcome prompt = ReadFilePrompt(app, spec, field, keep_field);
      if (prompt == PromptOutcome::kLeave || prompt == PromptOutcome::kExit) {
        // Several record files may have been written; none of them is the one to offer.
        app.current_record_file.clear();
        return;
      }
      if (prompt == PromptOutcome::kRedraw) {
        redraw = true;
        continue;
      }
      if (RefuseWildcards(app, field)) {
        field.clear();
        redraw = true;
        continue;
      }
      if (runs > 0) DrawTypeWindow(app, " Separate Types and Files ");
      if (RefuseOwnExtension(app, field, ".PRO") || RefuseMissingFile(app, field)) {
        field.clear();
        redraw = true;
        continue;
      }
      if (!in.Open(field)) {
        ShowFileErrorBox(app, FailureNumber(DosErrorNumber()));
        clear_entry();
        redraw = true;
        continue;
      }

      const CountOutcome outcome = EnterTypeCount(app, state, layout);
      if (outcome == CountOutcome::kCancelled) {
        in.Close();
        redraw = true;
        continue;
      }
      const bool use_defaults = outcome == CountOutcome::kDefaultsTaken;
      if (use_defaults) con.PrintAt(Spaces(38), 21, 42, kText);
      names = {};
      bool cancelled = false;
      for (int k = 1; k <= state.count && !cancelled; ++k) {
        if (!use_defaults && !ReadTypeLetter(app, 15 + k, state.types[k - 1])) cancelled = true;
        if (!cancelled && !ReadSlotName(app, k, names)) cancelled = true;
      }
      if (cancelled) {
        clear_entry();
        redraw = true;
        continue;
      }
      for (int k = state.count + 1; k <= 5; ++k) state.types[k - 1] = kEmptyTypeSlot;

      switch (RunSeparateFiles(app, in, field, state, names)) {
        case RunResult::kSaved:
          clear_entry();
          ++runs;
          con.CompletionTune();
          break;
        case RunResult::kZero:
          in.Close();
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
