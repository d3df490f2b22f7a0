/*
 * Runs a rewriter with two live counts on screen: the engine's callback feeds them, and success is
 * judged by the files, not by the engine's result.
 */
#include "records/rewrite_screen.h"

#include "files/files.h"
#include "files/text.h"
#include "shell/file_names.h"
#include "ui/progress.h"

namespace tnvx {

std::string ShownName(std::string_view name) {
  return DisplayPath(name);
}

bool RunRewriteEngine(App& app, RunFiles& files, const RewriteProgressLayout& layout,
                      const RewriteEngine& engine) {
  Console& con = app.con;
  con.PrintAt("Processing:  line number    ", layout.row, 45, kText);
  con.PrintAt("             record number  ", layout.row + 1, 45, kText);
  ProgressNumbers progress(con);
  const int lines = progress.Add(layout.row, layout.col, 79);
  const int records = progress.Add(layout.row + 1, layout.col, 79, !layout.records_when_met);
  // The callback refers to locals of this function, so an engine must not keep it after returning.
  const RewriteResult result =
      engine(files.Input(), files.Output(0), [&](const RewriteCounters& c) {
        progress.Set(lines, c.line_number);
        progress.Set(records, c.record_count);
        progress.Tick();
      });
  // Set from the result too, so the final numbers do not depend on a last callback.
  progress.Set(lines, result.counters.line_number);
  progress.Set(records, result.counters.record_count);
  progress.Finish();
  // The file layer keeps the error of a failed read or write; Check shows it.
  return files.Check();
}

}  // namespace tnvx
