/*
 * Runs a framed window over a text file, from drawing the frame to putting the covered screen
 * back. The line table grows on demand: an action indexes as far as it needs, and the wait for a
 * key is used to index further. Each key but Esc passes through one loop: the file's size is
 * checked, the action moves the top line or first column, then markers, page and highlight are
 * painted in that order. A failed read sets one flag, which ends the loop without a message. Line
 * and column numbers count from 1.
 */
#include "utilities/file_viewer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "console/edit_field.h"
#include "console/key_bindings.h"
#include "console/keys.h"
#include "files/cp437.h"
#include "files/text.h"
#include "ui/window.h"
#include "viewer/line_table_engine.h"

namespace tnvx {
namespace {

constexpr uint8_t kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188;
constexpr uint8_t kDoubleLine = 205, kDoubleBar = 186;
constexpr uint8_t kUpArrow = 24, kDownArrow = 25, kRightArrow = 26, kLeftArrow = 27;
constexpr uint8_t kDiamond = 4, kShade = 177;
constexpr int kBoxAttr = 112, kShadowAttr = 8;
constexpr int kSearchWidth = 37;
constexpr char kStandIn = '?';
constexpr std::string_view kSearchTag = "[F3-Search]";
// Idle indexing works in slices this long between looks at the keyboard.
constexpr auto kIndexSlice = std::chrono::milliseconds(10);

// What a key of the viewer does; any other key only redraws.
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
  kSearch,
  kLeave,
};

using ViewerBinding = KeyBinding<ViewerAction>;

const std::vector<ViewerBinding>& ViewerBindings() {
  static const std::vector<ViewerBinding> kBindings = {
      {ExtKey(scan::kDown), ViewerAction::kLineDown},
      {ExtKey(scan::kUp), ViewerAction::kLineUp},
      {ExtKey(scan::kPgDn), ViewerAction::kPageDown},
      {ExtKey(scan::kPgUp), ViewerAction::kPageUp},
      {ExtKey(scan::kHome), ViewerAction::kFirstPage},
      {ExtKey(scan::kEnd), ViewerAction::kLastPage},
      {ExtKey(scan::kLeft), ViewerAction::kScrollLeft},
      {ExtKey(scan::kRight), ViewerAction::kScrollRight},
      {ExtKey(scan::kCtrlLeft), ViewerAction::kFirstColumn},
      {ExtKey(scan::kF3), ViewerAction::kSearch},
      {kEscKey, ViewerAction::kLeave},
  };
  return kBindings;
}

std::optional<ViewerAction> ActionOf(const std::string& key) {
  const ViewerBinding* binding = FindBinding<ViewerBinding>(ViewerBindings(), key);
  if (binding == nullptr) return std::nullopt;
  return binding->action;
}

// Foreground and background exchanged; the new background loses intensity.
int Reverse(int attr) {
  // Bits 3 and 7 are dropped, so they are 0 in the result: 11 gives 3 << 4 = 48, and 2 gives 32.
  return ((attr & 7) << 4) | ((attr >> 4) & 7);
}

// A box of the search: cleared and double-framed in 112, with its shadow.
struct ShadowBox {
  int r1, c1, r2, c2;
};
void DrawShadowBox(Console& con, const ShadowBox& b) {
  con.ClearRect(b.r1, b.c1, b.r2, b.c2, kBoxAttr);
  con.BoxFrame(b.r1, b.c1, b.r2, b.c2, 2, kBoxAttr);
  // The shadow is two columns wide at the right and one row high below, shifted down and right:
  // the box 4,10 to 8,70 darkens columns 71 and 72 of rows 5 to 9, and row 9 from column 12. Code
  // that saves the screen under a box must include that extra row.
  con.PaintRect(b.r1 + 1, b.c2 + 1, b.r2 + 1, b.c2 + 2, kShadowAttr);
  con.PaintRect(b.r2 + 1, b.c1 + 2, b.r2 + 1, b.c2 + 2, kShadowAttr);
}

class Viewer {
 public:
  // The frame's corner is taken from the cursor here, so the caller must have placed the cursor
  // before the viewer is built.
  Viewer(Console& con, const std::string& name, const ViewerLayout& layout)
      : con_(con),
        name_(name),
        w_(layout.width),
        r_(layout.height),
        colour_(layout.colour),
        reverse_(Reverse(layout.colour)),
        r0_(con.cursor.row),
        c0_(con.cursor.col),
        limit_(layout.line_limit),
        table_(layout.line_limit),
        filter_(layout.strip) {}

  void Run() {
    // Copied before the cursor is hidden, so that the last step of Run brings back its old state
    // and not the hidden one.
    const CursorState at_call = con_.cursor;
    con_.ShowCursor(false);
    const int bottom = r0_ + r_ + 1, right = c0_ + w_ + 1;
    CoveredRows window(con_, r0_, c0_, bottom, right);
    con_.ClearRect(r0_, c0_, bottom, right, colour_);
    DrawFrame();
    if (table_.Open(name_)) {
      ReadFirstPage();
      DrawPage();
      while (!failed_) {
        const std::string key = NextKey();
        const std::optional<ViewerAction> action = ActionOf(key);
        if (action == ViewerAction::kLeave) break;
        // A highlight lasts until the next key; only a successful search in Act sets it again.
        highlight_len_ = 0;
        // Must come before the action, which relies on the count of indexed lines to limit its
        // moves.
        CheckFile();
        if (action) Act(*action);
        if (failed_) break;
        UpdateIndicators();
        DrawPage();
        PaintHighlight();
      }
      table_.Close();
    }
    window.Restore();
    con_.cursor = at_call;
  }

 private:
  int64_t Bottom() const { return top_ + r_ - 1; }
  // The next line C: the line after the bottom row once the window has been
  // filled, else the lines read plus 1.
  int64_t NextLine() const { return filled_ ? top_ + r_ : table_.Indexed() + 1; }

  // Indexes as far as `line`; false when the file has no such line (or it
  // lies past the viewing limit).
  bool LineExists(int64_t line) {
    // A line past the end only gives false; failed_ is set when the indexing itself reports
    // failure. Some callers ignore the result and want just the indexing.
    if (line < 1) return false;
    if (!table_.IndexTo(line)) failed_ = true;
    return table_.Indexed() >= line;
  }

  void DrawFrame() {
    const int bottom = r0_ + r_ + 1, right = c0_ + w_ + 1;
    con_.Put(r0_, c0_, kTopLeft, colour_);
    for (int c = c0_ + 1; c < right; ++c) con_.Put(r0_, c, kDoubleLine, colour_);
    con_.Put(r0_, right, kTopRight, colour_);
    // Positions on the top row count from 1 at the corner.
    const std::string title = ToUpper(Utf8ToPc(TrimBlanksNuls(name_), kStandIn));
    const int n = static_cast<int>(title.size());
    // The title needs its brackets, their blanks and some of the frame around it: at 78 text
    // columns, 73 characters still fit and 74 are left out. A title of 10 then starts 32 columns
    // right of the corner.
    if (n + 6 < w_ + 2)
      con_.PrintAt("[ " + title + " ]", r0_, c0_ + (w_ + 2 - n - 4) / 2 - 1, colour_);
    if (n + 17 < w_ + 2) con_.PrintAt(kSearchTag, r0_, c0_ + 2, colour_);
    for (int r = r0_ + 1; r < bottom; ++r) {
      con_.Put(r, c0_, kDoubleBar, colour_);
      // With one or two rows there is no track between the arrows, so the side stays a plain frame
      // and UpdateIndicators draws no marker there.
      if (r_ <= 2) {
        con_.Put(r, right, kDoubleBar, colour_);
      } else {
        const uint8_t ch = r == r0_ + 1    ? kUpArrow
                           : r == r0_ + r_ ? kDownArrow
                           : r == r0_ + 2  ? kDiamond
                                           : kShade;
        con_.Put(r, right, ch, reverse_);
      }
    }
    con_.Put(bottom, c0_, kBottomLeft, colour_);
    con_.Put(bottom, c0_ + 1, kLeftArrow, colour_);
    con_.Put(bottom, c0_ + 2, kDiamond, colour_);
    for (int c = c0_ + 3; c < c0_ + w_; ++c) con_.Put(bottom, c, kShade, colour_);
    con_.Put(bottom, c0_ + w_, kRightArrow, colour_);
    con_.Put(bottom, right, kBottomRight, colour_);
    con_.PaintRect(bottom, c0_ + 1, bottom, c0_ + w_, reverse_);
  }

  void ReadFirstPage() {
    // Fewer lines than rows is no error here: the file is just shorter than the window, and
    // filled_ stays false.
    LineExists(r_);
    filled_ = table_.Indexed() >= r_;
  }

  void DrawPage() {
    // Element 0 is unused, because the rows are printed as elements 1 to r_. Rows past the last
    // indexed line stay empty strings; nothing is indexed here, so an action must do that before
    // it moves top_.
    std::vector<std::string> page(static_cast<size_t>(r_) + 1);
    for (int i = 0; i < r_; ++i) {
      const int64_t line = top_ + i;
      if (line > table_.Indexed()) break;
      if (!ShownPart(table_, line, offset_, static_cast<size_t>(w_),
                     page[static_cast<size_t>(i) + 1], &filter_))
        failed_ = true;
    }
    const CursorState cursor = con_.cursor;
    con_.Locate(r0_ + 1, c0_ + 1);
    con_.PrintArray(page, 1, r_, 1, w_, colour_);
    con_.cursor = cursor;
  }

  std::string NextKey() {
    // The keyboard is polled once per slice, not before every line.
    std::string key;
    // The earliest possible time makes the first check poll the keyboard at once; later checks
    // return early until their slice has run out.
    auto slice_end = std::chrono::steady_clock::time_point::min();
    const auto key_waiting = [&] {
      if (std::chrono::steady_clock::now() < slice_end) return false;
      key = con_.PollKey();
      slice_end = std::chrono::steady_clock::now() + kIndexSlice;
      return !key.empty();
    };
    // True means the indexing was stopped by a key, which the poll has already put in `key`.
    // Otherwise there is no more to index in the background, and the wait can block.
    if (table_.IndexWhileIdle(std::numeric_limits<int64_t>::max(), key_waiting)) return key;
    return con_.GetKey();
  }

  // Before lines are shown or searched, as the main viewer does: a file cut short under
  // the viewer is indexed again from the first line it lost, so no line past its new end
  // is shown or found, and a search starts anew.
  void CheckFile() {
    if (table_.CheckSize() != LineTable::SizeChange::kShrank) return;
    if (table_.Error() != 0) {
      failed_ = true;
      return;
    }
    search_.shown_top = 0;
    // If the window now reaches past the end, it moves up until the last line is on the bottom
    // row: with 40 lines left and 23 rows, top_ becomes 18. A file shorter than the window gives
    // 1.
    if (!LineExists(top_ + r_ - 1)) top_ = std::max<int64_t>(table_.Indexed() - r_ + 1, 1);
  }

  void Act(ViewerAction action) {
    switch (action) {
      case ViewerAction::kLineDown:
        // Moves only while a line exists below the window, so the last line does not rise above
        // the bottom row.
        if (LineExists(Bottom() + 1)) ++top_;
        break;
      case ViewerAction::kLineUp:
        if (top_ > 1) --top_;
        break;
      case ViewerAction::kPageDown:
        if (LineExists(Bottom() + 1)) {
          LineExists(top_ + 2 * r_ - 1);
          top_ = std::min(top_ + r_, std::max<int64_t>(table_.Indexed() - r_ + 1, 1));
        }
        break;
      case ViewerAction::kPageUp:
        top_ = std::max<int64_t>(top_ - r_, 1);
        break;
      case ViewerAction::kFirstPage:
        top_ = 1;
        offset_ = 1;
        break;
      case ViewerAction::kLastPage:
        // Every line there is, up to the limit.
        if (!table_.IndexTo(limit_)) failed_ = true;
        top_ = std::max<int64_t>(table_.Indexed() - r_ + 1, 1);
        break;
      case ViewerAction::kScrollLeft:
        if (offset_ > 1) --offset_;
        break;
      case ViewerAction::kScrollRight:
        // The test is made before the step, so offset_ can reach one past the longest line: with a
        // length of 80 the last step goes from 80 to 81.
        if (table_.Longest() >= offset_) ++offset_;
        break;
      case ViewerAction::kFirstColumn:
        offset_ = 1;
        break;
      case ViewerAction::kSearch:
        Search();
        break;
      case ViewerAction::kLeave:
        break;
    }
  }

  // Markers on the frame; offset 0 of each is where the frame drew its diamond.
  void UpdateIndicators() {
    const int bottom = r0_ + r_ + 1;
    const int64_t longest = table_.Longest();
    // Since offset_ is at least 1, this also keeps longest above zero for the division, and m
    // below w_ - 2, inside the track. With 78 columns, offset 40 and a longest line of 160, m is
    // 76 * 40 / 160 = 19. marked_offset_ starts at 0, so the first key already places the marker.
    if (offset_ != marked_offset_ && offset_ < longest) {
      const int m = static_cast<int>(int64_t{w_ - 2} * offset_ / longest);
      // The old place is shaded first; if the marker has not moved, the diamond then overwrites
      // the shade.
      con_.Put(bottom, c0_ + 2 + h_marker_, kShade, reverse_);
      con_.Put(bottom, c0_ + 2 + m, kDiamond, reverse_);
      h_marker_ = m;
    }
    marked_offset_ = offset_;
    // The position is a share of the whole file, so the marker waits until the line count is
    // complete. Once the window has been filled, NextLine() - r_ is top_: with 23 rows, 100 lines
    // and top_ 50, m is 50 * 21 / 101 = 10.
    if (table_.Complete() && NextLine() > r_ && r_ > 2) {
      const int64_t known = table_.Indexed() + 1;
      const int m = static_cast<int>((NextLine() - r_) * (r_ - 2) / known);
      if (m != v_marker_) {
        con_.Put(r0_ + 2 + v_marker_, c0_ + w_ + 1, kShade, reverse_);
        con_.Put(r0_ + 2 + m, c0_ + w_ + 1, kDiamond, reverse_);
        v_marker_ = m;
      }
    }
  }

  // ---- search ----------------------------------------------------------------

  void Search() {
    // The last search text is offered again, padded to the 37 columns between the sides of the
    // inner frame (32 to 68).
    std::string entered = PadRight(search_.text, kSearchWidth);
    EditResult result;
    {
      // Rows 4 to 9 take in the shadow below the box. The inner block ends the saved area's
      // lifetime before the search begins.
      CoveredRows box(con_, 4, 9);
      DrawShadowBox(con_, {4, 10, 8, 70});
      con_.BoxFrame(5, 31, 7, 69, 1, kBoxAttr);
      con_.PrintAt(" Enter Search Text: ", 6, 11, kBoxAttr);
      result = EditFieldUntil(con_, entered, {6, 32, kBoxAttr, kBoxAttr});
    }
    // Leading blanks stay part of the search text, trailing ones are lost with the padding.
    // Leaving without Enter or with a blank field changes neither top_ nor offset_.
    const std::string text = ToUpper(TrimRight(entered));
    if (result.code != kEditEnter || text.empty()) return;
    switch (SearchWrapped(table_, search_, text, top_, limit_, {}, &filter_)) {
      case SearchEnd::kFound:
        break;
      case SearchEnd::kFailed:
      case SearchEnd::kStopped:
        failed_ = true;
        return;
      case SearchEnd::kNotFound:
        NotFound();
        return;
    }
    const int64_t line = search_.line;
    const int64_t pos = search_.pos;
    if (line < top_ || line > Bottom()) {
      top_ = std::max<int64_t>(line - 1, 1);
      if (!LineExists(top_ + r_ - 1)) top_ = std::max<int64_t>(table_.Indexed() - r_ + 1, 1);
    }
    const int len = static_cast<int>(search_.text.size());
    // A match at or left of the first column shown sends the view back to column 1; one that does
    // not fit at the right is then brought to the middle. With 78 columns, offset 1 and 5
    // characters at 100, offset_ becomes 61 and the highlight starts in column 40.
    if (offset_ >= pos) offset_ = 1;
    if (pos - offset_ + 1 + len > w_) offset_ = std::max<int64_t>(pos - w_ / 2, 1);
    highlight_row_ = static_cast<int>(line - top_ + 1);
    highlight_col_ = static_cast<int>(pos - offset_ + 1);
    highlight_len_ = len;
    // Stored once top_ is final. A top line is at least 1, so the 0 set by CheckFile matches none.
    search_.shown_top = top_;
  }

  void PaintHighlight() {
    if (highlight_len_ == 0) return;
    const int row = r0_ + highlight_row_;
    const int first = c0_ + highlight_col_;
    // Cut at the last text column, so that a long match does not paint over the frame.
    const int last = std::min(first + highlight_len_ - 1, c0_ + w_);
    con_.PaintRect(row, first, row, last, kBoxAttr);
  }

  void NotFound() {
    const std::array lines = {ScreenText{5, 32, kBoxAttr, "Match not found!"}};
    ShowMessageBoxOver(con_, {4, 30, 6, 49, kBoxAttr, kBoxAttr, 2, true}, lines);
  }

  Console& con_;
  std::string name_;
  int w_, r_;
  int colour_, reverse_;
  int r0_, c0_;
  int64_t limit_;  // the lines that can be viewed at most
  LineTable table_;
  DisplayFilter filter_;
  bool failed_ = false;  // a read failed: the viewer ends
  bool filled_ = false;  // the first page filled the window

  int64_t top_ = 1;     // T
  int64_t offset_ = 1;  // first character shown

  int h_marker_ = 0, v_marker_ = 0;
  int64_t marked_offset_ = 0;

  WrappedSearch search_;
  int highlight_row_ = 0, highlight_col_ = 0, highlight_len_ = 0;
};

}  // namespace

// The viewer lives for this call only, so position, line table and last search text start afresh
// each time.
void ViewFileWindow(Console& con, const std::string& name, const ViewerLayout& layout) {
  Viewer(con, name, layout).Run();
}

}  // namespace tnvx
