// The screens of the function-key commands; DispatchKey picks among them.
#pragma once

#include <optional>
#include <string>

#include "shell/app.h"
#include "ui/colours.h"

namespace tnvx {

// F2: asks for a directory until it can be entered or Esc is pressed.
void ChangeDirectoryCommand(App& app);
// F6 and Shift-F6: one file per pass until Esc.
void CopyFilesCommand(App& app);
void RenameFilesCommand(App& app);
// Ctrl-F1: the user's $SHELL (or /bin/sh) until they type exit.
void DosShellCommand(App& app);
// F9: the utilities program beside the main program.
void DosUtilitiesCommand(App& app);

// "Choose a file extention:  ." at (row, 45) and a 3-cell field at column
// 72. False after Esc; otherwise ext is upper-cased, "*" when left empty.
bool ExtensionPrompt(App& app, int row, std::string& ext);
// What a file list lists, "*.*" or with `by_extension` "*." and the
// extension asked for at `row` (ExtensionPrompt), and the first line of its
// "No ... files" box. Nothing after Esc at the prompt.
struct FileListPattern {
  std::string pattern;
  std::string none_line;  // "No .TXT files in the current", "No files in the current"
};
std::optional<FileListPattern> ListPattern(App& app, bool by_extension, int row);
// The whole screen: directory, entries four to a line, free space; waits
// for Esc.
void FullScreenListing(App& app, const std::string& pattern);
// The "No ... files" box of the lists: framed at rows top..top+5, columns
// 45-77, texts at column 47.
void NoFilesBox(App& app, int top, const std::string& first_line, int frame_attr = kText,
                const char* second_line = "subdirectory.");

enum class PickResult { kChosen, kCancelled, kNoFiles };
// The files of a pattern (field text) in a pick list at row 11, column 45 (width 12, depth
// 25). name = the chosen entry as listed (padded with blanks to 12, a longer
// name whole), "" after Esc; unchanged when no file matches.
PickResult PickFile(App& app, const std::string& pattern, std::string& name);

// The rename command keeps its two fields from one use to the next.
void ResetRenameFields();

}  // namespace tnvx
