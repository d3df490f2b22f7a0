#include "viewer/file_viewer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "console/edit_field.h"
#include "console/input_field.h"
#include "console/key_bindings.h"
#include "console/keys.h"
#include "console/layout.h"
#include "files/files.h"
#include "files/text.h"
#include "shell/file_names.h"
#include "shell/file_operation.h"
#include "shell/help.h"
#include "shell/name_checks.h"
#include "ui/error_box.h"
#include "ui/field_names.h"
#include "ui/fitted_text.h"
#include "ui/progress.h"
#include "ui/window.h"
#include "viewer/line_table_engine.h"

namespace tnvx {
namespace {

// ---- layout -------------------------------------------------------------------

constexpr int kHeaderRow = 5;
constexpr int kFirstRow = 7;  // the window's first row
constexpr int kMaxRows = 16;  // the window's rows at most
constexpr int kWidth = 80;
constexpr int kEndOfFileCol = 44;
constexpr int kBlinking = 0x80 | 13;  // blinking light magenta
constexpr int kMatch = 112;

const FilePromptLayout kPrompt{.title = " File Viewer ",
                               .label = "File to view:  ",
                               .field = Field{9, 45, 33},
                               .window_bottom = 16,
                               .help = HelpTopic::kViewer,
                               .context = Context::kViewer,
                               .own_extension = {},
                               .refuse_empty_file = true,
                               .missing_rows = kEmptyFileRows};

constexpr std::array kStatusRows = {
    ScreenText{24, 1, kText, "F1 Help  F3 Text Search  F4 Move to Line  F7 Exit  F8 \"Record\""},
    ScreenText{25, 48, kText, "\x18 \x19 PgUp PgDn Ctrl-PgUp Ctrl-PgDn"},
};

// The boxes over the window: progress, move to line, search, not found.
struct Box {
  int r1, c1, r2, c2;
};
constexpr Box kProgressBox{16, 25, 18, 54};
constexpr Box kMoveBox{10, 22, 14, 57};
constexpr Box kSearchBox{11, 10, 15, 70};
constexpr Box kSearchField{12, 31, 14, 69};
constexpr Box kSearchingBox{16, 26, 18, 54};
constexpr Box kNotFoundBox{16, 18, 19, 62};
constexpr int kSearchWidth = 37;

// A box drawn over what is on the screen: cleared (characters only) and
// framed in colour 13. The rows it covers, full width, come back when it
// goes out of scope, so a short file's blank rows below the window never
// keep a box.
class OverlayBox {
 public:
  OverlayBox(Screen& screen, const Box& box)
      : screen_(screen), box_(box), rows_(screen, box.r1, box.r2) {
    Draw();
  }
  // Again, over what was drawn under it since.
  void Draw() {
    screen_.ClearRect(box_.r1, box_.c1, box_.r2, box_.c2, kKeepAttr);
    screen_.BoxFrame(box_.r1, box_.c1, box_.r2, box_.c2, 1, kTitle);
  }

 private:
  Screen& screen_;
  const Box box_;
  CoveredRows rows_;
};

// True every `interval_ms` at most, by the terminal's clock. Loops over many
// lines ask it once per block of lines (or per long line).
class Pacer {
 public:
  // `at_once`: due at the first call; otherwise only after one interval.
  Pacer(const Console& con, int interval_ms, bool at_once)
      : con_(con), interval_ms_(interval_ms), next_ms_(at_once ? 0 : con.ClockMs() + interval_ms) {}
  bool Due() {
    const int64_t now = con_.ClockMs();
    if (now < next_ms_) return false;
    next_ms_ = now + interval_ms_;
    return true;
  }

 private:
  const Console& con_;
  const int interval_ms_;
  int64_t next_ms_;
};

// Halves round to the even neighbour.
int RoundHalfEven(double value) {
  return static_cast<int>(std::nearbyint(value));
}

// ---- the viewing screen's keys ---------------------------------------------------

// What a key of the viewing screen does.
enum class ViewerAction {
  kLineDown,
  kLineUp,
  kPageDown,
  kPageUp,
  kFirstPage,
  kLastPage,
  kScrollLeft,
  kScrollRight,
  kFirstColumn,
  kHelp,
  kSearch,
  kMoveToLine,
  kNextRecord,
  kLeave,
};

using ViewerBinding = KeyBinding<ViewerAction>;

const std::vector<ViewerBinding>& ViewerBindings() {
  static const std::vector<ViewerBinding> kBindings = {
      {ExtKey(scan::kDown), ViewerAction::kLineDown},
      {ExtKey(scan::kUp), ViewerAction::kLineUp},
      {ExtKey(scan::kPgDn), ViewerAction::kPageDown},
      {ExtKey(scan::kPgUp), ViewerAction::kPageUp},
      {ExtKey(scan::kCtrlPgUp), ViewerAction::kFirstPage},
      {ExtKey(scan::kCtrlPgDn), ViewerAction::kLastPage},
      {ExtKey(scan::kLeft), ViewerAction::kScrollLeft},
      {ExtKey(scan::kRight), ViewerAction::kScrollRight},
      {ExtKey(scan::kCtrlLeft), ViewerAction::kFirstColumn},
      {ExtKey(scan::kF1), ViewerAction::kHelp},
      {ExtKey(scan::kF3), ViewerAction::kSearch},
      {ExtKey(scan::kF4), ViewerAction::kMoveToLine},
      {ExtKey(scan::kF7), ViewerAction::kLeave},
      {ExtKey(scan::kF8), ViewerAction::kNextRecord},
      {kEscKey, ViewerAction::kLeave},
  };
  return kBindings;
}

std::optional<ViewerAction> ActionOf(const std::string& key) {
  const ViewerBinding* binding = FindBinding<ViewerBinding>(ViewerBindings(), key);
  if (binding == nullptr) return std::nullopt;
  return binding->action;
}

// The digits of a number.
int Digits(int64_t n) {
  return static_cast<int>(std::to_string(n).size());
}

// ---- the viewing screen ---------------------------------------------------------

class Viewer {
 public:
  // `name` as the field holds it, `file` as the system names it.
  Viewer(App& app, std::string name, std::string file, int64_t lines)
      : app_(app),
        con_(app.con),
        name_(std::move(name)),
        file_(std::move(file)),
        limit_(app.limits.viewer_lines),
        n_(lines),
        l_(std::min(lines, limit_)),
        r_(static_cast<int>(std::min<int64_t>(lines, max_rows_))),
        table_(limit_) {}

  bool Open() { return table_.Open(file_); }

  // Until F7 or Esc (true), or a failed read (false, after the error box).
  bool Run() {
    con_.ClearRect(kHeaderRow, 1, 22, 80, kText);
    table_.IndexTo(r_);  // the first page
    for (;;) {
      CheckFile();
      Draw();
      std::string key;
      do {
        // A failed read ends the viewing, shown at once: also one of the
        // page just drawn or of the indexing while no key came.
        if (table_.Error() != 0) {
          ShowErrorBox(con_, table_.Error(), 12, 44, DisplayName(name_));
          return false;
        }
        key = NextKey();
      } while (!IsExtKey(key) && key != kEscKey);  // ignored, no redraw
      RemoveHighlight();
      const std::optional<ViewerAction> action = ActionOf(key);
      if (action == ViewerAction::kLeave) return true;
      CheckFile();               // it may have changed while the key was awaited
      if (action) Act(*action);  // other keys only redraw
    }
  }

 private:
  void Act(ViewerAction action) {
    switch (action) {
      case ViewerAction::kLineDown:
        if (Bottom() < l_) ++t_;
        break;
      case ViewerAction::kLineUp:
        if (t_ > 1) --t_;
        break;
      case ViewerAction::kPageDown:
        if (Bottom() < l_) t_ = std::min(t_ + r_, LastTop());
        break;
      case ViewerAction::kPageUp:
        t_ = std::max<int64_t>(t_ - r_, 1);
        break;
      case ViewerAction::kFirstPage:
        t_ = 1;
        break;
      case ViewerAction::kLastPage:
        IndexWithProgress(l_);
        t_ = LastTop();
        break;
      case ViewerAction::kScrollLeft:
        if (h_ > 1) --h_;
        break;
      case ViewerAction::kScrollRight:
        if (table_.Longest() >= h_) ++h_;
        break;
      case ViewerAction::kFirstColumn:
        h_ = 1;
        break;
      case ViewerAction::kHelp:
        ShowHelp(app_, HelpTopic::kViewerScreen);
        break;
      case ViewerAction::kSearch:
        Search();
        break;
      case ViewerAction::kMoveToLine:
        MoveToLine();
        break;
      case ViewerAction::kNextRecord:
        NextRecord();
        break;
      case ViewerAction::kLeave:
        break;
    }
  }

  int64_t Bottom() const { return t_ + r_ - 1; }

  // Before lines are shown or searched: a file cut short under the viewer is
  // counted again from the first line it lost, so no line past its new end is
  // shown or found; one written on keeps its count, its last line read again.
  void CheckFile() {
    if (table_.CheckSize() != LineTable::SizeChange::kShrank) return;
    const int64_t lines = table_.CountLines();
    if (lines < 0) return;  // the loop shows the error
    n_ = lines;
    l_ = std::min(n_, limit_);
    r_ = static_cast<int>(std::min<int64_t>(n_, max_rows_));
    t_ = std::min(t_, LastTop());
    search_.shown_top = 0;  // a search starts anew
    con_.ClearRect(kFirstRow, 1, kFirstRow + max_rows_ - 1, kWidth, kText);
  }
  // The top line that shows line L in the bottom row.
  int64_t LastTop() const { return std::max<int64_t>(l_ - r_ + 1, 1); }

  // ---- keys and idle-time indexing ----

  // The next key. While none is waiting and the index is not complete, each
  // poll indexes one more line; once it is complete the wait blocks. "" when
  // a read failed meanwhile.
  std::string NextKey() {
    if (pending_key_) return TakePendingKey();
    con_.Present();
    std::string key;
    if (table_.IndexWhileIdle(l_, [&] { return !(key = con_.WaitingKey()).empty(); })) return key;
    if (table_.Error() != 0) return {};
    return con_.GetKey();
  }

  // Any key, for the boxes that wait for one; a key typed ahead counts.
  std::string AnyKey() { return pending_key_ ? TakePendingKey() : con_.GetKey(); }

  std::string TakePendingKey() {
    std::string key = std::move(*pending_key_);
    pending_key_.reset();
    return key;
  }

  // True when Esc was typed. A long search asks the keyboard at the pace of
  // `pacer` (a short search does not ask at all); any other key typed
  // meanwhile is kept for after it.
  bool EscWaiting(Pacer& pacer) {
    if (!pacer.Due() || pending_key_) return false;
    std::string key = con_.WaitingKey();
    if (key.empty()) return false;
    if (key == kEscKey) return true;
    pending_key_ = std::move(key);
    return false;
  }

  // ---- drawing ----

  void Draw() {
    con_.PrintAt(Spaces(80), 24, 1, kText);
    DrawTexts(con_, kStatusRows);
    DrawHeader();
    DrawPage(keep_highlight_ ? kKeepAttr : kText);
    keep_highlight_ = false;
  }

  void DrawHeader() {
    con_.PrintAt("Bottom Line", kHeaderRow, 1, kText);
    con_.PrintAt(Spaces(6), kHeaderRow, 13, kTitle);
    const std::string bottom = NumberText(Bottom());
    con_.PrintAt(bottom, kHeaderRow, 13, kTitle);
    // A bottom line of eight digits and more (a whole file) moves the name on.
    const int file_col = std::max(21, 13 + static_cast<int>(bottom.size()));
    con_.PrintAt("File  ", kHeaderRow, file_col, kText);
    // A name picked from a list may be longer than the row.
    PrintFitted(con_, ToUpper(name_), kHeaderRow, file_col + 6, kWidth, kTitle, Cut::kMarkEnd);
    if (n_ > limit_) {
      // "Lines:  12500 of N" from column 57; a count too long for the row
      // moves it left so that it ends in column 80, but never under "End of
      // File"; a count that still does not fit loses its trailing blank,
      // then its last digits.
      const std::string limit = NumberText(limit_);
      std::string count = NumberText(n_);
      const int fixed = 7 + static_cast<int>(limit.size()) + 2;
      int col =
          std::clamp(kWidth - fixed - static_cast<int>(count.size()) + 1, kEndOfFileCol + 11, 57);
      const int room = kWidth - (col + fixed) + 1;
      if (static_cast<int>(count.size()) > room) count.pop_back();
      // Held here: the texts below only point at it.
      const std::string shown_count = FitText(count, room, Cut::kMarkEnd);
      const std::array parts = {
          ScreenText{kHeaderRow, col, kText, "Lines: "},
          ScreenText{kHeaderRow, col += 7, kTitle, limit},
          ScreenText{kHeaderRow, col += static_cast<int>(limit.size()), kText, "of"},
          ScreenText{kHeaderRow, col + 2, kTitle, shown_count},
      };
      DrawTexts(con_, parts);
    }
    if (Bottom() >= l_)
      con_.PrintAt("End of File", kHeaderRow, kEndOfFileCol, kBlinking);
    else
      con_.PrintAt(Spaces(11), kHeaderRow, kEndOfFileCol, kText);
  }

  void DrawPage(int attr) {
    std::vector<std::string> page(static_cast<size_t>(r_));
    for (int i = 0; i < r_; ++i) table_.Slice(t_ + i, h_, kWidth, page[static_cast<size_t>(i)]);
    con_.Locate(kFirstRow, 1);
    con_.PrintArray(page, 0, r_, 1, kWidth, attr);
  }

  void RemoveHighlight() {
    if (!highlight_) return;
    con_.PaintRect(highlight_->r1, highlight_->c1, highlight_->r2, highlight_->c2, kText);
    highlight_.reset();
  }

  // ---- indexing with the progress box ----

  void IndexWithProgress(int64_t line) {
    OverlayBox box(con_, kProgressBox);
    con_.PrintAt("Indexing line:  ", 17, 29, kText);
    ProgressNumbers progress(con_);
    const int indexed = progress.Add(17, 45, 53);
    table_.IndexTo(line, [&](int64_t n) {
      progress.Set(indexed, n);
      progress.Tick();
    });
    progress.Set(indexed, table_.Indexed());
    progress.Finish();
  }

  // ---- move to line (F4) ----

  void MoveToLine() {
    // The limit offered is the last line that can be chosen; the field takes as many
    // digits as it has (five at least), and moves and widens the box when they are more.
    const std::string limit = NumberText(l_);
    const int width = std::max(5, Digits(l_));
    const int field_col = std::max(49, 41 + static_cast<int>(limit.size()) + 1);
    const Box move_box{kMoveBox.r1, kMoveBox.c1, kMoveBox.r2,
                       std::max(kMoveBox.c2, field_col + width + 3)};
    int64_t n = 0;
    for (;;) {
      OverlayBox box(con_, move_box);
      const std::array texts = {
          ScreenText{10, 24, kText, " Move to line "},
          ScreenText{12, 25, kText, "Choose line 1 to"},
          ScreenText{12, 41, kText, limit},
      };
      DrawTexts(con_, texts);
      std::string digits;
      // A function key ends the field like Enter; nothing here acts on one.
      const int code =
          InputField(con_, digits, Field{12, field_col, width, true, false, kField}).code;
      if (code == kInputBack || code == kInputCancelled) return;
      CheckFile();
      n = NumericValue(digits);
      if (n >= 1 && n <= l_) break;
    }
    con_.PrintAt(Spaces(40), kHeaderRow, 40, kText);
    IndexWithProgress(n);
    // Near the end the window moves back so that line L is in its bottom row.
    t_ = std::min(n, LastTop());
  }

  // ---- search (F3) ----

  void Search() {
    std::string field = PadRight(search_.text, kSearchWidth);
    EditResult edit;
    {
      OverlayBox box(con_, kSearchBox);
      con_.BoxFrame(kSearchField.r1, kSearchField.c1, kSearchField.r2, kSearchField.c2, 1, kTitle);
      con_.PrintAt(" Enter Search Text: ", 13, 11, kText);
      edit = EditFieldUntil(con_, field, {13, 32, kField, kField});
    }
    SearchEnd end = SearchEnd::kStopped;
    {
      OverlayBox box(con_, kSearchingBox);
      con_.PrintAt("Searching line:  ", 17, 30, kText);
      if (edit.code == kEditEnter && edit.length > 0) {
        CheckFile();
        end = RunSearch(ToUpper(field.substr(0, static_cast<size_t>(edit.length))));
      }
    }
    if (end == SearchEnd::kFound) ShowMatch();
    if (end == SearchEnd::kNotFound) ShowNotFound();
  }

  // New or continued: the search goes from its line to L, wraps to line 1,
  // and ends once it has passed its starting line without any match.
  SearchEnd RunSearch(const std::string& entered) {
    ProgressNumbers progress(con_);
    const int searched = progress.Add(17, 46, 53);
    Pacer key_check(con_, 50, false);
    const auto reached = [&](int64_t line) {
      if (line <= n_) progress.Set(searched, line);
      progress.Tick();
      return !EscWaiting(key_check);
    };
    const SearchEnd end = SearchWrapped(table_, search_, entered, t_, l_, reached);
    // A failed read is the screen's loop's to report.
    return end == SearchEnd::kFailed ? SearchEnd::kStopped : end;
  }

  // The window moves to the match, which is painted and stays until the next key.
  void ShowMatch() {
    const int64_t s = search_.line;
    const int64_t p = search_.pos;
    const int64_t length = static_cast<int64_t>(search_.text.size());
    if (s < t_ || s > Bottom()) t_ = std::min(std::max<int64_t>(s - 1, 1), LastTop());
    if (h_ >= p) h_ = 1;
    int64_t c = p - h_ + 1;
    if (c + length > kWidth) {
      h_ = p - 40;
      c = 41;
    }
    const int row = kFirstRow - 1 + static_cast<int>(s - t_ + 1);
    highlight_ = Box{row, static_cast<int>(c), row, static_cast<int>(c + length - 1)};
    DrawPage(kText);
    con_.PaintRect(row, highlight_->c1, row, highlight_->c2, kMatch);
    keep_highlight_ = true;
    search_.shown_top = t_;
  }

  void ShowNotFound() {
    OverlayBox box(con_, kNotFoundBox);
    const double n = static_cast<double>(search_.text.size());
    const int c1 = RoundHalfEven(40 - n / 2);
    con_.PrintAt(search_.text, 17, c1, kText);
    if (n_ > limit_) {
      // Only the lines that can be viewed were searched; the text may well be further on.
      const std::string words = "is not found in the first " + std::to_string(limit_) + " lines";
      con_.PrintAt(words, 18, RoundHalfEven(40 - static_cast<double>(words.size()) / 2), kText);
    } else {
      con_.PrintAt("is not found", 18, RoundHalfEven(c1 + n / 2 - 6), kText);
    }
    con_.ShowCursor(false);
    AnyKey();
  }

  // ---- next record (F8) ----

  bool HoldsRecord(int64_t line) { return FindInLine(table_, line, 0, "Record", false) > 0; }
  bool BeginsWithRecord(int64_t line) {
    std::string start;
    table_.Slice(line, 1, 6, start);
    return start == "Record";
  }

  void NextRecord() {
    if (Bottom() >= l_) return;
    for (;;) {
      int row = 0;
      for (int i = 1; i <= r_ && row == 0; ++i)
        if (HoldsRecord(t_ + i - 1)) row = i;
      if (row == 1) {
        if (Bottom() >= l_) return;
        ++t_;
        continue;
      }
      if (row > 1) {
        t_ = std::min(t_ + row - 1, LastTop());
        return;
      }
      break;
    }
    OverlayBox box(con_, kProgressBox);
    con_.PrintAt("Searching line:  ", 17, 29, kText);
    ProgressNumbers progress(con_);
    const int searched = progress.Add(17, 45, 53);
    for (;;) {
      progress.Set(searched, Bottom() + 1);
      progress.Tick();
      if (Bottom() >= l_) break;
      ++t_;
      if (BeginsWithRecord(Bottom())) {
        t_ = std::min(t_ + r_ - 1, LastTop());
        return;
      }
      if (table_.Error() != 0) return;
    }
    // The window has come to the end under the box.
    DrawHeader();
    DrawPage(kText);
    box.Draw();
    con_.PrintAt(Spaces(28), 17, 26, kText);
    con_.PrintAt("\"Record\" not found", 17, 30, kText);
    con_.ShowCursor(false);
    AnyKey();
  }

  App& app_;
  Console& con_;
  const std::string name_;
  const std::string file_;
  const int64_t limit_;            // the lines that can be viewed at most
  const int max_rows_ = kMaxRows;  // the window's rows at most
  int64_t n_;                      // lines in the file
  int64_t l_;                      // lines that can be viewed
  int r_;                          // window rows
  LineTable table_;
  int64_t t_ = 1;  // top line
  int64_t h_ = 1;  // the line's character shown in column 1
  WrappedSearch search_;
  std::optional<Box> highlight_;
  bool keep_highlight_ = false;
  std::optional<std::string> pending_key_;
};

// The prompt, its refusals and the error box come from the file-operation
// loop; a name it accepts is counted, opened and viewed.
class ViewerOperation final : public FileOperation {
 public:
  explicit ViewerOperation(App& app) : app_(app) {}
  const FilePromptLayout& Layout() const override { return kPrompt; }

  RunOutcome Run(std::string& field) override {
    const std::string file = FileSystemName(field);
    const int64_t lines = CountViewLines(file);
    if (lines < 0) return Refuse(DosErrorNumber(), field);
    if (lines == 0) {  // emptied since the prompt's check
      ShowEmptyFileMessage(app_, field);
      return RunOutcome::kStartOver;
    }
    Viewer viewer(app_, field, file, lines);
    if (!viewer.Open()) return Refuse(DosErrorNumber(), field);
    return viewer.Run() ? RunOutcome::kEscape : RunOutcome::kStartOver;
  }

 private:
  RunOutcome Refuse(int number, const std::string& name) {
    ShowErrorBox(app_.con, number, 12, 44, DisplayName(name));
    return RunOutcome::kStartOver;
  }
  App& app_;
};

}  // namespace

void RunFileViewer(App& app) {
  ViewerOperation viewer(app);
  RunFileOperation(app, viewer);
}

}  // namespace tnvx
