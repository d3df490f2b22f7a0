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
    .prefill = Prefill::kCaptureFile,
    .record_file_left = RecordFileLeft::kLastOutput,
};

// Printed from column 4, the labels end by column 16, which leaves column 18 free for the type
// letter.
constexpr std::array<std::string_view, 5> kTypeLabels = {
    "First type   ", "Second type  ", "Third type   ", "Fourth type  ", "Fifth type  "};

// The table and Outputs both take the name from here, so the file shown is the file written.
std::string OutputOf(const std::string& field) {
  return DerivedOutputName(field, ".PRO");
}

void DrawOneFileTable(App& app, int count, const std::string& field) {
  Console& con = app.con;
  const std::string output_display = DisplayName(OutputOf(field));
  con.PrintAt("Types    File", 15, 18, kText);
  con.PrintAt("You may specify record types L, M,", 15, 42, kText);
  con.PrintAt("S, F or K.  All the types you specify", 16, 42, kText);
  con.PrintAt("will be filtered to ", 17, 42, kText);
  PrintFitted(con, output_display, 17, 62, 79, kText);
  // Row 15 + k belongs to slot k, so three types fill rows 16 to 18, each naming the same output.
  // The test against 5 keeps the index inside kTypeLabels.
  for (int k = 1; k <= count && k <= 5; ++k) {
    con.PrintAt(kTypeLabels[k - 1], 15 + k, 4, kText);
    // Up to the help text at column 42.
    PrintFitted(con, output_display, 15 + k, 27, 40, kText);
  }
}

// The base class keeps a reference to this object, so it has to outlive the filter. With
// `separate` false, the input is opened only after the questions are answered, and the slots share
// one numbering.
constexpr TypesFilterKind kKind{
    .rerun_title = " Specified Types To One File ",
    .entry = {" Specified Types to One File ", 42, 20, HelpTopic::kFilterTypesDefaults,
              DrawOneFileTable},
    .defaults = &FilterDefaults::one_file,
    .separate = false,
};

class SpecifiedTypesFilter final : public TypesFilter {
 public:
  explicit SpecifiedTypesFilter(App& app) : TypesFilter(app, kKind) {}
  const FilePromptLayout& Layout() const override { return kLayout; }

 private:
  std::vector<std::string> Outputs(const std::string& field) const override {
    return {OutputOf(field)};
  }
};

}  // namespace

// The filter lives through the whole loop, so its answers can pass from one run to the next.
void FilterSpecifiedTypes(App& app) {
  SpecifiedTypesFilter filter(app);
  RunFileOperation(app, filter);
}

}  // namespace tnvx
