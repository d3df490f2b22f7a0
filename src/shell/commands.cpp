/*
 * Runs the function-key screens and the file lists they share. Copy and rename both go through
 * TransferLoop, which repeats ReadSource and then ReadDestination until each gives a Step other
 * than kAgain, and then acts on the two names. A name is held as field text, and FileSystemName
 * turns it into the form that the disk calls take. File operations that fail leave their number in
 * DosErrorNumber, while RunProgram returns its own.
 */
#include "shell/commands.h"

#include <array>
#include <cstdlib>
#include <vector>

#include "console/input_field.h"
#include "console/keys.h"
#include "console/layout.h"
#include "console/process.h"
#include "files/files.h"
#include "files/text.h"
#include "shell/file_names.h"
#include "shell/name_checks.h"
#include "ui/error_box.h"
#include "ui/field_names.h"
#include "ui/fitted_text.h"
#include "ui/pick_list.h"
#include "ui/window.h"

namespace tnvx {
namespace {

constexpr int kListWidth = 12;
constexpr int kListDepth = 25;

// A failed command inside a window: the error and a wait for any key.
void ReportError(App& app, int row, int col, int press_row) {
  PrintErrorLines(app.con, DosErrorNumber(), row, col);
  app.con.PrintAt(kPressAnyKey, press_row, col, kText);
  app.con.ShowCursor(false);
  app.con.GetKey();
}

// A program that could not be started, and the file that was looked for.
void ReportProgramError(App& app, int number, std::string_view program) {
  app.con.ClearRect(11, 45, 16, 77, kTitle);
  PrintErrorLines(app.con, number, 12, 47);
  // A path too long for columns 47 to 76 loses its beginning, so the program's own name stays
  // readable.
  PrintFitted(app.con, NameOnScreen(program), 14, 47, 76, kErrorName, Cut::kKeepEnd);
  const std::array lines = {ScreenText{15, 47, kText, kPressAnyKey}};
  ShowMessageBox(app.con, BoxLayout{11, 45, 16, 77, kText}, lines);
}

// The wildcard box of the file prompts, in the copy and rename window.
void WildcardBox(App& app, int top) {
  // The box takes six rows from top: 14-19 for the source field, 16-21 for the destination. Both
  // stay inside the window frame at rows 7 and 22, and starting at 16 spares the destination
  // prompt on row 14 and its field on row 15.
  ShowWildcardBox(app, top, 6, 39);
  app.con.ClearRect(top, 6, top + 5, 39, kTitle);
}

// ---- copy and rename -------------------------------------------------------

struct TransferKind {
  const char* title;
  const char* from_prompt;
  const char* to_prompt;
  // Picks more than the disk call: a rename insists on a destination name, and it stays in the
  // window when a list finds no files, where a copy ends.
  bool rename;
};

void DrawTransferWindow(App& app, const TransferKind& kind) {
  Console& con = app.con;
  DrawWindow(con, 7, 3, 22, 42);
  const std::array texts = {
      ScreenText{7, 5, kTitle, kind.title},
      ScreenText{9, 6, kTitle, "Use full names, no wildcards."},
      ScreenText{11, 6, kText, kind.from_prompt},
  };
  DrawTexts(con, texts);
}

// kEnd leaves the command keeping the names; kCancel (Esc in a field)
// empties them.
enum class Step { kNext, kAgain, kEnd, kCancel };

// F5 or Alt-F5 in the source field: a name from a list becomes the field's text.
Step ListIntoField(App& app, const TransferKind& kind, bool by_extension, std::string& from) {
  const std::optional<FileListPattern> list = ListPattern(app, by_extension, 11);
  // Esc at the extension prompt leaves the whole command, not just the list, and the names stay as
  // they were.
  if (!list) return Step::kEnd;
  // Chosen and cancelled both go back to the source field. PickFile has already changed its text,
  // to the chosen name or to nothing after Esc, so the user still confirms with Enter.
  if (PickFile(app, list->pattern, from) != PickResult::kNoFiles) return Step::kAgain;
  const std::string& first = list->none_line;
  if (kind.rename) {
    NoFilesBox(app, 10, first);
    app.con.ClearRect(10, 45, 15, 77, kText);
    return Step::kAgain;
  }
  if (by_extension)
    NoFilesBox(app, 10, first);
  else
    NoFilesBox(app, 10, first, 1, "subdirectory");
  return Step::kEnd;
}

// Takes one answer for the source field. Only Enter on a name that is neither blank nor a wildcard
// gives kNext; a refused entry gives kAgain, and TransferLoop calls again with the same string, so
// whatever is left in it is what the field starts with.
Step ReadSource(App& app, const TransferKind& kind, std::string& from) {
  Console& con = app.con;
  const InputResult input = InputField(con, from, Field{12, 6, 34});
  if (input.code == kInputCancelled) return Step::kCancel;
  const std::string_view key = input.key;
  if (key == "F5" || key == "Alt-F5") return ListIntoField(app, kind, key == "Alt-F5", from);
  if (!key.empty()) return Step::kAgain;  // no other command works inside this window
  if (TrimRight(from).empty()) return Step::kAgain;
  if (HasWildcards(from)) {
    from.clear();
    WildcardBox(app, 14);
    return Step::kAgain;
  }
  return Step::kNext;
}

// Works like ReadSource but without the lists. A blank destination is refused for a rename only; a
// copy passes it on to CopyFile.
Step ReadDestination(App& app, const TransferKind& kind, std::string& to) {
  Console& con = app.con;
  const InputResult input = InputField(con, to, Field{15, 6, 34});
  if (input.code == kInputCancelled) return Step::kCancel;
  if (!input.key.empty()) return Step::kAgain;
  if (HasWildcards(to)) {
    to.clear();
    WildcardBox(app, 16);
    return Step::kAgain;
  }
  if (kind.rename && TrimRight(to).empty()) return Step::kAgain;
  return Step::kNext;
}

// Handles one file per pass. The strings belong to the caller, which decides whether names left
// behind by kEnd survive: the copy command's are locals, the rename command's are kept.
void TransferLoop(App& app, const TransferKind& kind, std::string& from, std::string& to) {
  Console& con = app.con;
  for (;;) {
    // Drawing the window anew on each pass removes the destination prompt and any error text of
    // the pass before.
    DrawTransferWindow(app, kind);
    Step step;
    while ((step = ReadSource(app, kind, from)) == Step::kAgain) {
    }
    if (step == Step::kEnd) return;
    // Only kNext gets here, so the destination is asked for once the source has been accepted.
    // ReadDestination never gives kEnd, which leaves kNext or kCancel for the test below.
    if (step != Step::kCancel) {
      con.PrintAt(kind.to_prompt, 14, 6, kText);
      while ((step = ReadDestination(app, kind, to)) == Step::kAgain) {
      }
    }
    if (step == Step::kCancel) {
      from.clear();
      to.clear();
      return;
    }
    if (kind.rename) {
      if (!RenameFile(FileSystemName(from), FileSystemName(to))) ReportError(app, 17, 6, 20);
    } else {
      const CopyResult copy = CopyFile(FileSystemName(from), FileSystemName(to), 4096);
      if (copy == CopyResult::kDirectorySyncFailed) {
        // The copy is complete and in place; what failed is the sync of its folder.
        ShowErrorBox(con, DosErrorNumber(), 13, 6, DisplayName(to), BoxName::kOwnRow,
                     Written::kFolderNotSynced);
      } else if (copy != CopyResult::kDone) {
        ReportError(app, 17, 6, 20);
      }
    }
    // Both names are emptied whether the operation worked or failed, so the next pass starts with
    // blank fields.
    from.clear();
    to.clear();
  }
}

struct RenameFields {
  std::string from;
  std::string to;
};

// The static is made on first use and lasts for the run; RenameFilesCommand and ResetRenameFields
// reach the same object through it.
RenameFields& KeptRenameFields() {
  static RenameFields fields;
  return fields;
}

}  // namespace

// ---- lists -------------------------------------------------------------------

bool ExtensionPrompt(App& app, int row, std::string& ext) {
  Console& con = app.con;
  con.ShowCursor(false);
  // These 27 characters start at column 45 and end with the point at column 71, so the field at 72
  // reads on from it. A change of the text's length has to move the field too.
  con.PrintAt("Choose a file extention:  .", row, 45, kText);
  std::string text;
  // No command works inside the prompt: a function key is taken as Enter.
  if (InputField(con, text, Field{row, 72, 3}).code == kInputCancelled) return false;
  // Wipes columns 45 to 78, prompt and field together. After Esc this is not reached and the
  // prompt stays on the screen.
  con.PrintAt(Spaces(34), row, 45, kText);
  ext = ToUpper(TrimRight(text));
  // With "*" as the extension, ListPattern builds "*.*", so an empty answer lists the same pattern
  // as the plain file list.
  if (ext.empty()) ext = "*";
  return true;
}

std::optional<FileListPattern> ListPattern(App& app, bool by_extension, int row) {
  if (!by_extension) return FileListPattern{"*.*", "No files in the current"};
  std::string ext;
  if (!ExtensionPrompt(app, row, ext)) return std::nullopt;
  return FileListPattern{"*." + ext, "No ." + ext + " files in the current"};
}

// Collects all lines first and prints afterwards, because only the full count tells which lines
// still fit on the screen.
void FullScreenListing(App& app, const std::string& pattern) {
  Console& con = app.con;
  // A long directory shows its end rather than wrapping onto the entries (a
  // line of the full width would move the cursor on by itself).
  std::vector<std::string> lines{FitText(NameOnScreen(CurrentDirectory()), 79, Cut::kKeepEnd)};
  std::string line;
  int on_line = 0;
  for (const DirEntry& e : ListDirectory(FileSystemName(pattern))) {
    // Each entry takes 12 cells for the name and 6 for the mark or blanks, 18 in all. Four make
    // 72, which stays short of the 79 cells allowed for the directory line. Cutting the name first
    // keeps a long one from pushing the columns apart.
    std::string name = CutWithMark(NameOnScreen(e.name), kListWidth);
    name.resize(kListWidth, ' ');
    line += name + (e.is_dir ? "<DIR> " : Spaces(6));
    if (++on_line == 4) {
      lines.push_back(std::move(line));
      // A moved-from string has no promised content, so it is emptied before the next entry is
      // added.
      line.clear();
      on_line = 0;
    }
  }
  if (on_line > 0) lines.push_back(std::move(line));
  lines.push_back(NumberText(FreeSpace(".")) + "Bytes free");
  lines.emplace_back();
  lines.emplace_back("To return, press <esc> ");

  // A listing longer than the screen shows its end, as a scrolled screen
  // would, on the rows the terminal shows (without the one it leaves out).
  const int left_out = con.LeftOutRow();
  const size_t rows = static_cast<size_t>(con.Rows() - (left_out != 0 ? 1 : 0));
  // Forty lines on 25 usable rows give first = 15: the directory line and the earliest entries are
  // dropped, while the free space and the prompt remain.
  const size_t first = lines.size() > rows ? lines.size() - rows : 0;
  con.Color(kText, 0);
  con.Cls();
  for (size_t i = first; i < lines.size(); ++i) {
    // Steps over the row that the terminal does not show; a line printed there would be lost.
    if (con.cursor.row == left_out) con.Locate(left_out + 1, 1);
    // The last line is printed without a line end, which leaves the cursor behind the prompt
    // instead of moving on from the bottom row.
    if (i + 1 < lines.size())
      con.PrintLine(lines[i]);
    else
      con.Print(lines[i]);
  }
  con.ShowCursor(true);
  con.WaitForEsc();
}

void NoFilesBox(App& app, int top, const std::string& first_line, int frame_attr,
                const char* second_line) {
  const std::array lines = {
      ScreenText{top + 1, 47, kText, first_line},
      ScreenText{top + 2, 47, kText, second_line},
      ScreenText{top + 4, 47, kText, kPressAnyKey},
  };
  ShowMessageBox(app.con, BoxLayout{top, 45, top + 5, 77, frame_attr}, lines);
}

PickResult PickFile(App& app, const std::string& pattern, std::string& name) {
  const std::string files = FileSystemName(pattern);
  const int n = FileCount(files);
  if (n == 0) return PickResult::kNoFiles;
  // Entry 0 is the pattern itself, as a heading, so the files start at index 1 and the selection
  // can index items without an offset.
  std::vector<std::string> items{pattern};
  for (const std::string& found : ReadNames(files)) {
    // As the field shows it; the name on disk is remembered for it.
    std::string text = FieldText(found);
    if (static_cast<int>(text.size()) < kListWidth) text.resize(kListWidth, ' ');
    items.push_back(std::move(text));
  }
  // The names are read in a second pass after the count, so a list holding just its heading is
  // possible.
  if (items.size() < 2) return PickResult::kNoFiles;  // vanished meanwhile
  Console& con = app.con;
  con.ShowCursor(false);
  con.Locate(11, 45);
  int selection = 1;
  std::string key;
  PickList(con, items, selection, kListWidth, kListDepth, key, app.colours);
  if (key != kEscKey) {
    name = items[static_cast<size_t>(selection)];
    return PickResult::kChosen;
  }
  name.clear();
  return PickResult::kCancelled;
}

// ---- commands ----------------------------------------------------------------

void ChangeDirectoryCommand(App& app) {
  Console& con = app.con;
  std::string text;
  // Each failure redraws the window over the error text and starts with an empty field; a function
  // key also redraws but keeps what was typed.
  for (;;) {
    DrawWindow(con, 7, 3, 18, 42, " Change Directory ");
    con.PrintAt("New directory:  ", 9, 6, kText);
    const InputResult input = InputField(con, text, Field{11, 6, 34});
    if (input.code == kInputCancelled) return;
    if (!input.key.empty()) continue;  // no other command works inside this window
    if (ChangeDir(FileSystemName(text))) return;
    ReportError(app, 13, 6, 16);
    text.clear();
  }
}

void CopyFilesCommand(App& app) {
  static constexpr TransferKind kCopy{" Copy files ",
                                      "File to copy:", "Destination path and filename:", false};
  std::string from;
  std::string to;
  TransferLoop(app, kCopy, from, to);
}

void RenameFilesCommand(App& app) {
  static constexpr TransferKind kRename{" Rename Files ",
                                        "File to rename:", "New file name:", true};
  RenameFields& kept = KeptRenameFields();
  TransferLoop(app, kRename, kept.from, kept.to);
}

// Empties both kept names, so the next rename starts with blank fields.
void ResetRenameFields() {
  KeptRenameFields() = {};
}

void DosShellCommand(App& app) {
  Console& con = app.con;
  static constexpr const char* kFirst = "To return to Tarnovelle VX when done at";
  static constexpr const char* kSecond = "DOS, type \"exit\" and press <enter>.";
  con.Color(kText, 0);
  con.Cls();
  con.PrintLine(kFirst);
  con.PrintLine(kSecond);
  const char* shell = std::getenv("SHELL");
  // An empty SHELL counts as unset, since it names no program to start.
  const std::string program = shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
  const std::string notice = std::string(kFirst) + "\n" + kSecond + "\n";
  if (const int err = RunProgram(con, {program}, notice)) ReportProgramError(app, err, program);
}

void DosUtilitiesCommand(App& app) {
  const std::string program = InstallFile(app, "tnutil");
  // InstallFile gives "" when the directory is unknown; the report then shows the bare program
  // name, so the error still says what was wanted.
  if (const int err = RunProgram(app.con, {program}))
    ReportProgramError(app, err, program.empty() ? "tnutil" : program);
}

}  // namespace tnvx
