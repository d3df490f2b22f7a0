/*
 * Runs the dialogue for chosen record types and then the filter itself. TypesFilter::Run drives
 * it: EnterTypeCount settles the count and the defaults question, ReadTypeLetter fills the slots
 * when the defaults are not used, and RunTypeSlots filters the input and commits or abandons the
 * outputs. The answers travel in one TypeChoiceState, which DefaultsRead can fill before a run.
 * The steps share screen positions: slot k has row 15 + k for its table line, its letter and its
 * running count.
 */
#include "filters/type_entry.h"

#include <algorithm>
#include <vector>

#include "console/layout.h"
#include "files/text.h"
#include "shell/config.h"
#include "shell/config_engine.h"
#include "shell/file_names.h"
#include "shell/read_field.h"
#include "ui/fitted_text.h"
#include "ui/window.h"

namespace tnvx {
namespace {

// The configuration's default types: count := highest non-empty position
// (kept when all are empty).
void LoadDefaultTypes(TypeChoiceState& state, const std::array<std::string, 5>& defaults) {
  state.types = defaults;
  // A positive count here makes EnterTypeCount show the number instead of asking for it. Letters
  // in positions 1 and 3 alone give 3, with slot 2 left empty.
  if (const int count = DefaultTypeCount(defaults); count > 0) state.count = count;
}

}  // namespace

void DrawTypeWindow(App& app, std::string_view title) {
  Console& con = app.con;
  DrawWindow(con, 11, 1, 22, 80);
  // The upper window's side runs on down into this one.
  con.Put(11, 42, 217, kText);
  // These 37 blanks wipe the new top border from column 43 to 79, so they must come after
  // DrawWindow.
  con.PrintAt(Spaces(37), 11, 43, kText);
  con.Put(11, 80, 179, kText);
  con.PrintAt(Spaces(38), 10, 2, kText);
  con.PrintAt(title, 11, 3, kTitle);
}

namespace {

// The answers here take no command: a function key leaves the text as it was
// at the call, which may be a letter or count kept from an earlier run, so
// it is never taken as the answer; the field is read again.
constexpr FieldKeys kAnswerKeys{HelpTopic::kNone, Context::kFilePrompt, FunctionKeys::kIgnore};

// kTaken ends the entry, kTable draws the table and asks again, and kWindow goes back to the
// count.
enum class QuestionOutcome { kTaken, kTable, kWindow };

QuestionOutcome AskDefaults(App& app, TypeChoiceState& state, const TypeEntryLayout& layout) {
  Console& con = app.con;
  for (int k = 1; k <= state.count; ++k) con.PrintAt(state.types[k - 1], 15 + k, 18, kText);
  con.PrintAt("Use default type configuration?", layout.question_row, 42, kCount);
  const FieldKeys keys{layout.help, Context::kFilePrompt, FunctionKeys::kIgnore};
  for (;;) {
    // Declared inside the loop so that each try starts with an empty field.
    std::string answer;
    switch (ReadField(app, answer, Field{layout.question_row, 75, 1}, keys).outcome) {
      case FieldOutcome::kEscape:
        // Esc goes back to the count but keeps the loaded defaults, so a new count of 2 offers the
        // first two of them.
        state.count_field.clear();
        state.count = 0;
        return QuestionOutcome::kWindow;
      case FieldOutcome::kRedraw:  // after help
        return QuestionOutcome::kTable;
      default:
        break;
    }
    if (answer == "n" || answer == "N") {
      // Clearing defaults_loaded is what makes EnterTypeCount go on to the letters after the next
      // count instead of putting this question again.
      state.count = 0;
      state.defaults_loaded = false;
      state.types = {};
      return QuestionOutcome::kWindow;
    }
    if (answer == "y" || answer == "Y") return QuestionOutcome::kTaken;
  }
}

}  // namespace

CountOutcome EnterTypeCount(App& app, TypeChoiceState& state, const TypeEntryLayout& layout,
                            const std::string& field) {
  Console& con = app.con;
  for (;;) {
    DrawTypeWindow(app, layout.window_title);
    con.PrintAt("How many types, 1 to 5?", 13, 4, kText);
    if (state.count != 0) {
      con.PrintAt(NumberText(state.count), 13, 30, kText);
    } else {
      const Field count_field{13, 30, 1, true};
      if (ReadField(app, state.count_field, count_field, kAnswerKeys).outcome ==
          FieldOutcome::kEscape) {
        state.count_field.clear();
        return CountOutcome::kCancelled;
      }
      const int64_t value = NumericValue(state.count_field);
      if (value < 1) {
        state.count_field.clear();
        continue;
      }
      if (value > 5) con.PrintAt("Only 1 to 5 types can be used.", 13, layout.too_many_col, kText);
      // An answer of 8 goes on as 5 without a new question; the cap keeps later indexes inside the
      // five-entry types array.
      state.count = value > 5 ? 5 : static_cast<int>(value);
    }
    // Starting at kTable makes the first pass draw the table. kWindow comes back with the count at
    // 0, so the outer loop asks for it again.
    QuestionOutcome outcome = QuestionOutcome::kTable;
    while (outcome == QuestionOutcome::kTable) {
      layout.draw_table(app, state.count, field);
      if (!state.defaults_loaded) return CountOutcome::kAskTypes;
      outcome = AskDefaults(app, state, layout);
    }
    if (outcome == QuestionOutcome::kTaken) {
      if (layout.blank_question_when_taken) con.PrintAt(Spaces(38), layout.question_row, 42, kText);
      return CountOutcome::kDefaultsTaken;
    }
  }
}

bool ReadTypeLetter(App& app, int row, std::string& type) {
  Console& con = app.con;
  for (;;) {
    if (ReadField(app, type, Field{row, 18, 1}, kAnswerKeys).outcome == FieldOutcome::kEscape)
      return false;
    if (type.empty()) continue;
    if (!IsRecordTypeLetter(type)) {
      type.clear();
      continue;
    }
    type = ToUpper(type);
    con.PrintAt(Spaces(6), row, 18, kText);
    con.PrintAt(type, row, 18, kText);
    return true;
  }
}

void DrawSlotRunLabels(App& app) {
  Console& con = app.con;
  // Wipes the area of the instructions and the question, which the labels, the slot counts and the
  // closing file name then use.
  con.ClearRect(15, 42, 20, 79, kText);
  static constexpr std::array kLabels = {
      ScreenText{15, 43, kText, "Records"},
      ScreenText{15, 54, kText, "Processing:"},
      ScreenText{16, 57, kText, "line number"},
      ScreenText{17, 57, kText, "record number"},
  };
  DrawTexts(con, kLabels);
}

// The cap matches slot_numbers_, which has room for five. Add returns the handle that Update later
// passes to Set.
SlotProgress::SlotProgress(App& app, int slots) : numbers_(app.con), slots_(slots > 5 ? 5 : slots) {
  // A slot's count runs up to the "line number" label at column 57.
  for (int k = 0; k < slots_; ++k) slot_numbers_[k] = numbers_.Add(16 + k, 42, 56, false);
  lines_ = numbers_.Add(16, 73, 79);
  headers_ = numbers_.Add(17, 73, 79);
}

void SlotProgress::Update(const CaptureCounters& c) {
  // Either side can be the shorter one, so the smaller size bounds both arrays.
  const int n = std::min(slots_, static_cast<int>(c.per_slot.size()));
  for (int k = 0; k < n; ++k) numbers_.Set(slot_numbers_[k], c.per_slot[k]);
  numbers_.Set(lines_, c.line_number);
  numbers_.Set(headers_, c.headers_recognised);
  numbers_.Tick();
}

void SlotProgress::Finish(const CaptureCounters& c) {
  Update(c);
  numbers_.Finish();
}

void ShowZeroRecordsBox(App& app, bool tune) {
  static constexpr std::array kLines = {
      ScreenText{14, 13, kCount, "Zero Records:  "},
      ScreenText{16, 13, kText, "The filter has not recognized any records of the types"},
      ScreenText{17, 13, kText, "you specified in the search file.  The zero-length"},
      ScreenText{18, 13, kText, "output file(s) will be deleted."},
      ScreenText{20, 13, kText, "Press any key to continue ..."},
  };
  MessageBox box(app.con, BoxLayout{13, 10, 21, 71, kTitle, kTitle}, kLines);
  if (tune) app.con.CompletionTune();
  box.WaitForKey();
}

RunOutcome RunTypeSlots(App& app, RunFiles& files, const TypeChoiceState& state, bool separate,
                        std::string_view field) {
  Console& con = app.con;
  const CaptureChoice choice = ChosenTypeSlots(state.types, state.count, separate);
  SlotProgress progress(app, separate ? state.count : 5);
  const std::vector<ByteSink*> sinks = files.Sinks();
  const CaptureCounters counters = RunCaptureFilter(
      files.Input(), choice, sinks, separate ? Numbering::PerOutput : Numbering::Shared,
      [&progress](const CaptureCounters& c) { progress.Update(c); });
  progress.Finish(counters);
  // This comes before the record count is judged, so a failed check is not reported as a run
  // without records.
  if (!files.Check()) return RunOutcome::kStartOver;
  if (counters.records_saved == 0) {
    files.AbandonAll();
    ShowZeroRecordsBox(app, separate);
    return RunOutcome::kNothing;
  }
  // With separate files, outputs that got no record are kept as empty files
  // beside the others.
  if (!files.CommitAll()) return RunOutcome::kStartOver;
  con.PrintAt("Captured file unaltered:", 19, 54, kText);
  PrintFitted(con, DisplayName(field), 20, 54, 79, kTitle);
  con.CompletionTune();
  return RunOutcome::kDone;
}

// ---- the operation -----------------------------------------------------------------

void TypesFilter::DefaultsRead(const FilterDefaults* defaults) {
  // Null means no defaults: the letters are then asked for, and types and count stay as they were.
  // Otherwise the loaded letters replace those kept from the last run.
  state_.defaults_loaded = defaults != nullptr;
  if (defaults != nullptr) LoadDefaultTypes(state_, defaults->*kind_.defaults);
}

void TypesFilter::AfterWildcards(int runs) {
  if (runs > 0) DrawTypeWindow(app_, kind_.rerun_title);
}

void TypesFilter::ClearEntry() {
  state_.count_field.clear();
  state_.types = {};
}

RunOutcome TypesFilter::Run(std::string& field) {
  RunFiles files(app_);
  // Separate files need the input open before the questions. The IsOpen test further down keeps
  // such a run from opening it twice.
  if (kind_.separate && !files.OpenInput(field)) {
    ClearEntry();
    return RunOutcome::kStartOver;
  }
  const CountOutcome outcome = EnterTypeCount(app_, state_, kind_.entry, field);
  if (outcome == CountOutcome::kCancelled) return RunOutcome::kRedraw;
  const bool ask_types = outcome == CountOutcome::kAskTypes;
  for (int k = 1; k <= state_.count; ++k) {
    // The letter comes first, then the slot's own question; with the defaults taken only AskSlot
    // runs. Esc at either one ends the run before an output is added.
    if ((ask_types && !ReadTypeLetter(app_, 15 + k, state_.types[k - 1])) || !AskSlot(k)) {
      ClearEntry();
      return RunOutcome::kStartOver;
    }
  }

  const std::vector<std::string> outputs = Outputs(field);
  DrawSlotRunLabels(app_);
  RunOutcome result = RunOutcome::kStartOver;
  if (files.Input().IsOpen() || files.OpenInput(field)) {
    bool added = true;
    // After the first failure the && skips the remaining AddOutput calls, and the result stays
    // kStartOver.
    for (const std::string& output : outputs) added = added && files.AddOutput(output);
    if (added) result = RunTypeSlots(app_, files, state_, kind_.separate, field);
  }
  // front() needs Outputs to have returned at least one name.
  if (result == RunOutcome::kDone) SetLastOutput(outputs.front());
  // A run that wrote nothing keeps the answers for the next file.
  if (result != RunOutcome::kNothing) ClearEntry();
  return result;
}

}  // namespace tnvx
