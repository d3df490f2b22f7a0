// Insert Page Breaks (format changes 2): asks for a record file and the
// records per page, and writes a copy named after it with extension .BRK in
// which a form feed opens every page. The rules are in page_break_engine.
#include <string>

#include "console/files.h"
#include "console/input_field.h"
#include "console/text.h"
#include "records/page_break_engine.h"
#include "records/rewrite_screen.h"
#include "records/rewriter_screens.h"
#include "shell/dispatch.h"
#include "shell/file_prompt.h"
#include "shell/help.h"
#include "shell/main_menu.h"

namespace tnvx {
namespace {

constexpr int kFileHelp = 91;
constexpr int kPerPageHelp = 92;
constexpr int kContext = 20;
constexpr std::string_view kExtension = ".BRK";

FilePromptSpec PageBreakPrompt() {
  FilePromptSpec spec;
  spec.title = " Insert Page Breaks ";
  spec.label = "File to page break:";
  spec.help_topic = kFileHelp;
  spec.context = kContext;
  return spec;
}

void DrawPageBreakScreen(App& app) {
  DrawScreenFrame(app);
  DrawMainMenu(app);
  app.con.FrameOnPage(5, 42, 22, 80, 1, kText);
}

enum class PerPageAnswer { kNumber, kRedraw, kLeave, kExit };

// "Records per page:", 1 or 2 digits; any answer that is not empty is taken.
PerPageAnswer ReadRecordsPerPage(App& app, std::string& per_page, std::string& file_field) {
  Console& con = app.con;
  for (;;) {
    con.PrintAt("Records per page:", 11, 45, kText);
    const int code = InputField(con, per_page, Field{11, 64, 2, true, false, kField});
    if (code == kInputCancelled) return PerPageAnswer::kLeave;
    if (con.key_name == "F1") {
      con.key_name.clear();
      ShowHelp(app, kPerPageHelp);
      continue;
    }
    std::string data;
    const int result = DispatchKey(app, kContext, data);
    con.key_name.clear();
    if (result == 1) {
      const std::string chosen = TrimRight(data);
      if (!chosen.empty()) file_field = chosen;
      return PerPageAnswer::kRedraw;
    }
    if (result == 2) return PerPageAnswer::kExit;
    if (!per_page.empty()) return PerPageAnswer::kNumber;
  }
}

void ShowReport(App& app, const std::string& input, const std::string& output) {
  Console& con = app.con;
  con.PrintAt("File with page breaks:", 16, 45, kText);
  con.PrintAt(FitName(output, 35), 17, 45, kTitle);
  con.PrintAt("Input file unaltered:", 19, 45, kText);
  con.PrintAt(FitName(input, 35), 20, 45, kTitle);
}

}  // namespace

void InsertPageBreaksScreen(App& app) {
  Console& con = app.con;
  const FilePromptSpec prompt = PageBreakPrompt();
  std::string field;
  std::string per_page;
  // The current record file name as it was after the last successful run;
  // leaving with Esc puts it back (empty when no run succeeded).
  std::string saved_current;
  const auto leave = [&] { app.current_record_file = saved_current; };
  for (;;) {
    DrawPageBreakScreen(app);
    int runs = 0;
    for (bool redraw = false; !redraw;) {
      if (field.empty()) field = ".PRO";
      bool picked = false;
      const auto clear_report = [&] {
        if (runs > 0) con.ClearRect(11, 45, 20, 78, kText);
      };
      switch (ReadFilePrompt(app, prompt, field, picked, clear_report)) {
        case PromptOutcome::kLeave:
          leave();
          return;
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
      switch (ReadRecordsPerPage(app, per_page, field)) {
        case PerPageAnswer::kLeave:
          leave();
          return;
        case PerPageAnswer::kExit:
          return;
        case PerPageAnswer::kRedraw:
          redraw = true;
          continue;
        case PerPageAnswer::kNumber:
          break;
      }

      const int records_per_page = static_cast<int>(NumericValue(per_page));
      const std::string output = DerivedOutputName(field, kExtension);
      RewriteProgressDisplay progress(app, 13, 71);
      const RewriteRun run = RunRewrite(
          field, output,
          [&](LineSource& in, ByteSink& out, const RewriteProgress& p) {
            return InsertPageBreaks(in, out, records_per_page, p);
          },
          progress.Callback());
      if (run.error != 0) {
        ShowFileErrorBox(app, run.error);
        field.clear();
        per_page.clear();
        redraw = true;
        continue;
      }
      progress.Finish(run.counters);
      ShowReport(app, field, output);
      saved_current = app.current_record_file;
      field.clear();
      per_page.clear();
      con.CompletionTune();
      ++runs;
    }
  }
}

}  // namespace tnvx
