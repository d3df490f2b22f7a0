// The checks that refuse a typed file name, with their messages in the
// operation's window (columns 45-79). Each shows its message, waits for a key
// and returns true when the name is refused; the caller empties the field and
// draws the screen again. RunFileOperation (file_operation.h) runs them for
// the file prompt; a screen with a second name (renumbering) calls them itself.
#pragma once

#include <string_view>

#include "shell/app.h"

namespace tnvx {

// "*" or "?" in the name: a box at rows top_row .. top_row + 5, columns 45-77.
bool RefuseWildcards(App& app, std::string_view name, int top_row = 10);
// That box at rows top_row .. top_row + 5, columns left_col .. right_col, its
// text from left_col + 2; then a wait for any key.
void ShowWildcardBox(App& app, int top_row, int left_col, int right_col);
// The name in capitals contains the operation's own output extension (".PRO",
// ".BRK", ".FMT") anywhere, so input and output would share a name.
bool RefuseOwnExtension(App& app, std::string_view name, std::string_view extension);

// Where a name message stands: the name at (row, 45) in colour 12, its second
// line on the next row, `press` at (press_row, 45).
struct NameMessageRows {
  int row = 11;
  int press_row = 14;
  std::string_view press = "Press any key to continue.";
};

// A name message in the window: `name` in colour 12 (its end when it does not
// fit) and `rest` on rows.row, `second` and `third` on the two rows below,
// rows.press on rows.press_row, all from column 45; then a wait for any key.
void ShowNameMessage(App& app, std::string_view name, std::string_view rest,
                     std::string_view second, const NameMessageRows& rows,
                     std::string_view third = {});

// The output is the same file as the input (the same device and inode once
// the names are resolved: another case, "./", a symbolic or a hard link), so
// writing it would replace what is read. A box at rows r1 .. r1 + 5, columns
// c1 .. c1 + 34 names both, as "In:" and "Out:", and waits for any key; the
// rows it covers are put back. True when refused.
bool RefuseOutputOverInput(App& app, std::string_view input, std::string_view output, int r1,
                           int c1);

// The file does not exist: "NAME does not exist in the" / "current or
// specified subdirectory", the name being the display name's last 12
// characters; rows row .. row + 2 are cleared again after the key.
bool RefuseMissingFile(App& app, std::string_view name, const NameMessageRows& rows = {});
inline constexpr NameMessageRows kEmptyFileRows{11, 14, "Press any key to continue ..."};

// The file holds no byte: "NAME is a zero-length file" / "and cannot be
// <verb>.", the whole name in capitals (its end when it does not fit).
bool RefuseEmptyFile(App& app, std::string_view name, std::string_view verb = "viewed",
                     const NameMessageRows& rows = kEmptyFileRows);
// The same message, for a screen that decides emptiness by its own count.
void ShowEmptyFileMessage(App& app, std::string_view name, std::string_view verb = "viewed",
                          const NameMessageRows& rows = kEmptyFileRows);

}  // namespace tnvx
