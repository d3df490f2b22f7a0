// Specified types to separate files: each chosen type goes to a record file of
// its own, numbered from 1.
#include <array>
#include <string>

#include "console/layout.h"
#include "files/text.h"
#include "filters/capture_engine.h"
#include "filters/capture_filters.h"
#include "filters/type_entry.h"
#include "shell/file_names.h"
#include "shell/file_operation.h"
#include "shell/read_field.h"
#include "ui/fitted_text.h"
#include "ui/window.h"

namespace tnvx {
namespace {

// Filters a capture into one record file per chosen type, under names typed by the user.
// RunFileOperation drives a SeparateFilesFilter, whose shared steps come from TypesFilter; the
// code here supplies the table, the name entry for each slot and the list of outputs. Slot k is
// tied throughout to screen row 15 + k and to element k - 1 of the names.
constexpr FilePromptLayout kLayout{
    .title = " Filter Captured Search Files ",
    .label = "File to filter:",
    .help = HelpTopic::kFilterSeparate,
    .context = Context::kSeparatePrompt,
    .own_extension = ".PRO",
    .prefill = Prefill::kCaptureFile,
    // Several record files may have been written; none of them is the one to offer.
    .record_file_left = RecordFileLeft::kEmpty,
};

constexpr std::array<std::string_view, 5> kTypeLabels = {
    "First type   ", "Second type  ", "Third type   ", "Fourth type  ", "Fifth type   "};

void DrawSeparateTable(App& app, int count, const std::string& /*field*/) {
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
  // Slot k gets row 15 + k, the row ReadSlotName reads from, so the two must change together. The
  // bound of 5 keeps the index inside kTypeLabels.
  for (int k = 1; k <= count && k <= 5; ++k) con.PrintAt(kTypeLabels[k - 1], 15 + k, 4, kText);
}

void ShowDuplicateNameBox(App& app) {
  static constexpr std::array kLines = {
      ScreenText{16, 43, kText, "While filtering to separate files,"},
      ScreenText{17, 43, kText, "please specify different file"},
      ScreenText{18, 43, kText, "names for each record type."},
      ScreenText{20, 43, kText, "Press any key to continue ..."},
  };
  ShowMessageBoxOver(app.con, BoxLayout{15, 40, 21, 78, kTitle, kTitle}, kLines);
}

// Reads the name of slot k; false on Esc.
bool ReadSlotName(App& app, int k, std::array<std::string, 5>& names) {
  Console& con = app.con;
  const int row = 15 + k;
  const FieldKeys keys{HelpTopic::kNone, Context::kSeparatePrompt, FunctionKeys::kIgnore};
  std::string typed;
  for (;;) {
    // The field takes 8 characters from column 27; Esc leaves the slot's stored name untouched.
    if (ReadField(app, typed, Field{row, 27, 8}, keys).outcome == FieldOutcome::kEscape)
      return false;
    const std::string name = SeparateRecordFileName(typed);
    if (name.empty()) {
      typed.clear();
      continue;
    }
    bool taken = false;
    // Only slots below k are compared, so names stay distinct when slots are asked in ascending
    // order. The finished names are compared: "long" in slot 1 makes "LONG.X" in slot 2 a
    // duplicate, both being "LONG.PRO".
    for (int j = 1; j < k; ++j) taken = taken || names[j - 1] == name;
    if (taken) {
      ShowDuplicateNameBox(app);
      typed.clear();
      continue;
    }
    names[k - 1] = name;
    // Blanks the typed text first, since the finished name can be shorter: "A.BCDEFG" becomes
    // "A.PRO".
    con.PrintAt(Spaces(8), row, 27, kText);
    // Up to the help text at column 42.
    PrintFitted(con, name, row, 27, 40, kText, Cut::kMarkEnd);
    return true;
  }
}

constexpr TypesFilterKind kKind{
    .rerun_title = " Separate Types and Files ",
    .entry = {" Specified Types to Separate Files", 41, 21, HelpTopic::kFilterSeparateDefaults,
              DrawSeparateTable, true},
    .defaults = &FilterDefaults::separate,
    .separate = true,
};

class SeparateFilesFilter final : public TypesFilter {
 public:
  explicit SeparateFilesFilter(App& app) : TypesFilter(app, kKind) {}
  const FilePromptLayout& Layout() const override { return kLayout; }

 private:
  bool AskSlot(int k) override { return ReadSlotName(app_, k, names_); }
  // The input name plays no part here. Order matters: element k - 1 is the file of slot k,
  // matching the slot-to-output rule of ChosenTypeSlots. The count must not exceed 5, the size of
  // the array.
  std::vector<std::string> Outputs(const std::string& /*field*/) const override {
    return {names_.begin(), names_.begin() + state_.count};
  }
  void ClearEntry() override {
    TypesFilter::ClearEntry();
    names_ = {};
  }

  std::array<std::string, 5> names_;  // the record file of each slot
};

}  // namespace

// The filter lives for this one call, so typed names are not carried over to the next.
void FilterSeparateFiles(App& app) {
  SeparateFilesFilter filter(app);
  RunFileOperation(app, filter);
}

}  // namespace tnvx
