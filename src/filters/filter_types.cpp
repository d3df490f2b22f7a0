// Specified types to one file: the chosen types share one record file and one
// numbering.
#include <array>
#include <string>

#include "filters/capture_engine.h"
#include "filters/capture_filters.h"
#include "filters/type_entry.h"
#include "shell/file_names.h"
#include "shell/file_operation.h"
#include "ui/fitted_text.h"

namespace tnvx {
namespace {

constexpr FilePromptLayout kLayout{
    .title = " Filter Captured Search Files ",
    .label = "File to filter:",
    .help = HelpTopic::kFilterTypes,
    .context = Context::kTypesPrompt,
    .own_extension = ".PRO",
};

constexpr std::array<std::string_view, 5> kTypeLabels = {
    "First type   ", "Second type  ", "Third type   ", "Fourth type  ", "Fifth type  "};

// The same file name stands beside every type, because all of them go to one output. The sentence
// on row 17 is 20 characters long from column 42, so the name follows at column 62.
void DrawOneFileTable(App& app, int count, const std::string& output_display) {
  Console& con = app.con;
  con.PrintAt("Types    File", 15, 18, kText);
  con.PrintAt("You may specify record types L, M,", 15, 42, kText);
  con.PrintAt("S, F or K.  All the types you specify", 16, 42, kText);
  con.PrintAt("will be filtered to ", 17, 42, kText);
  PrintFitted(con, output_display, 17, 62, 79, kText);
  for (int k = 1; k <= count && k <= 5; ++k) {
    con.PrintAt(kTypeLabels[k - 1], 15 + k, 4, kText);
    // Up to the help text at column 42.
    PrintFitted(con, output_display, 15 + k, 27, 40, kText);
  }
}

// layout_ holds a callback that captures `this`, so the object must stay where it was built: a
// copy's callback would still read the first object's output_display_.
class SpecifiedTypesFilter final : public FileOperation {
 public:
  explicit SpecifiedTypesFilter(App& app)
      : app_(app),
        layout_{" Specified Types to One File ", 42, 20, HelpTopic::kFilterTypesDefaults,
                [this](App& a, int count) { DrawOneFileTable(a, count, output_display_); }} {}

  const FilePromptLayout& Layout() const override { return kLayout; }

  void BeforePrompt(std::string& field, bool picked) override {
    PrefillFromDefaults(app_, state_, field, picked, &FilterDefaults::one_file);
  }

  void AfterWildcards(int runs) override {
    if (runs > 0) DrawTypeWindow(app_, " Specified Types To One File ");
  }

  RunOutcome Run(std::string& field) override;

  // Only Esc offers the last saved file to the rest of the program, and it is empty if no run
  // saved one. Other ways out leave current_record_file alone.
  void Leave(LeaveReason reason) override {
    if (reason == LeaveReason::kEscape) app_.current_record_file = last_output_;
  }

 private:
  RunOutcome RunChosenTypes(const std::string& field, const std::string& output);
  void ClearEntry() {
    state_.count_field.clear();
    state_.types = {};
  }

  App& app_;
  TypeEntryLayout layout_;
  TypeChoiceState state_;
  std::string output_display_;
  std::string last_output_;
};

RunOutcome SpecifiedTypesFilter::Run(std::string& field) {
  const std::string output = DerivedOutputName(field, ".PRO");
  // Must be set before EnterTypeCount, whose table callback prints it.
  output_display_ = DisplayName(output);

  const CountOutcome outcome = EnterTypeCount(app_, state_, layout_);
  if (outcome == CountOutcome::kCancelled) return RunOutcome::kRedraw;
  // Accepted defaults are already in state_.types, so the letters are asked only in the other
  // case. Letters are read from slot 1 upward, and Esc at any of them throws away those already
  // given.
  if (outcome == CountOutcome::kAskTypes) {
    for (int k = 1; k <= state_.count; ++k) {
      if (!ReadTypeLetter(app_, 15 + k, state_.types[k - 1])) {
        ClearEntry();
        return RunOutcome::kStartOver;
      }
    }
  }
  const RunOutcome result = RunChosenTypes(field, output);
  // A run that found nothing keeps the letters, so that they can be offered again for another
  // file.
  if (result != RunOutcome::kNothing) ClearEntry();
  return result;
}

// Input and output are opened here, after the questions, so cancelling the entry touches no file.
// The output is added only once the input is open.
RunOutcome SpecifiedTypesFilter::RunChosenTypes(const std::string& field,
                                                const std::string& output) {
  DrawSlotRunLabels(app_);
  RunFiles files(app_);
  if (!files.OpenInput(field) || !files.AddOutput(output)) return RunOutcome::kStartOver;
  const RunOutcome result = RunTypeSlots(app_, files, state_, false, field);
  // Set on kDone alone: a failed or empty run after a good one leaves the earlier record file as
  // the one to offer.
  if (result == RunOutcome::kDone) last_output_ = output;
  return result;
}

}  // namespace

void FilterSpecifiedTypes(App& app) {
  SpecifiedTypesFilter filter(app);
  RunFileOperation(app, filter);
}

}  // namespace tnvx
