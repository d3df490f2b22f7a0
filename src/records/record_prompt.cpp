/*
 * Gets a record file and its index ready for a tool. AcceptRecordFile loops over the first screen:
 * it reads a name, hands it to OpenRecordFile and starts again until that succeeds or the user
 * leaves. The name lives in app.current_record_file, which the prompt, the box and the checks
 * share, so whatever fills or empties it decides what the next pass offers. LoadSavedIndex can put
 * an index into the tool before the record file is known; OpenRecordFile then fits it to the file,
 * and scans the file when there is no loaded index or it does not fit.
 */
#include "records/record_prompt.h"

#include <array>
#include <span>

#include "console/input_field.h"
#include "console/layout.h"
#include "files/text.h"
#include "shell/config_engine.h"  // kFilePromptWidth
#include "shell/dispatch.h"
#include "shell/file_names.h"
#include "shell/frame.h"
#include "shell/name_checks.h"
#include "shell/read_field.h"
#include "ui/error_box.h"
#include "ui/field_names.h"
#include "ui/fitted_text.h"
#include "ui/progress.h"
#include "ui/window.h"

namespace tnvx {
namespace {

constexpr int kNameWidth = kFilePromptWidth;
constexpr int kMessageCol = 45;
constexpr int kLastCol = 79;  // the window's right frame is column 80
// The longest progress label has 22 visible characters, so from column 45 it ends at 66; the
// numbers start at 68, after one blank.
constexpr int kNumberCol = 68;
// The tool's messages: the name on row 12, "Press any key ..." on row 15.
constexpr NameMessageRows kMessageRows{12, 15, kPressAnyKey};

void DrawFirstScreen(App& app, const RecordToolTexts& t) {
  DrawOperationScreen(app, 17);
  const std::array texts = {
      ScreenText{5, 44, kTitle, t.title},
      ScreenText{7, 45, kText, t.line7},
      ScreenText{8, 45, kText, t.line8},
      ScreenText{17, 48, kText, " Shft-F10 Load Saved Index "},
  };
  DrawTexts(app.con, texts);
}

// A file's name as the tool's messages show it: without its path, in capitals, its last 12
// characters, so it fits the window.
std::string ShownName(std::string_view name) {
  return LastChars(DisplayName(name), 12);
}

// A message in the tool's window (ShowNameMessage on rows 12-15); the rows are
// cleared first, so no earlier text shows through.
void SayInWindow(App& app, std::string_view name, std::string_view rest, std::string_view second,
                 std::string_view third = {}) {
  app.con.ClearRect(12, 43, 16, kLastCol, kText);
  ShowNameMessage(app, ShownName(name), rest, second, kMessageRows, third);
}

// The same, without a name: two lines and the key prompt.
void SayTwoLines(App& app, std::string_view first, std::string_view second) {
  SayInWindow(app, {}, first, second);
}

// Leaves the name empty and the file closed, as a caller that gets kLeave expects. index_built and
// index_file keep their values; OpenRecordFile and LoadSavedIndex set them anew.
void ForgetRecordFile(App& app, RecordTool& tool) {
  app.current_record_file.clear();
  tool.file.Close();
  tool.index.Reset();
  tool.index_loaded = false;
  tool.typed_index.clear();
  tool.record_file.clear();
}

// The names the Load Saved Index box derives from what was typed: REPORT or report.xyz read
// report.NDX and give the record file REPORT.PRO. Only the file-name part counts the dot, so
// a path such as ./data/report works too.
void DeriveNames(std::string_view typed, std::string& index_file, std::string& record_file) {
  const std::string name = TrimRight(typed);
  const size_t part =
      name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1;
  const size_t dot = name.find('.', part);
  const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  index_file = base + ".NDX";
  record_file = ToUpper(base + ".PRO");
}

// kFirstScreen covers a loaded index as well as a refusal or Esc: the prompt simply runs again and
// finds the outcome in the tool's fields. Only kLeave ends the tool.
enum class BoxResult { kFirstScreen, kLeave };

// The Load Saved Index box (Shft-F10 at the record-file prompt).
BoxResult LoadSavedIndex(App& app, const RecordToolTexts& t, RecordTool& tool) {
  Console& con = app.con;
  CoveredRows covered(con, 10, 18);  // put back on every way out, and after a command
  bool name_given = false;  // the dispatcher gave back a name: the field holds its extension
  const FieldKeys keys{t.load_help_topic, Context::kSavedIndex, FunctionKeys::kDispatch,
                       AfterHelp::kReadAgain};
  for (;;) {
    con.ClearRect(12, 44, 18, 78, kText);
    con.BoxFrame(12, 44, 18, 78, 1, kText);
    con.PrintAt(" Load Saved Index ", 12, 46, kTitle);
    con.PrintAt("Base Name of Indexed File", 14, 47, kText);
    if (!name_given) con.PrintAt(".NDX", 16, 55, kText);
    // A typed base name has 8 columns, 47 to 54, with the fixed ".NDX" right behind it at 55. A
    // picked name brings its own extension, so the field grows to 12 columns, 47 to 58, and takes
    // over the place of that label.
    const Field field{16, 47, name_given ? 12 : 8, false, false, kField};
    const FieldOutcome outcome = ReadNameField(app, tool.typed_index, field, keys).outcome;
    if (outcome == FieldOutcome::kEscape) {
      tool.typed_index.clear();
      return BoxResult::kFirstScreen;
    }
    if (outcome == FieldOutcome::kLeave) return BoxResult::kLeave;
    if (outcome == FieldOutcome::kNoIndexFiles) {
      tool.typed_index.clear();
      app.current_record_file.clear();
      return BoxResult::kFirstScreen;
    }
    if (outcome == FieldOutcome::kRedraw || outcome == FieldOutcome::kPicked) {
      // The command covered the screen: the tool's screen again, under the box.
      DrawFirstScreen(app, t);
      covered.PutBack();
      name_given = name_given || outcome == FieldOutcome::kPicked;
      continue;
    }
    // The box must be gone before any message, because the messages use rows 12 to 15, which it
    // covers.
    covered.Restore();
    std::string index_file;
    std::string record_file;
    DeriveNames(tool.typed_index, index_file, record_file);
    tool.typed_index.clear();
    if (!FileExists(FileSystemName(index_file))) {
      app.current_record_file.clear();
      SayInWindow(app, index_file, " does not exist in the", t.index_missing_2);
      return BoxResult::kFirstScreen;
    }
    // Set before the index is read, so the prompt offers this record file even when the index is
    // refused and the file has to be scanned.
    app.current_record_file = record_file;
    const IndexLoad load = LoadRecordIndex(FileSystemName(index_file), tool.index, app.limits);
    if (load.refusal == IndexRefusal::kUnreadable) {
      ShowRecordFileError(app, load.error, index_file);
    } else if (load.refusal != IndexRefusal::kNone) {
      SayInWindow(app, index_file, " cannot be used:", RefusalText(load.refusal),
                  "The record file will be scanned.");
    }
    // This flag keeps the index through the next pass of AcceptRecordFile. After a refusal it is
    // false, and whatever the load left in the index is reset there.
    tool.index_loaded = load.refusal == IndexRefusal::kNone;
    tool.index_file = index_file;
    return BoxResult::kFirstScreen;
  }
}

// Builds the index with its progress numbers; false after a message (zero-length file, read
// failure), when the first screen comes again.
bool ScanRecordFile(App& app, RecordTool& tool, std::string_view name) {
  Console& con = app.con;
  if (RefuseEmptyFile(app, name, "sifted", kMessageRows)) return false;
  con.ClearRect(12, 43, 16, kLastCol, kText);
  const std::array labels = {
      ScreenText{12, kMessageCol, kText, "Lines in file         "},
      ScreenText{13, kMessageCol, kText, "Lines to be processed "},
      ScreenText{14, kMessageCol, kText, "Scanning line number  "},
      ScreenText{15, kMessageCol, kText, "Indexing record number  "},
  };
  DrawTexts(con, labels);
  con.ShowCursor(false);
  // The progress callback runs many times, but the warning box is drawn just once, on the first
  // report over the limit.
  bool warned = false;
  ProgressNumbers progress(con);
  const int lines_read = progress.Add(12, kNumberCol, kLastCol);
  const int lines_processed = progress.Add(13, kNumberCol, kLastCol);
  const int line_scanned = progress.Add(14, kNumberCol, kLastCol);
  const int records = progress.Add(15, kNumberCol, kLastCol);
  const IndexScanResult result = BuildRecordIndex(
      tool.file, tool.index,
      [&](const IndexScanProgress& p) {
        progress.Set(lines_read, p.lines_read);
        progress.Set(lines_processed, p.lines_processed);
        progress.Set(line_scanned, p.lines_processed);
        progress.Set(records, p.records);
        if (p.over_limit && !warned) {
          warned = true;
          con.FrameOnPage(18, 42, 22, 80, 1, kText);
          const std::array warning = {
              ScreenText{19, kMessageCol, kText, "The program will process to the"},
              ScreenText{20, kMessageCol, kText, "last record in the file before"},
              ScreenText{21, kMessageCol, kText, "line 16383, and leave the rest."},
          };
          DrawTexts(con, warning);
        }
        progress.Tick();
      },
      app.limits.record_lines);
  progress.Finish();
  if (result.error != 0) {
    ShowRecordFileError(app, result.error, name);
    return false;
  }
  // A second test for emptiness, by what the scan counted. The labels and numbers still stand on
  // rows 12 to 15, so they are cleared before the message.
  if (result.total_lines == 0) {
    con.ClearRect(12, 43, 16, kLastCol, kText);
    ShowEmptyFileMessage(app, name, "sifted", kMessageRows);
    return false;
  }
  tool.index_built = true;
  return true;
}

// The checks of an accepted name, then the index: built, or loaded and fitted. False when
// the first screen comes again.
bool OpenRecordFile(App& app, const RecordToolTexts& t, RecordTool& tool) {
  std::string& name = app.current_record_file;
  if (name.empty()) return false;
  if (RefuseWildcards(app, name, 11)) {
    name.clear();
    return false;
  }
  if (!NameHoldsExtension(name, ".PRO")) {
    SayTwoLines(app, t.no_pro_1, t.no_pro_2);
    name.clear();
    return false;
  }
  if (RefuseMissingFile(app, name, kMessageRows)) {
    name.clear();
    return false;
  }
  if (!tool.file.Open(FileSystemName(name))) {
    ShowRecordFileError(app, DosErrorNumber(), name);
    name.clear();
    return false;
  }
  tool.record_file = name;
  tool.index_built = false;
  bool ready = false;
  if (tool.index_loaded) {
    // A loaded index serves one opened file only. The refusals above return before this line, so
    // after a mistyped name the index still waits for the next one.
    tool.index_loaded = false;
    const IndexLoad fit = FitRecordIndex(tool.file, tool.index, app.limits.record_lines);
    if (fit.refusal == IndexRefusal::kUnreadable) {
      ShowRecordFileError(app, fit.error, name);
      name.clear();
      return false;
    }
    if (fit.refusal != IndexRefusal::kNone) {
      SayInWindow(app, tool.index_file, " cannot be used:", RefusalText(fit.refusal),
                  "The record file is scanned instead.");
      // The fit and the scan share one reader, so it goes back to the start for the scan to see
      // the whole file.
      tool.file.Seek(0);
    }
    ready = fit.refusal == IndexRefusal::kNone;
  }
  if (!ready && !ScanRecordFile(app, tool, name)) {
    name.clear();
    return false;
  }
  // Tested after both ways of getting an index, since callers rely on at least one record.
  if (tool.index.count == 0) {
    SayInWindow(app, name, " holds no records", "and cannot be sifted.");
    name.clear();
    return false;
  }
  return true;
}

}  // namespace

FieldResult ReadNameField(App& app, std::string& name, const Field& field, const FieldKeys& keys) {
  // A name exactly as long as the field is still edited; one character more and it is accepted as
  // it stands. The key in the result is then empty, so AcceptRecordFile cannot mistake it for
  // Shft-F10 and goes on to open the file.
  if (static_cast<int>(name.size()) > field.width) return {FieldOutcome::kText, {}};
  return ReadField(app, name, field, keys);
}

RecordFileResult AcceptRecordFile(App& app, const RecordToolTexts& t, RecordTool& tool) {
  std::string& name = app.current_record_file;
  const FieldKeys keys{t.help_topic, Context::kRecordFile};
  for (;;) {
    // A file refused after it was opened, for instance one without records, is still open here.
    tool.file.Close();
    DrawFirstScreen(app, t);
    // Drops what a failed scan or refused index left behind, but spares a loaded index that
    // OpenRecordFile has yet to use.
    if (!tool.index_loaded) tool.index.Reset();
    if (name.empty()) name = ".PRO";
    const FieldResult read =
        ReadNameField(app, name, Field{10, 45, kNameWidth, false, false, kField}, keys);
    switch (read.outcome) {
      case FieldOutcome::kEscape:
      case FieldOutcome::kLeave:
        ForgetRecordFile(app, tool);
        return RecordFileResult::kLeave;
      case FieldOutcome::kRedraw:
        // The .PRO pick list left without a choice gives back an empty name.
        if (read.key == "Alt-F5") name.clear();
        continue;
      case FieldOutcome::kNoIndexFiles:
      case FieldOutcome::kPicked:
        continue;
      case FieldOutcome::kText:
      case FieldOutcome::kBack:
        // The box leaves its result in the current name and the index, so the loop runs again to
        // show that name in the prompt instead of opening it here.
        if (read.key == "Shft-F10") {
          if (LoadSavedIndex(app, t, tool) == BoxResult::kLeave) {
            ForgetRecordFile(app, tool);
            return RecordFileResult::kLeave;
          }
          continue;
        }
        break;
    }
    if (OpenRecordFile(app, t, tool)) return RecordFileResult::kAccepted;
  }
}

std::string IndexFileFor(std::string_view record_file) {
  // The index name is worked out on the file system's form of the name, then turned back into
  // field text, the form that the boxes show and that FileSystemName takes.
  return FieldText(IndexFileName(FileSystemName(record_file)));
}

void SaveIndexShown(App& app, const RecordTool& tool, int64_t current) {
  Console& con = app.con;
  con.ClearRect(10, 22, 14, 57, kTitle);
  con.BoxFrame(10, 22, 14, 57, 1, kTitle);
  con.PrintAt("Saving Index, Record No. ", 12, 24, kText);
  con.ShowCursor(false);
  ProgressNumbers progress(con);
  // The label's 25 characters fill columns 24 to 48, so the number has 49 to 56, just inside the
  // frame at 57.
  const int record = progress.Add(12, 49, 56);
  // Built from the accepted file's name in the tool, not from the app's current name, so the index
  // is saved beside the file it describes.
  const std::string index_file = IndexFileFor(tool.record_file);
  const int error =
      SaveRecordIndex(FileSystemName(index_file), tool.index, current, [&](int64_t r) {
        progress.Set(record, r);
        progress.Tick();
      });
  progress.Finish();
  if (error != 0) ShowErrorBox(con, error, 10, 22, index_file);
}

void ShowRecordFileError(App& app, int number, std::string_view file_name) {
  ShowRecordReadFailure(app, number, file_name, 12, 44);
}

void ShowRecordReadFailure(App& app, int error, std::string_view file_name, int r1, int c1) {
  // kRecordFileChanged travels in the same int as the error numbers, so it is sorted out before
  // ShowErrorBox would take it for one of them.
  if (error != kRecordFileChanged) {
    ShowErrorBox(app.con, error, r1, c1, file_name);
    return;
  }
  ShowFileBox(app.con, "The record file has changed", "since it was indexed:", r1, c1, file_name);
}

}  // namespace tnvx
