#include "utilities/utility_app.h"

#include <vector>

#include "console/key_bindings.h"
#include "console/keys.h"
#include "files/cp437.h"
#include "files/files.h"
#include "files/text.h"
#include "utilities/file_operations.h"
#include "utilities/list_box.h"
#include "utilities/location_engine.h"
#include "utilities/utility_screen.h"
#include "utilities/utility_state.h"

namespace tnvx {
namespace {

constexpr int kModelRows = 25;
constexpr int kHighRows = 50, kMiddleRows = 43;
constexpr int kFewestRows = 24;
constexpr int kListWidth = 40;
constexpr int kLocationWidth = 40;
constexpr char kStandIn = '?';
constexpr std::string_view kFilesMarked = "Files are marked!  Continue Anyway? [ Y, N ]";

// What the list does.
enum class Command {
  kEnter,  // marks a file, enters a directory
  kSpace,  // marks a file
  kLeave,
  kEditLocation,
  kCopy,
  kMove,
  kDelete,
  kSortName,
  kSortExtension,
  kSortSize,
  kSortDate,
  kDisplay,
  kDisplayStripped,
  kMarkAll,
  kClearMarks,
  kListFile,
  kRun,
  kShell,
};

// Cells a left press acts on: rows and columns, inclusive.
struct Area {
  int top = 0, bottom = 0, left = 0, right = 0;  // all 0: none
  bool Holds(int row, int col) const {
    return row >= top && row <= bottom && col >= left && col <= right;
  }
};

// A line of the help box (0 the first key line), inside its frame, where
// it stands on a screen of 25 rows.
Area HelpLine(int line) {
  const int row = HelpBoxRowsOn(kModelRows).first_key + line;
  return {row, row, kHelpLeft + 1, kHelpRight - 3};
}
// One cell of such a line, where the line names two keys.
Area HelpCell(int line, int col) {
  const int row = HelpBoxRowsOn(kModelRows).first_key + line;
  return {row, row, col, col};
}

// The list's bindings: the key that runs each command, and where a left
// press runs it too (its line of the help box; the location for F1). The
// list box has acted on its own keys (the moves) before it hands them back
// with every other key it read; those run nothing here.
struct Binding {
  std::string key;
  Command command;
  Area click;
};

const std::vector<Binding>& ListBindings() {
  static const std::vector<Binding> kBindings = {
      {ExtKey(scan::kF1), Command::kEditLocation, HelpLine(0)},
      {ExtKey(scan::kF1), Command::kEditLocation, {1, 2, kLocationField + 1, kHelpRight}},
      {ExtKey(scan::kF2), Command::kCopy, HelpLine(1)},
      {ExtKey(scan::kF3), Command::kMove, HelpLine(2)},
      {ExtKey(scan::kCtrlF4), Command::kDelete, HelpLine(3)},
      {ExtKey(scan::kF6), Command::kSortName, HelpLine(4)},
      {ExtKey(scan::kF7), Command::kSortExtension, HelpLine(5)},
      {ExtKey(scan::kF8), Command::kSortSize, HelpLine(6)},
      {ExtKey(scan::kF9), Command::kSortDate, HelpLine(7)},
      {ExtKey(scan::kF10), Command::kDisplay, HelpLine(8)},
      {ExtKey(scan::kAltF10), Command::kDisplayStripped, {}},
      {kEnterKey, Command::kEnter, HelpLine(10)},
      {" ", Command::kSpace, {}},
      // The "M" and the "C" of " Alt-M/C  Mark/Clear All".
      {ExtKey(scan::kAltM), Command::kMarkAll, HelpCell(11, 53)},
      {ExtKey(scan::kAltC), Command::kClearMarks, HelpCell(11, 55)},
      {ExtKey(scan::kAltF), Command::kListFile, {}},
      {ExtKey(scan::kAltR), Command::kRun, {}},
      {ExtKey(scan::kAltS), Command::kShell, {}},
      {kEscKey, Command::kLeave, HelpLine(14)},
  };
  return kBindings;
}

const Binding* BindingOfKey(const std::string& key) {
  return FindBinding<Binding>(ListBindings(), key);
}

// A click on a screen of `screen_rows`: on the help box of 24 rows, whose
// key lines stand a row higher, it is taken where it would be on 25.
const Binding* BindingOfClick(const MouseEvent& m, int screen_rows) {
  if (m.button != MouseButton::kLeft || m.action != MouseAction::kPress) return nullptr;
  int row = m.row;
  if (row >= kHelpTop && m.col >= kHelpLeft)
    row += HelpBoxRowsOn(kModelRows).first_key - HelpBoxRowsOn(screen_rows).first_key;
  for (const Binding& b : ListBindings())
    if (b.click.Holds(row, m.col)) return &b;
  return nullptr;
}

class Utilities {
 public:
  Utilities(Console& con, const UtilityOptions& options) : s_(con), options_(options) {}

  std::string Run() {
    Console& con = s_.con;
    const int start_rows = con.Rows();
    const int start_fold = con.FoldRow();
    const CursorState start_cursor = con.cursor;
    // No row is left out of this screen: it is laid out in 24 rows instead.
    con.SetFoldRow(0);
    con.EnableMouse(true);
    s_.colours = ChooseUtilityColours(con.MonitorType(), options_.monochrome);
    s_.limits = UtilitiesLimits(options_.whole_files);
    con.Resize(UtilityRows(options_, con.terminal().Rows()));
    con.SetColourAttr(7);
    con.Cls();
    con.ShowCursor(false);
    s_.location = options_.pattern;
    s_.pending_sort = options_.sort;
    DrawHelpBox(con, s_.colours);

    std::string program;
    Loop(program);

    con.Resize(start_rows);
    con.SetFoldRow(start_fold);
    con.cursor = start_cursor;
    con.EnableMouse(false);
    return program;
  }

 private:
  void Loop(std::string& program) {
    Console& con = s_.con;
    bool reload = true;
    for (;;) {
      if (reload) {
        reload = false;
        mode_ = kListOpen;
        if (!LoadDirectory()) {
          EditLocation();
          reload = true;
          continue;
        }
      }
      if (s_.pending_sort != SortOrder::kNone) {
        StatusMessage(con, "Sorting Files...", kText);
        s_.list.Sort(s_.pending_sort);
        s_.last_sort = s_.pending_sort;
        s_.pending_sort = SortOrder::kNone;
        ShowCombinedSize();
      }

      if (UtilityRows(options_, con.terminal().Rows()) != con.Rows()) FollowTerminalRows();

      con.Locate(kProgressRow, 1);
      box_.TypedAhead(s_.typed_ahead);
      const ListBoxAnswer answer = box_.Turn(con, s_.list.Items(), s_.cursor, kListWidth,
                                             con.Rows() - 1, mode_, s_.colours.list);
      const Binding* binding =
          answer.outside ? BindingOfClick(*answer.outside, con.Rows()) : BindingOfKey(answer.key);
      if (binding == nullptr) continue;
      // Enter and Esc end the list box's turn, clicked as typed.
      if (answer.outside && (binding->key == kEnterKey || binding->key == kEscKey))
        mode_ = kListClosed;

      switch (binding->command) {
        case Command::kEnter:
          if (s_.list.IsFile(s_.cursor)) {
            ToggleMark();
          } else if (s_.cursor >= 1 && s_.cursor <= s_.list.Count()) {
            reload = EnterDirectory();
          }
          break;
        case Command::kSpace:
          if (s_.list.IsFile(s_.cursor)) ToggleMark();
          break;
        case Command::kLeave:
          if (ConfirmMarked()) return;
          mode_ = kListRedraw;
          break;
        case Command::kEditLocation:
          EditLocation();
          reload = true;
          break;
        case Command::kCopy:
          reload = Apply(CopyMarkedFiles(s_, TransferKind::kCopy));
          break;
        case Command::kMove:
          reload = Apply(CopyMarkedFiles(s_, TransferKind::kMove));
          break;
        case Command::kDelete:
          reload = Apply(DeleteMarkedFiles(s_));
          break;
        case Command::kSortName:
          Sort(SortOrder::kName);
          break;
        case Command::kSortExtension:
          Sort(SortOrder::kExtension);
          break;
        case Command::kSortSize:
          Sort(SortOrder::kSize);
          break;
        case Command::kSortDate:
          Sort(SortOrder::kDate);
          break;
        case Command::kDisplay:
          DisplayCurrentFile(s_, false);
          break;
        case Command::kDisplayStripped:
          DisplayCurrentFile(s_, true);
          break;
        case Command::kMarkAll:
          s_.list.MarkAll();
          MarksChanged();
          break;
        case Command::kClearMarks:
          s_.list.ClearMarks();
          MarksChanged();
          break;
        case Command::kListFile:
          reload = Apply(WriteMarkedList(s_));
          break;
        case Command::kRun:
          program = ProgramToRun(s_);
          if (!program.empty()) {
            s_.list.ClearMarks();
            return;
          }
          break;
        case Command::kShell:
          reload = Apply(ShellToCurrent(s_));
          break;
      }
    }
  }

  // The terminal was resized to another number of rows the screen can
  // have (24 or 25, or those of /H): everything drawn again in the new rows.
  void FollowTerminalRows() {
    Console& con = s_.con;
    con.Resize(UtilityRows(options_, con.terminal().Rows()));
    con.SetColourAttr(7);
    con.Cls();
    DrawLocationBox(con, s_.colours, s_.location);
    DrawHelpBox(con, s_.colours);
    ShowCombinedSize();
    mode_ = kListOpen;
  }

  // Reads the directory the location names (step by step as the
  // status row tells); false when it holds no entry at all.
  bool LoadDirectory() {
    Console& con = s_.con;
    StatusMessage(con, "Loading Directory...", kText);
    // Puts the message on screen now, since reading the directory may take a while before the next
    // wait for a key.
    con.Present();
    // An entered directory goes by its name on disk; a typed one as typed.
    const bool entered = !entered_.directory.empty();
    const Location where = entered ? entered_ : SplitLocation(s_.location);
    // Cleared at once so that it serves this load only; the next one goes by the location text
    // unless Enter chooses an entry again.
    entered_ = {};
    // An empty directory means to stay where we are and counts as success without any call.
    const bool changed = where.directory.empty() ||
                         (entered ? ChangeToEntry(where.directory) : ChangeDir(where.directory));
    if (!changed) {
      // Keys typed ahead are dropped so that they cannot dismiss the message unread.
      FlushInput(con);
      StatusMessage(con,
                    ToUpper(Utf8ToPc(where.directory, kStandIn)) +
                        " does not exist!  Press any key to continue...",
                    kErrorName);
      con.GetKey();
    }
    // Asked of the system after the change, so after a failed one the path and location name the
    // directory still current, and that one is listed with the new pattern.
    const std::string cwd = CurrentDirectory();
    s_.path = ListedPath(cwd);
    s_.location = ListedLocation(cwd, where.pattern);
    DrawLocationBox(con, s_.colours, s_.location);
    s_.list.Load(where.pattern);
    ClearListArea(con);
    // A reload keeps the order last used, unless a new one is already waiting.
    if (s_.pending_sort == SortOrder::kNone) s_.pending_sort = s_.last_sort;
    if (s_.list.Count() == 0) {
      StatusMessage(con, "No Files Found", kErrorName);
      return false;
    }
    StatusMessage(con, "", kText);
    return true;
  }

  void EditLocation() {
    Console& con = s_.con;
    std::string shown = Utf8ToPc(s_.location, kStandIn);
    // A location longer than the field is offered as its pattern alone,
    // which names the same files in the listed directory.
    if (static_cast<int>(shown.size()) > kLocationWidth)
      shown = Utf8ToPc(PatternOf(s_.location), kStandIn);
    con.ClearRect(2, kLocationField, 2, 78, kField);
    con.Locate(2, 3);
    con.ShowCursor(true);
    const std::string typed = PromptField(con, "File Specification:", kLocationWidth, shown);
    con.ShowCursor(false);
    if (!typed.empty() && typed != shown) {
      s_.location = PcToUtf8(typed);
      s_.cursor = 1;
    }
    DrawLocationBox(con, s_.colours, s_.location);
  }

  // Enter on ".." or a subdirectory; true when the list is to be reloaded.
  bool EnterDirectory() {
    // On a refusal the size line replaces the question, and the closed mode that Enter left
    // becomes a redraw.
    if (s_.list.MarkedTotal() != 0 && !AskContinue()) {
      ShowCombinedSize();
      mode_ = kListRedraw;
      return false;
    }
    entered_ = {s_.list.Entry(s_.cursor).name, PatternOf(s_.location)};
    s_.location = entered_.directory + "/" + entered_.pattern;
    s_.cursor = 1;
    return true;
  }

  // Any key but Y or y counts as no.
  bool AskContinue() {
    StatusMessage(s_.con, kFilesMarked, kErrorName);
    const std::string key = s_.con.GetKey();
    return key == "Y" || key == "y";
  }

  // True when the program may end.
  bool ConfirmMarked() {
    if (s_.list.MarkedTotal() == 0) return true;
    if (AskContinue()) return true;
    ShowCombinedSize();
    return false;
  }

  void ToggleMark() {
    s_.list.ToggleMark(s_.cursor);
    MarksChanged();
  }

  // Every change of marks made in this class ends here: the total is shown again and the visible
  // entries are rewritten on the next turn. After Enter this also replaces the closed mode.
  void MarksChanged() {
    ShowCombinedSize();
    mode_ = kListRedraw;
  }

  // A total of 0 blanks the status row, which also wipes an earlier message or question.
  void ShowCombinedSize() {
    const int64_t total = s_.list.MarkedTotal();
    StatusMessage(s_.con,
                  total == 0 ? std::string()
                             : "Combined File Size = " + PadRight(CombinedSizeText(total), 12),
                  kText);
  }

  // Only notes the order; the loop sorts at the start of its next pass, and the redraw then shows
  // the result.
  void Sort(SortOrder order) {
    s_.pending_sort = order;
    mode_ = kListRedraw;
  }

  // The list after an operation; true when it is to be reloaded.
  bool Apply(const OperationOutcome& outcome) {
    // Each flag acts on its own, and without `new_list` the mode stays as the turn left it. The
    // result goes into the loop's `reload`, which opens the box anew in any case.
    if (outcome.marks_changed) ShowCombinedSize();
    if (outcome.new_list) mode_ = kListOpen;
    if (outcome.cursor_to_first) s_.cursor = 1;
    return outcome.reload;
  }

  UtilityState s_;
  UtilityOptions options_;
  // Kept for the whole run, because it remembers between turns which mouse button action is still
  // going on.
  ListBox box_;
  Location entered_;  // the directory entry Enter chose, for the next load
  // Passed into each turn and changed by it; actions may then overwrite it for the next turn.
  int mode_ = kListOpen;
};

}  // namespace

int UtilityRows(const UtilityOptions& options, int terminal_rows) {
  if (options.high_rows && terminal_rows >= kHighRows) return kHighRows;
  if (options.high_rows && terminal_rows >= kMiddleRows) return kMiddleRows;
  // 24 on an 80x24 terminal, and on a smaller one, whose notice then names
  // the fewest rows the program can do with.
  return terminal_rows >= kModelRows ? kModelRows : kFewestRows;
}

std::string RunUtilities(Console& con, const UtilityOptions& options) {
  return Utilities(con, options).Run();
}

}  // namespace tnvx
