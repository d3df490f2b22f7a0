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

// Where the error box names its file.
enum class BoxName {
  kOwnRow,  // a row of its own below the words: the box is one row taller
  kOnFrame  // on the top border, two columns in: the box keeps its five rows
};

// Whether the file the box names stands written all the same: complete and in
// place, only its folder could not be synced (SafeWriter::Replaced), so its
// new entry may not be on disk yet. The box then says so, three rows taller.
enum class Written { kNo, kFolderNotSynced };

// A box of two lines about a file: rows r1 .. r1 + 4, columns c1 .. c1 + 34,
// cleared in colour 11 and framed in colour 13; the lines, then "Press any
// key to continue ...". With a file name the box names the file in colour 12
// where `place` says: on a row of its own its last characters when it is too
// long, on the frame "~" and its last characters. A box that would pass row
// 22 moves up. The rows it covers are put back after the key.
void ShowFileBox(Console& con, std::string_view first, std::string_view second, int r1 = 12,
                 int c1 = 44, std::string_view file_name = {}, BoxName place = BoxName::kOwnRow,
                 Written written = Written::kNo);

// The error box: ShowFileBox with the error line and the words. A number of
// 0 (a failure whose number was lost) is shown as 127.
void ShowErrorBox(Console& con, int number, int r1 = 12, int c1 = 44,
                  std::string_view file_name = {}, BoxName place = BoxName::kOwnRow,
                  Written written = Written::kNo);

// What a box says of a file written in spite of the failure, one line a row
// of the error box (Written::kFolderNotSynced).
inline constexpr std::string_view kWrittenNotSynced[] = {
    "The file was written, but its", "folder's entry may not be on", "disk yet."};

}  // namespace tnvx
