#include "records/rewrite_screen.h"

#include <algorithm>

#include "console/files.h"
#include "console/text.h"

namespace tnvx {
namespace {

constexpr int kRightmostColumn = 79;  // the window's frame is column 80
constexpr int64_t kLinesBetweenDraws = 2048;

}  // namespace

RewriteProgressDisplay::RewriteProgressDisplay(App& app, int row, int col, bool records_when_met)
    : app_(app), row_(row), col_(col), records_when_met_(records_when_met) {
  app_.con.PrintAt("Processing:  line number    ", row_, 45, kText);
  app_.con.PrintAt("             record number  ", row_ + 1, 45, kText);
}

void RewriteProgressDisplay::Draw(const RewriteCounters& counters) {
  Console& con = app_.con;
  const int room = kRightmostColumn - col_ + 1;
  con.PrintAt(FitNumber(counters.line_number, room), row_, col_, kText);
  if (counters.record_count != shown_records_ &&
      (!records_when_met_ || counters.record_count > 0)) {
    shown_records_ = counters.record_count;
    con.PrintAt(FitNumber(counters.record_count, room), row_ + 1, col_, kText);
  }
}

RewriteProgress RewriteProgressDisplay::Callback() {
  return [this](const RewriteCounters& counters) {
    if (counters.line_number < next_check_) return;
    next_check_ = counters.line_number + kLinesBetweenDraws;
    Draw(counters);
    app_.con.PresentSometimes();
  };
}

void RewriteProgressDisplay::Finish(const RewriteCounters& counters) {
  Draw(counters);
}

RewriteRun RunRewrite(std::string_view input, std::string_view output, const RewriteEngine& engine,
                      const RewriteProgress& progress) {
  RewriteRun run;
  LineReader in;
  SafeWriter out;
  if (!in.Open(input) || !out.Open(output)) {
    run.error = DosErrorNumber() != 0 ? DosErrorNumber() : kErrorOther;
    return run;
  }
  const RewriteResult result = engine(in, out, progress);
  in.Close();
  run.counters = result.counters;
  if (!result.ok()) {
    out.Abandon();
    run.error = result.write_error != 0 ? result.write_error : result.read_error;
    return run;
  }
  if (!out.Commit()) run.error = DosErrorNumber() != 0 ? DosErrorNumber() : kErrorOther;
  return run;
}

std::string FitName(std::string_view name, int room) {
  std::string shown = ToUpper(name);
  std::replace(shown.begin(), shown.end(), '\\', '/');  // paths as this host writes them
  if (room > 0 && static_cast<int>(shown.size()) > room) {
    shown.resize(static_cast<size_t>(room - 1));
    shown += '~';
  }
  return shown;
}

std::string FitNumber(int64_t n, int room) {
  std::string text = NumberText(n);
  const auto size = [&] { return static_cast<int>(text.size()); };
  if (size() > room) text.pop_back();
  if (size() > room && text.front() == ' ') text.erase(0, 1);
  if (size() > room && room > 0)
    text = "~" + text.substr(text.size() - static_cast<size_t>(room - 1));
  return text;
}

}  // namespace tnvx
