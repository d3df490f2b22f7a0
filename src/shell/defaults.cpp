/*
 * Runs the screen that asks for the default extension and ten filter types and saves them.
 * SetUpDefaults walks through kFields by index, keeping each answer at the same index of its
 * values array; the index after the last field brings up the save question. Fields start empty
 * instead of showing the stored defaults, so a save replaces all eleven values with what was
 * entered here. Confirm decides between saving, another round from the first field and leaving.
 */
#include "shell/defaults.h"

#include <array>
#include <string>

#include "console/layout.h"
#include "files/files.h"
#include "files/text.h"
#include "shell/config.h"
#include "shell/read_field.h"
#include "ui/error_box.h"
#include "ui/field_names.h"
#include "ui/fitted_text.h"
#include "ui/window.h"

namespace tnvx {
namespace {

constexpr int kFieldCount = 11;
constexpr int kExtensionField = 0;
constexpr int kLineWidth = 68;  // the message rows 20 and 21 from column 6

struct DefaultsField {
  Field field;
  HelpTopic help;
  Context context;
};

constexpr HelpTopic kOneFileHelp = HelpTopic::kDefaultsOneFile;
constexpr HelpTopic kSeparateHelp = HelpTopic::kDefaultsSeparate;
constexpr Context kTypeContext = Context::kDefaultsField;

// Visiting order: extension, one-file types 1-5, separate-file types 1-5.
constexpr std::array<DefaultsField, kFieldCount> kFields = {{
    {{9, 31, 3}, HelpTopic::kDefaultsExtension, Context::kDefaultsExtension},
    {{13, 25, 1}, kOneFileHelp, kTypeContext},
    {{14, 25, 1}, kOneFileHelp, kTypeContext},
    {{15, 25, 1}, kOneFileHelp, kTypeContext},
    {{16, 25, 1}, kOneFileHelp, kTypeContext},
    {{17, 25, 1}, kOneFileHelp, kTypeContext},
    {{13, 59, 1}, kSeparateHelp, Context::kDefaultsFirstSeparate},
    {{14, 59, 1}, kSeparateHelp, kTypeContext},
    {{15, 59, 1}, kSeparateHelp, kTypeContext},
    {{16, 59, 1}, kSeparateHelp, kTypeContext},
    {{17, 59, 1}, kSeparateHelp, kTypeContext},
}};

// Each string of the type rows labels both halves, and the blanks between them cover column 25,
// where the one-file fields are. The labels therefore have to be drawn before any value.
constexpr std::array<ScreenText, 7> kLabels = {{
    {9, 6, kText, "Search File Extension:  "},
    {11, 6, kText, "Types Filtered to One File        Types Filtered to Separate Files"},
    {13, 9, kText, "First Type                        First Type"},
    {14, 9, kText, "Second Type                       Second Type"},
    {15, 9, kText, "Third Type                        Third Type"},
    {16, 9, kText, "Fourth Type                       Fourth Type"},
    {17, 9, kText, "Fifth Type                        Fifth Type"},
}};

constexpr std::array<ScreenText, 2> kNavigation = {{
    {20, 6, kText, "F1 Help  ESC quit without saving configuration   Case not sensitive"},
    {21, 6, kText, "Navigate input fields:  Enter, Up Arrow, Down Arrow, Tab, Shift-Tab"},
}};

// One sentence cut into pieces so that S, R and Q stand out in kTitle. Each column is the one
// before plus the length of its piece: "Shall we " takes 9 cells from column 6, which puts the S
// at 15. The text ends at column 65, clear of the answer field at 68.
constexpr std::array<ScreenText, 8> kConfirmation = {{
    {20, 6, kText, "We're ready to save your default configuration to a disk file."},
    {21, 6, kText, "Shall we "},
    {21, 15, kTitle, "S"},
    {21, 16, kText, "ave, "},
    {21, 21, kTitle, "R"},
    {21, 22, kText, "evise these defaults or "},
    {21, 46, kTitle, "Q"},
    {21, 47, kText, "uit without saving?"},
}};

constexpr std::array<ScreenText, 2> kSaving = {{
    {20, 6, kText, "Saving your default configuration to TNVX.CFG in your installation"},
    {21, 6, kText, "directory.  Press any key to continue ..."},
}};
// Saving to the user's own folder, which the second row names.
constexpr std::string_view kSavingOwn =
    "Saving your default configuration to TNVX.CFG in your own folder,";
constexpr std::string_view kSavingOwnEnd = ".  Press any key to continue ...";

// Sixty-eight blanks from column 6 reach column 73, so the window's right edge at column 75 is not
// touched. Shorter messages rely on this to leave no remains of longer ones.
void ClearMessageRows(Console& con) {
  con.PrintAt(Spaces(kLineWidth), 20, 6, kText);
  con.PrintAt(Spaces(kLineWidth), 21, 6, kText);
}

void DrawNavigation(Console& con) {
  ClearMessageRows(con);
  DrawTexts(con, kNavigation);
}

void DrawCommandRows(Console& con) {
  con.PrintAt(Spaces(80), 24, 1, kText);
  con.PrintAt("F1 Help  ESC Exit", 24, 1, kText);
  con.PrintAt(Spaces(80), 25, 1, kText);
  con.PrintAt(PadRight(NameOnScreen(CurrentDirectory()), 80), 25, 1, kText);
}

// Draws the empty form only. After a redraw, types entered earlier are still in the values array
// but are missing from the screen until their fields are visited again.
void DrawDefaultsWindow(Console& con) {
  con.ClearRect(7, 3, 22, 75, kTitle);
  con.BoxFrame(7, 3, 19, 75, 1, kText);
  // Begins on the bottom row of the first frame, so the two share row 19 as a divider above the
  // message rows.
  con.BoxFrame(19, 3, 22, 75, 1, kText);
  con.ShowCursor(false);
  con.PrintAt(" Set Up Defaults ", 7, 5, kTitle);
  DrawTexts(con, kLabels);
  // The point sits directly left of the extension field at column 31 and is not part of the value.
  con.Locate(9, 30);
  con.PrintHere(".", kField);
  DrawNavigation(con);
}

// A value as it stands once its field is left.
void ShowValue(Console& con, int field, const std::string& value) {
  const Field& f = kFields[field].field;
  if (field == kExtensionField) {
    // Starts one column early to redraw the point in the same colour as the value; the padding to
    // 4 cells blanks what is left of the input field.
    con.PrintAt(PadRight("." + value, 4), f.row, f.col - 1, kText);
  } else {
    con.PrintAt(Spaces(6), f.row, f.col, kText);
    con.PrintAt(value, f.row, f.col, kText);
  }
}

// The indexes repeat the order of kFields: 0 is the extension, 1 to 5 the one-file types, 6 to 10
// the separate ones. A change of that order has to be made here as well.
FilterDefaults ToDefaults(const std::array<std::string, kFieldCount>& values) {
  FilterDefaults d;
  d.extension = values[0];
  for (int i = 0; i < 5; ++i) {
    d.one_file[i] = values[1 + i];
    d.separate[i] = values[6 + i];
  }
  return d;
}

enum class Answer { Save, Revise, Quit };

// Repeats the question until it gets one of the three letters in either case. Going back counts as
// Revise and Esc as Quit; Enter on an empty field matches nothing and asks again.
Answer Confirm(App& app) {
  Console& con = app.con;
  ClearMessageRows(con);
  DrawTexts(con, kConfirmation);
  // F1 has no help here: the dispatcher ignores it and the question comes
  // again; every command is off.
  const FieldKeys keys{HelpTopic::kNone, Context::kDefaultsField};
  for (;;) {
    std::string answer;
    const FieldOutcome outcome = ReadField(app, answer, Field{21, 68, 1}, keys).outcome;
    if (outcome == FieldOutcome::kBack) return Answer::Revise;
    if (outcome == FieldOutcome::kEscape) return Answer::Quit;
    if (outcome != FieldOutcome::kText) continue;
    if (answer == "R" || answer == "r") return Answer::Revise;
    if (answer == "Q" || answer == "q") return Answer::Quit;
    if (answer == "S" || answer == "s") return Answer::Save;
  }
}

void ShowSaving(App& app, const std::string& path) {
  Console& con = app.con;
  ClearMessageRows(con);
  const ConfigPlaces places = PlacesOfConfig(app);
  // The empty test is needed because both path and places.own are "" when no place is known, and
  // comparing them alone would announce a save to the user's folder.
  if (path.empty() || path != places.own) {
    DrawTexts(con, kSaving);
    return;
  }
  con.PrintAt(kSavingOwn, 20, 6, kText);
  // The ending takes 32 of the 68 cells, which leaves 36 for the folder; a longer one keeps its
  // end.
  const int room = kLineWidth - static_cast<int>(kSavingOwnEnd.size());
  const std::string folder = FitText(NameOnScreen(app.config_dir), room, Cut::kKeepEnd);
  con.PrintAt(folder + std::string(kSavingOwnEnd), 21, 6, kText);
}

// Shows the message before writing, so its "Press any key" already stands there when the wait at
// the end begins. A plain failure replaces the message and uses the same wait.
void Save(App& app, const std::array<std::string, kFieldCount>& values) {
  Console& con = app.con;
  const std::string path = ConfigSavePath(app);
  ShowSaving(app, path);
  bool written = false;
  if (!WriteConfig(app, ToDefaults(values), &written)) {
    // Taken before any drawing, so that no later call can change the stored error number.
    const int error = FailureNumber(DosErrorNumber());
    ClearMessageRows(con);
    if (written) {
      // The new file is in place; only its folder could not be synced.
      ShowErrorBox(con, error, 12, 23, NameOnScreen(path), BoxName::kOwnRow,
                   Written::kFolderNotSynced);
      return;
    }
    // The old file stays as it was; say why nothing was saved, and where.
    PrintErrorLines(con, error, 20, 6);
    // The name follows the error text after a gap of two cells: a text of 16 characters puts it at
    // column 24. It may run to column 73, the end of the message row.
    const int name_col = 6 + static_cast<int>(ErrorLine(error).size()) + 2;
    PrintFitted(con, NameOnScreen(path.empty() ? std::string(kConfigFileName) : path), 20, name_col,
                5 + kLineWidth, kErrorName, Cut::kKeepEnd);
    con.PrintAt(kPressAnyKey, 21, 46, kText);
  }
  con.ShowCursor(false);
  con.GetKey();
}

}  // namespace

// Drives the form as a loop over the field index. Inside the switch, "continue" starts the next
// round of the loop, while "break" goes on to the code below it, which stores the value and moves
// to the next field.
void SetUpDefaults(App& app) {
  Console& con = app.con;
  std::array<std::string, kFieldCount> values;
  DrawCommandRows(con);
  // Saved once: a redraw of the window must not save the window itself. Only
  // a save puts the rows back; leaving otherwise, the main menu is drawn anew.
  CoveredRows saved(con, 7, 22);
  saved.Keep();
  DrawDefaultsWindow(con);

  int field = 0;
  for (;;) {
    // Reached when Enter leaves field 10, the last one. Revise returns to field 0 with all values
    // kept.
    if (field == kFieldCount) {
      const Answer answer = Confirm(app);
      if (answer == Answer::Quit) return;
      if (answer == Answer::Revise) {
        DrawNavigation(con);
        field = 0;
        continue;
      }
      // The screen ends after Save whether or not the file was written, and the entered values go
      // with it.
      Save(app, values);
      saved.Restore();
      return;
    }

    const DefaultsField& f = kFields[field];
    std::string& value = values[field];
    // Help in the extension field draws the whole screen again; in the type
    // fields it only shows the field again.
    const bool first = field == kExtensionField;
    const FieldKeys keys{f.help, f.context, FunctionKeys::kDispatch,
                         first ? AfterHelp::kRedraw : AfterHelp::kReadAgain};
    const FieldResult result = ReadField(app, value, f.field, keys);
    switch (result.outcome) {
      case FieldOutcome::kEscape:
        return;
      case FieldOutcome::kBack:
        if (first) break;  // nothing before the first field: like Enter
        // Going back stores and shows the value just as Enter does, so nothing typed is lost on
        // the way up.
        value = ToUpper(value);
        ShowValue(con, field, value);
        --field;
        // Stepping back from the first type empties the extension, so it has to be typed again;
        // the other fields keep their text when they are reached this way.
        if (field == kExtensionField) values[kExtensionField].clear();
        continue;
      case FieldOutcome::kRedraw:
        if (first) {
          // A command (every one is off here) empties the extension; help keeps it.
          if (result.key != "F1") value.clear();
          DrawCommandRows(con);
          DrawDefaultsWindow(con);
        }
        continue;
      default:
        break;
    }
    // Makes the stored letters upper case, in line with the note on the screen that case does not
    // matter.
    value = ToUpper(value);
    ShowValue(con, field, value);
    ++field;
  }
}

}  // namespace tnvx
