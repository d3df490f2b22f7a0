/*
 * Takes one file name from the user, sorts what happened at the field into an outcome, and offers
 * checks that answer an unusable name with a message and a wait for a key. A caller asks through
 * ReadFilePrompt, runs the checks once it reports kName, and derives the output name from the
 * accepted input. The last key's name travels in the shared console from the field to the F1 test
 * and the dispatcher, and is cleared before every outcome but kLeave.
 */
#include "shell/file_prompt.h"

#include <array>
#include <filesystem>

#include "console/files.h"
#include "console/input_field.h"
#include "console/layout.h"
#include "console/text.h"
#include "shell/dispatch.h"
#include "shell/help.h"
#include "shell/messages.h"

namespace tnvx {

std::string DisplayName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  return ToUpper(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

std::string LastChars(std::string_view text, size_t n) {
  // The size test comes first because size() - n is unsigned and would wrap for a short text. With
  // n = 12, CAPTURE0312.TXT (15 characters) gives TURE0312.TXT.
  return std::string(text.size() > n ? text.substr(text.size() - n) : text);
}

std::string DerivedOutputName(std::string_view input, std::string_view extension) {
  const std::string on_disk = ResolveName(input);
  std::string base = FileNamePart(on_disk);
  // Cuts at the first dot, not the last, so cap.old.txt and cap.txt both lead to cap.PRO. Without
  // a dot, find gives npos and the whole name stays.
  base = base.substr(0, base.find('.'));
  return DirectoryPart(on_disk) + base + std::string(extension);
}

bool InputPresent(std::string_view name) {
  if (FileExists(name)) return true;
  std::error_code ec;
  return std::filesystem::is_directory(ResolveName(name), ec);
}

PromptOutcome ReadFilePrompt(App& app, const FilePromptSpec& spec, std::string& field, bool& picked,
                             const std::function<void()>& after_input) {
  Console& con = app.con;
  con.PrintAt(spec.title, spec.title_row, spec.title_col, kTitle);
  con.PrintAt(spec.label, spec.label_row, spec.label_col, kText);
  con.Locate(spec.field_row, spec.field_col);
  const int code = InputField(con, field, spec.width, false, false, kField);
  // Runs after Esc too, since the cancel test comes later.
  if (after_input) after_input();
  if (code == kInputCancelled) return PromptOutcome::kLeave;
  if (con.key_name == "F1") {
    con.key_name.clear();
    ShowHelp(app, spec.help_topic);
    return PromptOutcome::kRedraw;
  }
  std::string data;
  const int result = DispatchKey(app, spec.context, data);
  // A key the dispatcher has no command for is spent here.
  con.key_name.clear();
  // A blank pick leaves field and picked as they were but still redraws. picked is set here and
  // never reset, so the caller has to clear it.
  if (result == 1) {
    const std::string chosen = TrimRight(data);
    if (!chosen.empty()) {
      field = chosen;
      picked = true;
    }
    return PromptOutcome::kRedraw;
  }
  if (result == 2) return PromptOutcome::kExit;
  if (field.empty()) return PromptOutcome::kRedraw;
  return PromptOutcome::kName;
}

bool RefuseWildcards(App& app, std::string_view name, int top_row) {
  if (!HasWildcards(name)) return false;
  const std::array lines = {
      ScreenText{top_row + 1, 47, kText, "The wildcards * and ? do not"},
      ScreenText{top_row + 2, 47, kText, "work here."},
      ScreenText{top_row + 4, 47, kText, "Press any key to continue ..."},
  };
  ShowMessageBox(app, BoxSpec{top_row, 45, top_row + 5, 77}, lines);
  return true;
}

bool RefuseOwnExtension(App& app, std::string_view name, std::string_view extension) {
  // Only the name is put in capitals, so extension has to arrive that way. The match may be
  // anywhere: old.program.txt holds .PRO and is refused.
  if (ToUpper(name).find(extension) == std::string::npos) return false;
  // extension is ".PRO", ".BRK" or ".FMT"; the lines name it.
  const std::string line2 = "a " + std::string(extension) + " extension.  Tarnovelle";
  const std::string line4 = "input file name plus " + std::string(extension) + " for";
  const std::array lines = {
      ScreenText{11, 47, kText, "The input file must not have"},
      ScreenText{12, 47, kText, line2},
      ScreenText{13, 47, kText, "automatically uses the base"},
      ScreenText{14, 47, kText, line4},
      ScreenText{15, 47, kText, "the output file.  The files"},
      ScreenText{16, 47, kText, "would have the same name."},
      ScreenText{18, 47, kText, "Press any key to continue ..."},
  };
  ShowMessageBox(app, BoxSpec{10, 45, 19, 77}, lines);
  return true;
}

bool RefuseMissingFile(App& app, std::string_view name) {
  if (InputPresent(name)) return false;
  Console& con = app.con;
  // Twelve characters at most fill columns 45-56; the 22 characters of the next text then end at
  // column 78.
  const std::string shown = LastChars(DisplayName(name), 12);
  con.PrintAt(shown, 11, 45, kErrorName);
  con.PrintAt(" does not exist in the", 11, 45 + static_cast<int>(shown.size()), kText);
  con.PrintAt("current or specified subdirectory", 12, 45, kText);
  con.PrintAt("Press any key to continue.", 14, 45, kText);
  con.ShowCursor(false);
  con.GetKey();
  con.ClearRect(11, 45, 13, 79, kText);
  return true;
}

void ShowFileErrorBox(App& app, int number, int r1, int c1) {
  Console& con = app.con;
  const int r2 = r1 + 4;
  const int c2 = c1 + 34;
  // Whole rows are saved before anything is drawn, although the box covers only part of them; the
  // restore has to name the same rectangle.
  const std::vector<uint16_t> saved = con.SaveRect(r1, 1, r2, 80);
  con.ClearRect(r1, c1, r2, c2, kText);
  ShowDosError(app, number, r1 + 1, c1 + 3);
  const std::array lines = {ScreenText{r1 + 3, c1 + 3, kText, "Press any key to continue ..."}};
  // clear_attr stays at -1 here, because clearing the inside would wipe the error lines
  // ShowDosError has just written.
  ShowMessageBox(app, BoxSpec{r1, c1, r2, c2, kTitle}, lines);
  con.RestoreRect(r1, 1, r2, 80, saved);
}

}  // namespace tnvx
