// Reformat TAGed Record Files (format changes 1): asks for a record file and
// writes a copy named after it with extension .FMT in which every field
// stands on one line. The rules are in reformat_engine.
#include <string>

#include "console/files.h"
#include "records/reformat_engine.h"
#include "records/rewrite_screen.h"
#include "records/rewriter_screens.h"
#include "shell/file_prompt.h"
#include "shell/main_menu.h"

namespace tnvx {
namespace {

constexpr int kHelpTopic = 90;
constexpr int kContext = 20;
constexpr std::string_view kExtension = ".FMT";

FilePromptSpec ReformatPrompt() {
  FilePromptSpec spec;
  spec.title = " Reformat TAGed Record Files ";
  spec.label = "File to reformat:";
  spec.help_topic = kHelpTopic;
  spec.context = kContext;
  return spec;
}

void DrawReformatScreen(App& app) {
  DrawScreenFrame(app);
  DrawMainMenu(app);
  app.con.FrameOnPage(5, 42, 20, 80, 1, kText);
}

void ShowReport(App& app, const std::string& input, const std::string& output) {
  Console& con = app.con;
  con.PrintAt("Reformatted records saved to:", 14, 45, kText);
  con.PrintAt(FitName(output, 35), 15, 45, kTitle);
  con.PrintAt("Filtered record file unaltered:", 17, 45, kText);
  con.PrintAt(FitName(input, 35), 18, 45, kTitle);
}

}  // namespace

void ReformatTaggedRecords(App& app) {
  Console& con = app.con;
  const FilePromptSpec prompt = ReformatPrompt();
  std::string field;
  for (;;) {
    DrawReformatScreen(app);
    int runs = 0;
    for (bool redraw = false; !redraw;) {
      if (field.empty()) field = ".PRO";
      bool picked = false;
      const auto clear_report = [&] {
        if (runs > 0) con.ClearRect(11, 45, 18, 78, kText);
      };
      switch (ReadFilePrompt(app, prompt, field, picked, clear_report)) {
        case PromptOutcome::kLeave:
        case PromptOutcome::kExit:
          return;
        case PromptOutcome::kRedraw:
          redraw = true;
          continue;
        case PromptOutcome::kName:
          break;
      }
      if (RefuseWildcards(app, field) || RefuseOwnExtension(app, field, kExtension) ||
          RefuseMissingFile(app, field)) {
        field.clear();
        redraw = true;
        continue;
      }

      const std::string output = DerivedOutputName(field, kExtension);
      RewriteProgressDisplay progress(app, 11, 71);
      const RewriteRun run = RunRewrite(field, output, ReformatRecords, progress.Callback());
      if (run.error != 0) {
        ShowFileErrorBox(app, run.error);
        field.clear();
        redraw = true;
        continue;
      }
      progress.Finish(run.counters);
      ShowReport(app, field, output);
      field.clear();
      con.CompletionTune();
      ++runs;
    }
  }
}

}  // namespace tnvx
