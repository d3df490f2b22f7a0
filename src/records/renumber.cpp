// Renumber Record Files (main menu R): asks for a record file and a name for
// the renumbered copy, and writes the copy with its records numbered 1, 2, 3
// ... again. The rules are in renumber_engine.
#include <string>

#include "console/files.h"
#include "console/input_field.h"
#include "console/text.h"
#include "records/renumber_engine.h"
#include "records/rewrite_screen.h"
#include "records/rewriter_screens.h"
#include "shell/file_prompt.h"
#include "shell/help.h"
#include "shell/main_menu.h"

namespace tnvx {
namespace {

constexpr int kHelpTopic = 80;
constexpr int kContext = 50;

FilePromptSpec RenumberPrompt() {
  FilePromptSpec spec;
  spec.title = " Renumber Record Files ";
  spec.label = "File to renumber:";
  spec.help_topic = kHelpTopic;
  spec.context = kContext;
  return spec;
}

void DrawRenumberScreen(App& app) {
  DrawScreenFrame(app);
  DrawMainMenu(app);
  app.con.FrameOnPage(5, 42, 20, 80, 1, kText);
}

enum class OutputAnswer { kName, kLeave };

// "Name for renumbered file:": asked again while empty or holding wildcards.
// F1 shows the help; other function keys have no command here.
OutputAnswer ReadOutputName(App& app, std::string& output) {
  Console& con = app.con;
  for (;;) {
    con.PrintAt("Name for renumbered file:", 11, 45, kText);
    const int code = InputField(con, output, Field{13, 45, 33, false, false, kField});
    if (code == kInputCancelled) return OutputAnswer::kLeave;
    if (!con.key_name.empty()) {
      const bool help = con.key_name == "F1";
      con.key_name.clear();
      if (help) ShowHelp(app, kHelpTopic);
      continue;
    }
    if (output.empty()) continue;
    if (RefuseWildcards(app, output, 14)) {
      output.clear();
      con.ClearRect(14, 45, 19, 77, kText);
      continue;
    }
    return OutputAnswer::kName;
  }
}

void ShowReport(App& app, const std::string& input, const std::string& output) {
  Console& con = app.con;
  con.PrintAt("Renumbered file       ", 18, 45, kText);
  con.PrintAt(FitName(output, 13), 18, 67, kTitle);
  con.PrintAt("Record file unaltered ", 19, 45, kText);
  con.PrintAt(FitName(input, 13), 19, 67, kTitle);
}

}  // namespace

void RenumberRecordFiles(App& app) {
  Console& con = app.con;
  const FilePromptSpec prompt = RenumberPrompt();
  std::string input;
  std::string output;
  for (;;) {
    DrawRenumberScreen(app);
    int runs = 0;
    for (bool redraw = false; !redraw;) {
      bool picked = false;
      const auto clear_report = [&] {
        if (runs > 0) con.ClearRect(11, 45, 19, 78, kText);
      };
      switch (ReadFilePrompt(app, prompt, input, picked, clear_report)) {
        case PromptOutcome::kLeave:
        case PromptOutcome::kExit:
          return;
        case PromptOutcome::kRedraw:
          redraw = true;
          continue;
        case PromptOutcome::kName:
          break;
      }
      if (RefuseWildcards(app, input) || RefuseMissingFile(app, input)) {
        input.clear();
        redraw = true;
        continue;
      }

      // Ask for the output until it is written; a failure shows the error
      // box and leaves any older file of that name as it was.
      for (;;) {
        if (ReadOutputName(app, output) == OutputAnswer::kLeave) return;
        RewriteProgressDisplay progress(app, 15, 72, true);
        const RewriteRun run = RunRewrite(input, output, RenumberRecords, progress.Callback());
        if (run.error == 0) {
          progress.Finish(run.counters);
          break;
        }
        ShowFileErrorBox(app, run.error, 10, 23);
        con.ClearRect(15, 45, 16, 79, kText);
        output.clear();
      }
      ShowReport(app, input, output);
      input.clear();
      output.clear();
      ++runs;
    }
  }
}

}  // namespace tnvx
