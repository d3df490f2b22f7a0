// What the screens of renumbering, page breaks and reformatting share: one
// rewriter's run over the files of a RunFiles, with its two progress lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "files/streams.h"
#include "records/rewrite_engine.h"
#include "shell/app.h"
#include "shell/file_operation.h"

namespace tnvx {

using RewriteEngine =
    std::function<RewriteResult(LineSource& in, ByteSink& out, const RewriteProgress& progress)>;

struct RewriteProgressLayout {
  int row;                        // "Processing:  line number" at (row, 45), the records below
  int col;                        // the numbers' column
  bool records_when_met = false;  // the record count shows only once a record was met
};

// A name as the reports show it: in capitals, "/" between directories.
std::string ShownName(std::string_view name);

// Draws the progress lines, runs the engine from the input of `files` into its
// first output with the numbers kept up to date, and writes the final numbers.
// False after the error box when a read or write failed (nothing replaced);
// the caller then commits.
bool RunRewriteEngine(App& app, RunFiles& files, const RewriteProgressLayout& layout,
                      const RewriteEngine& engine);

}  // namespace tnvx
