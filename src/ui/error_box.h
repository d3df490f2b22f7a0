// File errors on screen: "Error N occurred" and the words for N.
//
// An operation that fails shows the error box and does not report success:
//
//   if (!writer.Commit()) ShowErrorBox(con, DosErrorNumber(), 12, 44, writer.Name());
#pragma once

#include <string_view>

#include "console/console.h"
#include "files/errors.h"  // ErrorLine, ErrorWords, FailureNumber

namespace tnvx {

// The error line at (row, col) and the words at (row + 1, col), colour 11.
void PrintErrorLines(Screen& screen, int number, int row, int col);

// The error box: rows r1 .. r1 + 4, columns c1 .. c1 + 34, cleared in colour
// 11 and framed in colour 13; the error line and the words, then "Press any
// key to continue ...". A number of 0 (a failure whose number was lost) is
// shown as 127. With a file name the box is one row taller and names
// the file (in colour 12, its last characters when it is too long). The rows
// it covers are put back after the key.
void ShowErrorBox(Console& con, int number, int r1 = 12, int c1 = 44,
                  std::string_view file_name = {});

}  // namespace tnvx
