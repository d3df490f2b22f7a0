// The file prompt of the operations that turn one input file into a new file
// beside it (filters, page breaks, reformatting, renumbering), the checks that
// refuse a typed name, and the naming of the derived output.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace tnvx {

// ---- names -------------------------------------------------------------------

// The file-name part of a name (after its last "/" or "\"), in capitals.
std::string DisplayName(std::string_view name);
// The last `n` characters of a text (the whole text when it is shorter).
std::string LastChars(std::string_view text, size_t n);
// The output beside an input: the input's directory and base name as they are
// on disk, everything from the base name's first "." replaced by `extension`
// (given in capitals, e.g. ".PRO"): capture.txt -> capture.PRO,
// data/cap0312 -> data/cap0312.PRO.
std::string DerivedOutputName(std::string_view input, std::string_view extension);
// True for an existing regular file, and for a directory: a directory is not
// "missing", opening it reports its error instead.
bool InputPresent(std::string_view name);

// ---- the prompt --------------------------------------------------------------

struct FilePromptSpec {
  std::string_view title;  // written in colour 13 at (title_row, title_col)
  std::string_view label;  // written in colour 11 at (label_row, label_col)
  int help_topic = 0;
  int context = 20;
  int title_row = 5, title_col = 44;
  int label_row = 7, label_col = 45;
  int field_row = 9, field_col = 45, width = 33;
};

enum class PromptOutcome {
  kName,    // a non-empty name was entered
  kRedraw,  // help was shown, a command ran, or the field was empty
  kLeave,   // Esc
  kExit,    // F7 through the dispatcher: back to the main menu
};

// Draws the title and label and edits `field`. F1 opens the help topic; every
// other key goes to the dispatcher; a name chosen from a list there replaces
// the field and sets `picked`. `after_input` (may be empty) runs right after
// the field is left, before the key is acted on.
PromptOutcome ReadFilePrompt(App& app, const FilePromptSpec& spec, std::string& field, bool& picked,
                             const std::function<void()>& after_input = {});

// ---- refused names -------------------------------------------------------------
// Each shows its message, waits for a key and returns true when the name is
// refused; the caller empties the field and redraws.

// "*" or "?" in the name: a box at rows top_row .. top_row + 5, columns 45-77.
bool RefuseWildcards(App& app, std::string_view name, int top_row = 10);
// The name in capitals contains the operation's own output extension (".PRO")
// anywhere, so input and output would share a name.
bool RefuseOwnExtension(App& app, std::string_view name, std::string_view extension);
// The file does not exist: its display name (last 12 characters) in colour 12
// at row 11, column 45; rows 11-13 are cleared again after the key.
bool RefuseMissingFile(App& app, std::string_view name);

// ---- failures ------------------------------------------------------------------

// The error box for a file that cannot be opened, created or written: rows
// r1 .. r1 + 4, columns c1 .. c1 + 34, the error line and its words, "Press
// any key to continue ..."; the covered rows are put back after the key.
void ShowFileErrorBox(App& app, int number, int r1 = 12, int c1 = 44);

}  // namespace tnvx
