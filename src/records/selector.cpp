// The keyword selector: a record file, up to nine terms in three nests, and a select file
// that receives every record the terms select.
#include "records/selector.h"

#include <array>
#include <string>

#include "console/input_field.h"
#include "console/layout.h"
#include "files/files.h"
#include "files/text.h"
#include "records/keep_engine.h"
#include "records/record_prompt.h"
#include "records/select_engine.h"
#include "shell/help.h"
#include "shell/read_field.h"
#include "ui/error_box.h"
#include "ui/field_names.h"
#include "ui/fitted_text.h"
#include "ui/progress.h"

namespace tnvx {
namespace {

const RecordToolTexts kSelectorTexts{
    " Select Records by Key Words ",    "Selection File:  please specify a",
    "Tarnovelle filtered record file.", HelpTopic::kSelect,
    HelpTopic::kSelectIndexName,        "The record selector needs a .PRO",
    "file prepared by the filter.",     "current or specified subdirectory",
};

constexpr int kSelectFileField = kTermCount;  // the field after the nine terms
constexpr int kSelectWidth = 12;
constexpr char kEmptyCell = static_cast<char>(176);
constexpr std::array<int, 3> kTermRows = {11, 13, 15};
constexpr std::array<int, 3> kNestCols = {4, 32, 58};
// Help topics of the nine term fields and of the select file field.
constexpr std::array<HelpTopic, kTermCount + 1> kFieldHelp = {
    HelpTopic::kSelectNest1First, HelpTopic::kSelectNest1More, HelpTopic::kSelectNest1More,
    HelpTopic::kSelectNest2First, HelpTopic::kSelectNest2More, HelpTopic::kSelectNest2More,
    HelpTopic::kSelectNest3First, HelpTopic::kSelectNest3More, HelpTopic::kSelectNest3More,
    HelpTopic::kSelectFile,
};

constexpr std::array kTermsScreen = {
    ScreenText{7, 3, kTitle, " Choose Selection Terms "},
    ScreenText{9, 10, kText, "1st Nest"},
    ScreenText{9, 27, kText, "AND"},
    ScreenText{9, 38, kText, "2nd Nest"},
    ScreenText{9, 54, kText, "NOT"},
    ScreenText{9, 64, kText, "3rd Nest"},
    ScreenText{17, 4, kText, "Record File"},
    ScreenText{17, 45, kText, "Select File"},
};

int NestOf(int field) {
  return field / kTermsPerNest;
}
int RowOf(int field) {
  return kTermRows[static_cast<size_t>(field % kTermsPerNest)];
}
int ColOf(int field) {
  return kNestCols[static_cast<size_t>(NestOf(field))];
}

// What the user typed in each field, and the terms taken from it.
struct TermsForm {
  std::array<std::string, kTermCount> typed;
  SearchTerms terms;
  std::string select_file;

  void ClearTerm(int field) {
    typed[static_cast<size_t>(field)].clear();
    terms.terms[static_cast<size_t>(field)] = {};
  }
  bool Empty(int field) const { return typed[static_cast<size_t>(field)].empty(); }
  // The last field before `field` that holds a term; nest 1 term 1 when none does.
  int LastFilledBefore(int field) const {
    for (int f = field - 1; f > 0; --f)
      if (!Empty(f)) return f;
    return 0;
  }
};

void DrawTermField(App& app, const TermsForm& form, int field) {
  const std::string& text = form.typed[static_cast<size_t>(field)];
  if (text.empty()) {
    app.con.PrintAt(std::string(kTermWidth, kEmptyCell), RowOf(field), ColOf(field), kText);
  } else {
    app.con.PrintAt(PadRight(text, kTermWidth), RowOf(field), ColOf(field), kField);
  }
}

void DrawTermsScreen(App& app, const TermsForm& form, std::string_view record_file) {
  Console& con = app.con;
  con.PrintAt(Spaces(80), 24, 1, kText);
  con.PrintAt("F1 Help  F7 Exit", 24, 1, kText);
  con.PrintAt(Spaces(80), 25, 1, kText);
  PrintFitted(con, CurrentDirectory(), 25, 1, 80, kText, Cut::kKeepEnd);
  con.ClearRect(7, 1, 22, 80, kText);
  con.FrameOnPage(7, 1, 22, 80, 1, kText);
  DrawTexts(con, kTermsScreen);
  for (int f = 0; f < kTermCount; ++f) DrawTermField(app, form, f);
  // The name runs up to the "Select File" label at most.
  PrintFitted(con, ToUpper(record_file), 17, 18, 43, kTitle, Cut::kKeepEnd);
}

enum class FormResult { kSearch, kLeave };

// Steps through the nine term fields and the select file field by their rules until a
// select file is named (kSearch) or the user leaves (Esc, F7).
FormResult FillTermsForm(App& app, TermsForm& form, const RecordTool& tool, int field) {
  for (;;) {
    const bool select = field == kSelectFileField;
    std::string& text = select ? form.select_file : form.typed[static_cast<size_t>(field)];
    const Field where = select
                            ? Field{17, 58, kSelectWidth, false, false, kField}
                            : Field{RowOf(field), ColOf(field), kTermWidth, false, false, kField};
    // F7 leaves; every other function key ends a term field like Enter.
    const FieldKeys keys{kFieldHelp[static_cast<size_t>(field)], Context::kMainMenu,
                         FunctionKeys::kLikeEnter, AfterHelp::kReadAgain};
    const FieldResult read = ReadField(app, text, where, keys);
    if (read.outcome == FieldOutcome::kEscape || read.outcome == FieldOutcome::kLeave)
      return FormResult::kLeave;
    const int code = read.outcome == FieldOutcome::kBack ? kInputBack : kInputAccepted;
    const std::string& key = read.key;
    if (select) {
      if (code == kInputBack) {
        field = form.LastFilledBefore(kTermCount);
        continue;
      }
      // Function keys do not start a search.
      if (!key.empty() || TrimRight(text).empty()) continue;
      text = TrimRight(text);
      // The select file replaces what it names: never the record file being read.
      if (EqualsNoCase(text, TrimRight(app.current_record_file)) ||
          SameFile(FileSystemName(text), FileSystemName(tool.record_file))) {
        text.clear();
        continue;
      }
      return FormResult::kSearch;
    }
    const int first_of_nest = NestOf(field) * kTermsPerNest;
    // A term is one word: a field holding a blank is emptied (and, when it was accepted,
    // asked again).
    const bool blank_inside = text.find(' ') != std::string::npos;
    if (blank_inside) text.clear();
    form.terms.terms[static_cast<size_t>(field)] = text.empty() ? SearchTerm{} : ParseTerm(text);
    DrawTermField(app, form, field);
    if (blank_inside && code == kInputAccepted) continue;
    auto clear_from = [&](int from) {
      for (int f = from; f < first_of_nest + kTermsPerNest; ++f) {
        form.ClearTerm(f);
        DrawTermField(app, form, f);
      }
    };
    if (code == kInputBack) {
      if (field == 0) continue;
      if (form.Empty(field)) clear_from(field);
      field = field == first_of_nest ? form.LastFilledBefore(field) : field - 1;
      continue;
    }
    if (form.Empty(field)) {
      // Nest 1 needs a term; any other empty term ends its nest.
      if (field == 0) continue;
      clear_from(field);
      field = first_of_nest + kTermsPerNest;
      continue;
    }
    ++field;
  }
}

enum class SearchOutcome { kDone, kNotCreated, kFailed };

// The search into the select file. After a failure the error box has been shown and no
// select file was written; an older file of its name is as it was.
SearchOutcome Search(App& app, RecordTool& tool, const TermsForm& form) {
  Console& con = app.con;
  SafeWriter out;
  if (!out.Open(FileSystemName(form.select_file))) {
    ShowErrorBox(con, DosErrorNumber(), 17, 44, form.select_file);
    return SearchOutcome::kNotCreated;
  }
  const std::array labels = {
      ScreenText{19, 4, kText, "Searching record"},
      ScreenText{20, 4, kText, "Searching record line"},
      ScreenText{21, 4, kText, "Records hit"},
  };
  DrawTexts(con, labels);
  con.ShowCursor(false);
  ProgressNumbers progress(con);
  const int record = progress.Add(19, 27, 43);
  const int line = progress.Add(20, 27, 43);
  const int hits = progress.Add(21, 27, 43);
  // "Writing hit record line" and its number while a hit record is copied; row 21 from
  // column 45 is blank again once it is.
  bool writing_shown = false;
  auto show_writing = [&](bool writing, int64_t writing_line) {
    if (writing) {
      con.PrintAt("Writing hit record line", 21, 45, kText);
      if (writing_line > 0) PrintNumber(con, writing_line, 21, 69, 78, kText);
    } else if (writing_shown) {
      con.PrintAt(Spaces(34), 21, 45, kText);
    }
    writing_shown = writing;
  };
  const SelectResult result =
      RunSelect(tool.file, tool.index, form.terms, out, [&](const SelectProgress& p) {
        progress.Set(record, p.record);
        progress.Set(line, p.line);
        progress.Set(hits, p.hits);
        show_writing(p.writing, p.writing_line);
        progress.Tick();
      });
  show_writing(false, 0);
  progress.Finish();
  int error = result.read_error != 0 ? result.read_error : result.write_error;
  if (error == 0 && !out.Commit()) error = DosErrorNumber();
  if (error != 0) {
    // Only the sync of its folder failed: the select file stands written.
    const Written written = out.Replaced() ? Written::kFolderNotSynced : Written::kNo;
    out.Abandon();
    if (result.read_error != 0) {
      ShowRecordReadFailure(app, error, tool.record_file, 17, 44);
    } else {
      ShowErrorBox(con, error, 17, 44, form.select_file, BoxName::kOwnRow, written);
    }
    return SearchOutcome::kFailed;
  }
  return SearchOutcome::kDone;
}

}  // namespace

void SelectRecords(App& app) {
  // Written into every index this selector saves: the current record of the last index
  // file loaded while the program runs.
  static int64_t loaded_current = 0;
  RecordTool tool;
  for (;;) {
    if (AcceptRecordFile(app, kSelectorTexts, tool) == RecordFileResult::kLeave) return;
    if (tool.index_built) {
      SaveIndexShown(app, tool, loaded_current);
    } else {
      loaded_current = tool.index.current;
    }
    app.con.CompletionTune();
    TermsForm form;
    DrawTermsScreen(app, form, app.current_record_file);
    for (int field = 0;;) {
      if (FillTermsForm(app, form, tool, field) == FormResult::kLeave) {
        app.current_record_file.clear();
        tool.file.Close();
        return;
      }
      const SearchOutcome outcome = Search(app, tool, form);
      // A name that cannot be created is asked again, the terms kept.
      if (outcome == SearchOutcome::kNotCreated) {
        field = kSelectFileField;
        continue;
      }
      if (outcome == SearchOutcome::kDone) app.con.CompletionTune();
      break;
    }
    // The first screen again, with everything cleared.
    app.current_record_file.clear();
    tool.file.Close();
  }
}

}  // namespace tnvx
