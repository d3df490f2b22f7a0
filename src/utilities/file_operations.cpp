#include "utilities/file_operations.h"

#include <sys/stat.h>

#include <limits>
#include <vector>

#include "console/keys.h"
#include "console/process.h"
#include "files/cp437.h"
#include "files/files.h"
#include "ui/error_box.h"
#include "ui/window.h"
#include "utilities/file_viewer.h"
#include "utilities/list_file_engine.h"
#include "utilities/location_engine.h"

namespace tnvx {
namespace {

constexpr std::string_view kPressAnyKeyDots = "Press any key to continue...";
constexpr std::string_view kDiskNotReady =
    "Disk Not Ready!!!   Press [Esc] to Quit, any other key to try again.";
constexpr std::string_view kWriteProtected =
    "Disk Write Protected!!!   Press [Esc] to Quit, any other key to try again.";
constexpr int kTargetWidth = 40;
// The list file's field ends inside the box's frame.
constexpr int kListFileWidth = 58;
constexpr int kNotFitWidth = 44;
constexpr int kFirstNotFitRow = 5;
constexpr char kStandIn = '?';

std::string Shown(std::string_view utf8) {
  return Utf8ToPc(utf8, kStandIn);
}

bool NothingMarked(UtilityState& s) {
  if (s.list.MarkedTotal() != 0) return false;
  StatusAndWait(s.con, std::string("No files marked!  ") + std::string(kPressAnyKeyDots), kText);
  return true;
}

// The keyboard checks between files run once per entry of the list, so
// they do not show the screen (the loops show their progress themselves).

// Takes the keys that wait; true when an Esc was among them.
bool EscWaiting(Console& con) {
  bool esc = false;
  for (std::string key = con.WaitingKey(); !key.empty(); key = con.WaitingKey())
    if (key == kEscKey) esc = true;
  return esc;
}

// Between the files of a copy: true when an Esc waits, which is taken; the
// other keys are left for the list.
bool EscTyped(UtilityState& s) {
  constexpr size_t kKeyboardBuffer = 15;
  bool esc = false;
  for (std::string key = s.con.WaitingKey(); !key.empty(); key = s.con.WaitingKey()) {
    if (!esc && key == kEscKey) {
      esc = true;
    } else if (s.typed_ahead.size() < kKeyboardBuffer) {
      s.typed_ahead.push_back(std::move(key));
    }
  }
  return esc;
}

// Row 2 of the location box, emptied for a prompt; the cursor at its column 3.
void PrepareRowTwo(UtilityState& s) {
  s.con.ClearRect(2, 2, 2, 79, s.colours.box);
  s.con.Locate(2, 3);
}

// After an operation that wrote on row 4 across the help box.
void EndRowFour(UtilityState& s) {
  s.con.ClearRect(kProgressRow, 1, kProgressRow, s.con.Cols(), kUtilRowFourBlank);
  DrawHelpBox(s.con, s.colours);
}

bool SameFileSystem(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

std::string ErrorText(int number) {
  return ErrorLine(number) + " " + std::string(ErrorWords(number));
}

}  // namespace

bool CheckDrive(Console& con, const std::string& directory, bool write_test) {
  bool asked = false;
  for (;;) {
    const DriveState state = TestDrive(directory, write_test);
    if (state == DriveState::kReady) break;
    asked = true;
    const std::string_view text = state == DriveState::kNotReady ? kDiskNotReady : kWriteProtected;
    if (StatusAndWait(con, text, kErrorName) == kEscKey) {
      StatusMessage(con, "", kText);
      return false;
    }
  }
  if (asked) StatusMessage(con, "", kText);
  return true;
}

OperationOutcome CopyMarkedFiles(UtilityState& s, TransferKind kind) {
  Console& con = s.con;
  OperationOutcome out;
  if (NothingMarked(s)) return out;
  const bool move = kind == TransferKind::kMove;

  // The target: empty drops the operation; it must be an existing directory.
  std::string destination;
  for (;;) {
    PrepareRowTwo(s);
    const std::string typed =
        PromptField(con, move ? "Move to - " : "Copy to - ", kTargetWidth, s.copy_target);
    if (typed.empty()) {
      DrawLocationBox(con, s.colours, s.location);
      return out;
    }
    s.copy_target = typed;
    destination = TargetDirectory(PcToUtf8(typed));
    if (!destination.empty()) break;
    StatusMessage(con, typed + " does not exist!", kErrorName);
  }
  out.new_list = true;
  if (SameFile(destination, s.path)) {
    DrawLocationBox(con, s.colours, s.location);
    return out;
  }

  ClearListArea(con);
  bool problem = false;  // something did not fit or failed
  if (CheckDrive(con, destination, true)) {
    Room room;
    if (!ReadRoom(destination, room)) room.free = std::numeric_limits<int64_t>::max();
    const std::string shown_destination = Shown(destination);
    const bool same_file_system = SameFileSystem(s.path, destination);
    const int last_row = con.Rows() - 1;
    int not_fit = 0;
    bool stop = false;
    for (int i = s.list.Dirs() + 1; i <= s.list.Count() && !stop; ++i) {
      if (EscTyped(s)) break;
      const ListEntry& e = s.list.Entry(i);
      if (!e.marked) continue;
      const std::string name_field = NameField(s, i);
      // A rename needs no room; a copy needs whole blocks. An existing target
      // is not counted as room: the copy is complete before it goes.
      const bool renames = move && same_file_system && !EntryExists(destination + e.name);
      const int64_t needed = renames ? 0 : RoomNeeded(e.size, room.block);
      if (needed > room.free) {
        int row = kFirstNotFitRow + not_fit;
        if (row > last_row) {
          ScrollUp(con, kFirstNotFitRow, 1, last_row, kListAreaLastColumn, kUtilListArea);
          --not_fit;
          row = last_row;
        }
        const std::string line = name_field + " can't fit on " + shown_destination;
        con.PrintAt(line.substr(0, kNotFitWidth), row, 1, kErrorName);
        con.PresentSometimes();
        ++not_fit;
        problem = true;
        continue;
      }
      bool failed = false;
      for (bool retry = true; retry;) {
        retry = false;
        ShowOnRowFour(con, std::string(move ? "Moving " : "Copying ") + Shown(s.path) + name_field +
                               "  to  " + shown_destination);
        con.Present();
        const TransferResult r = TransferFile(kind, s.path + e.name, destination);
        failed = r.error != 0;
        switch (ClassifyTransferError(r)) {
          case TransferFailure::kNone:
            room.free -= needed;
            s.list.SetMark(i, false);
            out.marks_changed = true;
            break;
          case TransferFailure::kPathNotFound:
            ShowOnRowFour(con, shown_destination + " path not found!");
            stop = true;
            break;
          case TransferFailure::kDiskFull:
            ShowOnRowFour(con, "Disk full on " + shown_destination);
            stop = true;
            break;
          case TransferFailure::kReadOnly:
            FlushInput(con);
            s.typed_ahead.clear();
            ShowOnRowFour(con,
                          shown_destination + name_field + " is a READ ONLY file!  Press any key.");
            con.GetKey();
            break;
          case TransferFailure::kNotReady: {
            ShowOnRowFour(con, "Drive " + shown_destination +
                                   " Not Ready!  Press ``R'' to retry, any other key to quit.");
            const std::string key = con.GetKey();
            if (key == "R" || key == "r") {
              retry = true;
            } else {
              stop = true;
            }
            break;
          }
          case TransferFailure::kOther:
            ShowOnRowFour(con, Shown(s.path) + name_field + "  " + ErrorText(r.error));
            break;
        }
      }
      if (failed) problem = true;
    }
  }
  if (problem) StatusAndWait(con, kPressAnyKeyDots, kText);
  StatusMessage(con, "", kText);
  EndRowFour(s);
  ClearListArea(con);
  DrawLocationBox(con, s.colours, s.location);
  out.reload = move;
  return out;
}

OperationOutcome DeleteMarkedFiles(UtilityState& s) {
  Console& con = s.con;
  OperationOutcome out;
  if (NothingMarked(s)) return out;
  ClearListArea(con);
  for (int i = s.list.Dirs() + 1; i <= s.list.Count(); ++i) {
    if (EscWaiting(con)) break;
    if (!s.list.Entry(i).marked) continue;
    ShowOnRowFour(con, "Deleting ``" + Shown(s.path) + NameField(s, i) + "''");
    con.PresentSometimes();
    if (DeleteListedFile(FullName(s, i)) != 0)
      StatusAndWait(con, std::string("File is marked READ ONLY!  ") + std::string(kPressAnyKeyDots),
                    kErrorName);
  }
  StatusMessage(con, "", kText);
  EndRowFour(s);
  DrawLocationBox(con, s.colours, s.location);
  out.reload = true;
  out.cursor_to_first = true;
  out.new_list = true;
  return out;
}

OperationOutcome WriteMarkedList(UtilityState& s) {
  Console& con = s.con;
  OperationOutcome out;
  PrepareRowTwo(s);
  const std::string typed = PromptField(con, "Create List File:", kListFileWidth, s.list_file_name);
  DrawLocationBox(con, s.colours, s.location);
  if (typed.empty()) return out;
  s.list_file_name = typed;
  const std::string name = NormaliseName(typed);  // "\" taken as "/"
  if (!IsValidListFileName(name)) return out;

  std::vector<std::string> names;
  for (int i = s.list.Dirs() + 1; i <= s.list.Count(); ++i)
    if (s.list.Entry(i).marked) names.push_back(s.list.Entry(i).name);
  out.new_list = true;
  if (!WriteListFile(PcToUtf8(name), ListFileText(s.path, names))) {
    StatusMessage(con, "Unable to create file " + typed, kText);
    return out;
  }
  StatusAndWait(con, "File ``" + typed + "'' Created.  Press any key to continue.", kText, true);
  StatusMessage(con, "", kText);
  // The list file may have landed in the listed directory.
  if (FileCount(s.path + PatternOf(s.location)) != s.list.Files()) out.reload = true;
  return out;
}

void DisplayCurrentFile(UtilityState& s, bool strip) {
  // A name the file layer reads otherwise would show another file.
  if (!s.list.IsFile(s.cursor) || !AddressedExactly(FullName(s, s.cursor))) return;
  s.con.Locate(1, 1);
  ViewFileWindow(s.con, FullName(s, s.cursor), {78, s.con.Rows() - 2, s.colours.viewer, strip});
}

OperationOutcome ShellToCurrent(UtilityState& s) {
  OperationOutcome out;
  if (!s.list.IsFile(s.cursor) || !IsProgram(FullName(s, s.cursor))) return out;
  Console& con = s.con;
  CoveredRows screen(con, 1, con.Rows());
  const CursorState cursor = con.cursor;
  con.ClearRect(1, 1, con.Rows(), con.Cols(), kUtilListArea);
  // The program itself, by its name in the listed directory: never a
  // command line, so no character of the name means anything to a shell.
  const int error = RunProgram(con, {"./" + s.list.Entry(s.cursor).name});
  screen.Restore();
  con.cursor = cursor;
  if (error != 0) ShowErrorBox(con, error, 12, 44, Shown(s.list.Entry(s.cursor).name));
  out.new_list = true;
  if (FileCount(s.path + PatternOf(s.location)) != s.list.Files()) out.reload = true;
  return out;
}

std::string ProgramToRun(const UtilityState& s) {
  if (!s.list.IsFile(s.cursor)) return {};
  const std::string name = FullName(s, s.cursor);
  return IsProgram(name) ? name : std::string();
}

}  // namespace tnvx
