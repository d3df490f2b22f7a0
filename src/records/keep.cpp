#include "records/keep.h"

#include <algorithm>
#include <array>

#include "console/input_field.h"
#include "console/keys.h"
#include "console/layout.h"
#include "files/text.h"
#include "records/keep_engine.h"
#include "shell/read_field.h"
#include "ui/error_box.h"
#include "ui/field_names.h"
#include "ui/progress.h"
#include "ui/window.h"

namespace tnvx {
namespace {

constexpr int kKeepNameWidth = 40;

// The keep limit: twice the record count of the file being sifted.
bool LimitReached(App& app, const KeepState& keep, int64_t records) {
  // The test runs before a keep, so the last permitted one still goes through: with 5 records the
  // limit is 10, a keep at count 9 is accepted, and the next attempt at count 10 shows the box.
  // With 0 records the limit is reached at once.
  if (keep.count < KeepLimit(records)) return false;
  const std::array lines = {
      ScreenText{12, 18, kText, "You have kept twice the number of records in"},
      ScreenText{13, 18, kText, "the file you are sifting, which is the limit"},
      ScreenText{14, 18, kText, "in one sifting session.  You can begin a new"},
      ScreenText{15, 18, kText, "sifting session with the same file to keep"},
      ScreenText{16, 18, kText, "more records from the file.  Press any key ..."},
  };
  ShowMessageBox(app.con, BoxLayout{11, 15, 17, 66, kTitle, kKeepAttr}, lines);
  return true;
}

// Appends the current record to the keep file. False after the error box (nothing kept).
bool KeepToFile(App& app, KeepState& keep, const KeepTarget& target) {
  Console& con = app.con;
  // Appending to the file being read would read back what was just written.
  if (SameFile(FileSystemName(keep.file), FileSystemName(target.tool.record_file))) {
    const std::array lines = {
        ScreenText{11, 26, kText, "The keep file is the record file"},
        ScreenText{12, 26, kText, "being sifted.  Choose another."},
        ScreenText{13, 26, kText, kPressAnyKey},
    };
    ShowMessageBoxOver(con, BoxLayout{10, 23, 14, 57, kTitle, kText}, lines);
    return false;
  }
  const RecordSpan span = ReadRecordLines(target.tool.index, target.current);
  con.ClearRect(13, 30, 17, 51, kKeepAttr);
  con.BoxFrame(13, 30, 17, 51, 1, kTitle);
  con.PrintAt("Keeping Record", 14, 34, kText);
  con.PrintAt(NumberValue(span.lines) + " lines", 15, 35, kText);
  con.PrintAt("Line", 16, 36, kText);
  con.ShowCursor(false);
  ProgressNumbers progress(con);
  const int line = progress.Add(16, 40, 50);
  const int error = KeepRecord(target.tool.file, span, FileSystemName(keep.file), [&](int64_t n) {
    progress.Set(line, n);
    progress.Tick();
  });
  progress.Finish();
  if (error == kRecordFileChanged) {
    ShowRecordReadFailure(app, error, target.tool.record_file, 10, 23);
    return false;
  }
  if (error != 0) {
    ShowErrorBox(con, error, 10, 23, keep.file);
    return false;
  }
  ++keep.count;
  if (keep.count >= static_cast<int64_t>(keep.list.size()))
    keep.list.resize(static_cast<size_t>(keep.count) + 1);
  keep.list[static_cast<size_t>(keep.count)] = NumberValue(target.current);
  return true;
}

}  // namespace

void KeepState::MakeRoom() {
  // Room for the window's nine entries; further entries are added as records are kept, so a
  // file of a million records costs no list of two million empty entries.
  if (list.size() < 10) list.resize(10);
}

KeepOutcome Keep(App& app, KeepState& keep, const KeepTarget& target) {
  Console& con = app.con;
  // F5 and Alt-F5 list files to pick the keep file from; the other commands work as
  // everywhere.
  const FieldKeys keys{HelpTopic::kSiftKeep, Context::kFilePrompt, FunctionKeys::kDispatch,
                       AfterHelp::kReadAgain};
  // The keep file changes only when a record is kept to the name typed.
  std::string field = keep.file;
  for (;;) {
    if (LimitReached(app, keep, target.tool.index.count)) return KeepOutcome::kLimit;
    con.PrintAt(Spaces(80), 25, 1, kText);
    con.PrintAt("Drive\\path\\file:  ", 25, 1, kText);
    // A name longer than the 40 columns comes back at once as kText, so a long current keep file
    // is used again without a chance to edit it.
    const FieldResult read =
        ReadNameField(app, field, Field{25, 19, kKeepNameWidth, false, false, kField}, keys);
    switch (read.outcome) {
      case FieldOutcome::kBack:
      case FieldOutcome::kEscape:
      case FieldOutcome::kLeave:
        return KeepOutcome::kHeader;
      case FieldOutcome::kRedraw:
      case FieldOutcome::kPicked:
      case FieldOutcome::kNoIndexFiles:
        // A command or a list covered the screen.
        target.full_redraw();
        continue;
      case FieldOutcome::kText:
        break;
    }
    // Shft-F9 and Shft-F10 have no command: they do not answer the question.
    if (!read.key.empty() || TrimRight(field).empty()) continue;
    // KeepToFile takes the name from keep.file, so it must be set before the call. After a failure
    // the name is dropped, and Keep Express refuses until a keep through this prompt succeeds.
    keep.file = TrimRight(field);
    if (KeepToFile(app, keep, target)) return KeepOutcome::kKept;
    keep.file.clear();
    return KeepOutcome::kFull;
  }
}

KeepOutcome KeepExpress(App& app, KeepState& keep, const KeepTarget& target) {
  Console& con = app.con;
  if (LimitReached(app, keep, target.tool.index.count)) return KeepOutcome::kLimit;
  if (keep.file.empty()) {
    const std::array lines = {
        ScreenText{11, 20, kText, "No current keep file.  Keep Express (Alt-K)"},
        ScreenText{12, 20, kText, "works only for second and subsequent keeps."},
        ScreenText{13, 20, kText, "Please use Keep (K) for the first keep."},
        ScreenText{15, 20, kText, kPressAnyKey},
    };
    ShowMessageBoxOver(con, BoxLayout{10, 17, 16, 64, kTitle, kText}, lines);
    return KeepOutcome::kFull;
  }
  // Unlike in Keep, a failure leaves keep.file set, so Alt-K can be tried again with the same
  // file.
  return KeepToFile(app, keep, target) ? KeepOutcome::kKept : KeepOutcome::kFull;
}

void ShowKeptList(App& app, const KeepState& keep) {
  Console& con = app.con;
  // Each entry whole: a record number of five digits and its blank fill columns 74-79; the
  // window grows to the left for longer numbers.
  size_t widest = 6;
  for (const std::string& entry : keep.list) widest = std::max(widest, entry.size());
  const int text_col = 80 - static_cast<int>(widest);
  const int left = text_col - 3;
  const CoveredRows covered(con, 8, 22);
  con.ClearRect(8, left, 22, 80, kText);
  con.BoxFrame(8, left, 22, 80, 1, kTitle);
  con.PrintAt(" Kept ", 8, left + 2, kTitle);
  con.PrintAt("Esc", 22, left + 2, kText);
  con.PrintAt(std::string{static_cast<char>(24), static_cast<char>(25)}, 22, 77, kText);
  const int last = LastNonEmpty(keep.list, static_cast<int>(keep.list.size()) - 1);
  int top = 1;
  for (;;) {
    con.Locate(11, text_col);
    con.PrintArray(keep.list, top, 9, 1, static_cast<int>(widest), kText);
    con.PrintAt(last - top > 8 ? "more" : "    ", 20, text_col, kText);
    con.PrintAt(top > 1 ? "more" : "    ", 10, text_col, kText);
    con.ShowCursor(false);
    const std::string key = con.GetKey();
    if (key == kEscKey) break;
    if (ScanCode(key) == scan::kDown) {
      ++top;
      if (last - top < 9) top = last - 8;
      if (last < 10) top = 1;
    } else if (ScanCode(key) == scan::kUp && top > 1) {
      --top;
    }
  }
}

}  // namespace tnvx
