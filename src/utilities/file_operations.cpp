#include "utilities/file_operations.h"

#include <sys/stat.h>

#include <iterator>
#include <limits>
#include <optional>
#include <utility>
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
constexpr std::string_view kTryAgain = "   Press [Esc] to Quit, any other key to try again.";
constexpr int kTargetWidth = 40;
// The list file's field ends inside the box's frame.
constexpr int kListFileWidth = 58;
// Lines of a copy or move about the files it passed over.
constexpr int kListedWidth = 44;
constexpr int kFirstListedRow = 5;
constexpr char kStandIn = '?';

std::string Shown(std::string_view utf8) {
  return Utf8ToPc(utf8, kStandIn);
}

bool NothingMarked(UtilityState& s) {
  // Testing the total is enough, because a marked empty file counts as 1 byte.
  if (s.list.MarkedTotal() != 0) return false;
  StatusAndWait(s.con, std::string("No files marked!  ") + std::string(kPressAnyKeyDots), kText);
  return true;
}

// The keyboard checks between files run once per entry of the list, so
// they do not show the screen (the loops show their progress themselves).

// Takes the keys that wait; true when an Esc was among them.
bool EscWaiting(Console& con) {
  bool esc = false;
  // The loop does not stop at Esc: it empties the queue, so keys typed during a deletion do not
  // act on the list afterwards.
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
    // Only the first Esc is taken as the request to stop; a later one is kept like any other key.
    // Once 15 keys are held, further ones are dropped.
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
  // If either path cannot be examined the answer is false, and a move is then charged for room
  // like a copy.
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// What the drive check says when the directory is not ready.
std::string_view DriveText(DriveState state) {
  switch (state) {
    case DriveState::kReady:
      break;
    case DriveState::kNotReady:
      return "Disk Not Ready!!!";
    case DriveState::kWriteProtected:
      return "Disk Write Protected!!!";
    case DriveState::kNoRoom:
      return "No Room for Another File!!!";
    case DriveState::kAccessDenied:
      return "Access Denied!!!";
  }
  return "";
}

}  // namespace

bool CheckDrive(Console& con, const std::string& directory, bool write_test) {
  bool asked = false;
  for (;;) {
    const DriveState state = TestDrive(directory, write_test);
    if (state == DriveState::kReady) break;
    asked = true;
    if (StatusAndWait(con, std::string(DriveText(state)) + std::string(kTryAgain), kErrorName) ==
        kEscKey) {
      StatusMessage(con, "", kText);
      return false;
    }
  }
  if (asked) StatusMessage(con, "", kText);
  return true;
}

// ---- copy and move -------------------------------------------------------------

namespace {

// The target: an existing directory, asked until one is typed; none when
// the field is left empty (the operation is dropped).
std::optional<std::string> AskDestination(UtilityState& s, TransferKind kind) {
  for (;;) {
    PrepareRowTwo(s);
    const std::string typed =
        PromptField(s.con, kind == TransferKind::kMove ? "Move to - " : "Copy to - ", kTargetWidth,
                    s.copy_target);
    if (typed.empty()) return std::nullopt;
    s.copy_target = typed;
    std::string destination = TargetDirectory(PcToUtf8(typed));
    if (!destination.empty()) return destination;
    StatusMessage(s.con, typed + " does not exist!", kErrorName);
  }
}

// What follows a file that failed, and what row 4 says about it: the first
// text, the destination, the file's name field where asked, the second text.
enum class AfterFailure { kStop, kKeyThenGoOn, kRetryOrStop, kGoOn };
struct FailureReport {
  TransferFailure failure;
  AfterFailure after;
  std::string_view before;
  bool with_name;
  std::string_view behind;
};
constexpr FailureReport kFailureReports[] = {
    {TransferFailure::kPathNotFound, AfterFailure::kStop, "", false, " path not found!"},
    {TransferFailure::kDiskFull, AfterFailure::kStop, "Disk full on ", false, ""},
    {TransferFailure::kNoRoom, AfterFailure::kStop, "No room for another file on ", false, ""},
    {TransferFailure::kReadOnly, AfterFailure::kKeyThenGoOn, "", true,
     " is a READ ONLY file!  Press any key."},
    {TransferFailure::kNotReady, AfterFailure::kRetryOrStop, "Drive ", false,
     " Not Ready!  Press ``R'' to retry, any other key to quit."},
    {TransferFailure::kOther, AfterFailure::kGoOn, "", false, ""},
};

const FailureReport& ReportOf(TransferFailure failure) {
  for (const FailureReport& r : kFailureReports)
    if (r.failure == failure) return r;
  return kFailureReports[std::size(kFailureReports) - 1];
}

// One copy or move of the marked files into a directory that passed the
// drive check: the files in list order, each one that is passed over named
// in the list area with its reason.
class MarkedFilesTransfer {
 public:
  MarkedFilesTransfer(UtilityState& s, TransferKind kind, std::string destination)
      : s_(s),
        kind_(kind),
        destination_(std::move(destination)),
        shown_destination_(Shown(destination_)),
        same_file_system_(SameFileSystem(s.path, destination_)) {
    if (!ReadRoom(destination_, room_)) room_.free = std::numeric_limits<int64_t>::max();
  }

  // Goes through the marked files until the last, an Esc or a failure that
  // stops the loop; true when something did not fit or failed.
  bool Run(OperationOutcome& out) {
    for (int i = s_.list.Dirs() + 1; i <= s_.list.Count(); ++i) {
      if (EscTyped(s_)) break;
      if (!s_.list.Entry(i).marked) continue;
      const int64_t needed = RoomFor(s_.list.Entry(i));
      if (needed > room_.free) {
        ListLine(NameField(s_, i) + " can't fit on " + shown_destination_);
        continue;
      }
      if (!Transfer(i, needed, out)) break;
    }
    return problem_;
  }

 private:
  // A rename needs no room, nor a link that leads nowhere (it is never
  // copied); a copy needs whole blocks. An existing target is not counted as
  // room: the copy is complete before it goes.
  int64_t RoomFor(const ListEntry& e) const {
    const bool renames =
        kind_ == TransferKind::kMove && same_file_system_ && !EntryExists(destination_ + e.name);
    if (renames || e.broken_link) return 0;
    return RoomNeeded(e.size, room_.block);
  }

  // One file, again while the user asks for a retry; false when the loop stops.
  bool Transfer(int i, int64_t needed, OperationOutcome& out) {
    const std::string name_field = NameField(s_, i);
    for (;;) {
      ShowOnRowFour(s_.con, std::string(kind_ == TransferKind::kMove ? "Moving " : "Copying ") +
                                Shown(s_.path) + name_field + "  to  " + shown_destination_);
      s_.con.Present();
      const TransferResult r = TransferFile(kind_, s_.path + s_.list.Entry(i).name, destination_);
      if (r.error == 0) {
        room_.free -= needed;
        s_.list.SetMark(i, false);
        out.marks_changed = true;
        return true;
      }
      const Next next = Report(ReportOf(ClassifyTransferError(r)), name_field);
      if (next == Next::kRetry) continue;
      problem_ = true;
      if (next == Next::kStop) return false;
      ListLine(name_field + " " + std::string(ErrorWords(r.error)));
      return true;
    }
  }

  // Row 4's message for a failed file and, where it asks for one, the
  // user's answer.
  enum class Next { kGoOn, kStop, kRetry };
  Next Report(const FailureReport& report, const std::string& name_field) {
    if (report.after == AfterFailure::kGoOn) return Next::kGoOn;
    if (report.after == AfterFailure::kKeyThenGoOn) {
      FlushInput(s_.con);
      s_.typed_ahead.clear();
    }
    ShowOnRowFour(s_.con, std::string(report.before) + shown_destination_ +
                              (report.with_name ? name_field : "") + std::string(report.behind));
    switch (report.after) {
      case AfterFailure::kStop:
        return Next::kStop;
      case AfterFailure::kKeyThenGoOn:
        s_.con.GetKey();
        return Next::kGoOn;
      case AfterFailure::kRetryOrStop: {
        const std::string key = s_.con.GetKey();
        return key == "R" || key == "r" ? Next::kRetry : Next::kStop;
      }
      case AfterFailure::kGoOn:
        break;
    }
    return Next::kGoOn;
  }

  // A line in the list area, from row 5 down; at the second-to-last row the
  // lines above scroll up.
  void ListLine(const std::string& text) {
    const int last_row = s_.con.Rows() - 1;
    int row = kFirstListedRow + listed_;
    if (row > last_row) {
      ScrollUp(s_.con, kFirstListedRow, 1, last_row, kListAreaLastColumn, kUtilListArea);
      --listed_;
      row = last_row;
    }
    s_.con.PrintAt(text.substr(0, kListedWidth), row, 1, kErrorName);
    s_.con.PresentSometimes();
    ++listed_;
    problem_ = true;
  }

  UtilityState& s_;
  const TransferKind kind_;
  const std::string destination_;
  const std::string shown_destination_;
  const bool same_file_system_;
  Room room_;
  int listed_ = 0;  // lines in the list area
  bool problem_ = false;
};

}  // namespace

OperationOutcome CopyMarkedFiles(UtilityState& s, TransferKind kind) {
  Console& con = s.con;
  OperationOutcome out;
  if (NothingMarked(s)) return out;
  const std::optional<std::string> destination = AskDestination(s, kind);
  if (!destination) {
    DrawLocationBox(con, s.colours, s.location);
    return out;
  }
  out.new_list = true;
  if (SameFile(*destination, s.path)) {
    DrawLocationBox(con, s.colours, s.location);
    return out;
  }

  ClearListArea(con);
  const bool problem =
      CheckDrive(con, *destination, true) && MarkedFilesTransfer(s, kind, *destination).Run(out);
  if (problem) StatusAndWait(con, kPressAnyKeyDots, kText);
  StatusMessage(con, "", kText);
  EndRowFour(s);
  ClearListArea(con);
  DrawLocationBox(con, s.colours, s.location);
  out.reload = kind == TransferKind::kMove;
  return out;
}

OperationOutcome DeleteMarkedFiles(UtilityState& s) {
  Console& con = s.con;
  OperationOutcome out;
  if (NothingMarked(s)) return out;
  ClearListArea(con);
  for (int i = s.list.Dirs() + 1; i <= s.list.Count(); ++i) {
    // Esc stops before the next file; those already deleted are gone, and the reload below shows
    // what is left.
    if (EscWaiting(con)) break;
    if (!s.list.Entry(i).marked) continue;
    ShowOnRowFour(con, "Deleting ``" + Shown(s.path) + NameField(s, i) + "''");
    con.PresentSometimes();
    // A failure waits for a key, then the loop goes on with the next marked file.
    if (DeleteListedFile(FullName(s, i)) != 0)
      StatusAndWait(con, std::string("File is marked READ ONLY!  ") + std::string(kPressAnyKeyDots),
                    kErrorName);
  }
  StatusMessage(con, "", kText);
  EndRowFour(s);
  DrawLocationBox(con, s.colours, s.location);
  // Deleted files are still in the list with their marks, so it has to be read again.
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
  // The prompt wrote over the location box, so it is redrawn before any of the returns below.
  DrawLocationBox(con, s.colours, s.location);
  if (typed.empty()) return out;
  s.list_file_name = typed;
  const std::string name = NormaliseName(typed);  // "\" taken as "/"
  if (!IsValidListFileName(name)) return out;

  std::vector<std::string> names;
  // The names are taken as they are on disk, not as shown. With nothing marked the list is empty
  // and the file is still written.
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
  ViewFileWindow(s.con, FullName(s, s.cursor),
                 {78, s.con.Rows() - 2, s.colours.viewer, strip, s.limits.viewer_lines});
}

OperationOutcome ShellToCurrent(UtilityState& s) {
  OperationOutcome out;
  if (!s.list.IsFile(s.cursor) || !IsProgram(FullName(s, s.cursor))) return out;
  Console& con = s.con;
  // The whole screen and the cursor are saved before the program runs, since it may write anywhere
  // on them.
  CoveredRows screen(con, 1, con.Rows());
  const CursorState cursor = con.cursor;
  con.ClearRect(1, 1, con.Rows(), con.Cols(), kUtilListArea);
  // The program itself, by its name in the listed directory: never a
  // command line, so no character of the name means anything to a shell.
  const int error = RunProgram(con, {"./" + s.list.Entry(s.cursor).name});
  // Restoring here and not at the end of the scope lets the error box appear over the list. The
  // destructor then does nothing, because Restore acts only once.
  screen.Restore();
  con.cursor = cursor;
  if (error != 0) ShowErrorBox(con, error, 12, 44, Shown(s.list.Entry(s.cursor).name));
  out.new_list = true;
  if (FileCount(s.path + PatternOf(s.location)) != s.list.Files()) out.reload = true;
  return out;
}

// Starts nothing itself: it returns the full name for the caller to run, or an empty string when
// the cursor is on a directory entry or on a file that is not a program.
std::string ProgramToRun(const UtilityState& s) {
  if (!s.list.IsFile(s.cursor)) return {};
  const std::string name = FullName(s, s.cursor);
  return IsProgram(name) ? name : std::string();
}

}  // namespace tnvx
