/*
 * Runs a framed list in which entries count from 1 and two numbers hold the position: sel_, the
 * chosen entry, and offset_, how many entries lie above the view. The constructor fixes the
 * geometry and the entry count, and Open draws everything once. After that each key changes sel_
 * or offset_, and Update brings the selection into view and redraws just the parts that moved.
 * Entries are printed without touching attributes, so the highlight bar is a separate coat of
 * paint that MoveBar shifts from row to row.
 */
#include "ui/pick_list.h"

#include <algorithm>

#include "console/keys.h"
#include "files/text.h"

namespace tnvx {
namespace {

constexpr uint8_t kHorizontal = 196, kVertical = 179;
constexpr uint8_t kTopLeft = 218, kTopRight = 191, kBottomLeft = 192, kBottomRight = 217;
constexpr uint8_t kUpArrow = 24, kDownArrow = 25, kShade = 178, kThumb = 8;

// Foreground and background swapped; the new background loses intensity.
int ReverseAttr(int attr) {
  // Attribute 11 becomes 48, and 112 becomes 7.
  return ((attr & 7) << 4) | ((attr >> 4) & 15);
}

}  // namespace

PickListView::PickListView(Console& con, std::vector<std::string>& items, int selection, int width,
                           int depth_limit, const ColourSet& colours)
    : con_(con),
      items_(items),
      sel_(selection),
      width_(width),
      frame_attr_(colours[2]),
      entry_attr_(colours[3]),
      bar_attr_(colours[5]),
      r0_(con.cursor.row),
      c0_(con.cursor.col) {
  if (items_.size() < 2) items_.resize(2);
  const int rows = con.Rows();
  int depth = depth_limit;
  if (depth <= 0 || depth > rows - 1) depth = rows - 1;
  // A row the terminal leaves out below the top ends the entries above it
  // (one entry less on an 80x24 terminal); the bottom frame goes on the
  // next row it shows.
  const int left_out = con.LeftOutRow();
  if (left_out > r0_ + 1 && left_out < depth) depth = left_out;

  const std::string separator(static_cast<size_t>(std::max(width, 0)), char(kHorizontal));
  for (size_t i = 1; i < items_.size(); ++i)
    if (items_[i] == "-") items_[i] = separator;
  n_ = LastNonEmpty(items_, static_cast<int>(items_.size()) - 1);

  // With the top frame on row 5 and a depth of 24, 18 entries end on row 23 and just fit; a 19th
  // makes the list scroll, still with 18 entry rows.
  scrolls_ = r0_ + n_ >= depth;
  last_row_ = scrolls_ ? std::max(depth - 1, r0_ + 1) : r0_ + n_;
  bottom_row_ = con.ShownRowBelow(last_row_);
  v_ = last_row_ - r0_;
  // From the left: frame, a blank, width_ cells of text, a blank, then this column.
  right_ = c0_ + width_ + 3;

  if (sel_ < 1 || sel_ > n_) sel_ = 1;
  // A selection beyond the first view starts on the last entry row: entry 25 with 18 rows gives an
  // offset of 7.
  offset_ = sel_ > v_ ? sel_ - v_ : 0;
}

// The extra row and the two extra columns are those PaintShadow darkens. Call this before Open, or
// the list itself is what gets saved.
CoveredRows PickListView::Cover() const {
  return CoveredRows(con_, r0_, c0_, bottom_row_ + 1, right_ + 2);
}

void PickListView::Open() {
  DrawFrame();
  DrawEntries();
  MoveBar(true);
  DrawThumb(true);
}

void PickListView::Redraw() {
  DrawEntries();
  MoveBar(true);
  DrawThumb(true);
}

bool PickListView::IsSeparator(int i) const {
  const std::string& s = items_[static_cast<size_t>(i)];
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](char c) { return static_cast<uint8_t>(c) == kHorizontal; });
}

void PickListView::Key(const std::string& key) {
  const int first = offset_;
  if (key.size() == 1) {
    const unsigned char c = static_cast<unsigned char>(key[0]);
    if (c >= 33 && c <= 122) Search(static_cast<char>(c));
    Update(first);
    return;
  }
  switch (ScanCode(key)) {
    case scan::kUp:
      if (sel_ > 1) {
        do --sel_;
        while (sel_ > 1 && IsSeparator(sel_));
      } else if (!scrolls_) {
        sel_ = n_;
      }
      break;
    case scan::kDown:
      if (sel_ < n_) {
        do ++sel_;
        while (sel_ < n_ && IsSeparator(sel_));
      } else if (!scrolls_) {
        sel_ = 1;
      }
      break;
    case scan::kPgUp:
      if (offset_ > 0) {
        // Selection and offset move by the same amount, so the bar stays on its screen row while
        // the entries change under it.
        const int moved = std::min(v_, offset_);
        offset_ -= moved;
        sel_ -= moved;
      }
      break;
    case scan::kPgDn: {
      // The view stops where the last entry is on its last row: with 30 entries, 10 rows and an
      // offset of 15 the offset can only reach 20, so both move by 5. A list that fits gives 0.
      const int moved = std::max(0, std::min(offset_ + v_, n_ - v_) - offset_);
      offset_ += moved;
      sel_ += moved;
      break;
    }
    case scan::kHome:
      sel_ = 1;
      offset_ = 0;
      break;
    case scan::kEnd:
      sel_ = n_;
      offset_ = std::max(0, n_ - v_);
      break;
    default:
      break;
  }
  Update(first);
}

void PickListView::Select(int index) {
  if (index < 1 || index > n_ || IsSeparator(index)) return;
  const int first = offset_;
  sel_ = index;
  Update(first);
}

void PickListView::ShowFrom(int first_entry, int selection) {
  const int first = offset_;
  // Entry 28 of 30 with 10 rows gives an offset of 20, not 27. Update then shifts the view once
  // more if the selection lies outside it.
  offset_ = std::clamp(first_entry - 1, 0, std::max(0, n_ - v_));
  sel_ = std::clamp(selection, 1, std::max(n_, 1));
  Update(first);
}

// First letter, either case: after the selection first, then once from the top.
void PickListView::Search(char typed) {
  const std::string wanted = ToUpper(std::string(1, typed));
  auto matches = [&](int i) {
    const std::string& item = items_[static_cast<size_t>(i)];
    return !item.empty() && ToUpper(item.substr(0, 1)) == wanted;
  };
  for (int i = sel_ + 1; i <= n_; ++i)
    if (matches(i)) {
      sel_ = i;
      return;
    }
  // From entry 1 the first pass has already looked at every other entry.
  if (sel_ == 1) return;
  for (int i = 1; i <= n_; ++i)
    if (matches(i)) {
      sel_ = i;
      return;
    }
}

// The view holds entries offset_ + 1 to offset_ + v_ and moves just far enough: with 10 rows and
// an offset of 5, entry 16 gives 6 and entry 5 gives 4.
void PickListView::KeepSelectionVisible() {
  if (sel_ <= offset_) offset_ = sel_ - 1;
  if (sel_ > offset_ + v_) offset_ = sel_ - v_;
}

// Takes the offset from before the move, so the entries are printed again only when the view
// really shifted.
void PickListView::Update(int first_before) {
  KeepSelectionVisible();
  if (offset_ != first_before) DrawEntries();
  MoveBar(false);
  DrawThumb(false);
}

void PickListView::DrawFrame() {
  con_.Put(r0_, c0_, kTopLeft, frame_attr_);
  for (int c = c0_ + 1; c < right_; ++c) con_.Put(r0_, c, kHorizontal, frame_attr_);
  con_.Put(r0_, right_, kTopRight, frame_attr_);
  for (int r = r0_ + 1; r < bottom_row_; ++r) {
    con_.Put(r, c0_, kVertical, frame_attr_);
    con_.Put(r, c0_ + 1, ' ', frame_attr_);
    // DrawEntries keeps the attributes it finds, so the entries' colour has to be laid down here.
    con_.ClearRect(r, c0_ + 2, r, c0_ + width_ + 2, entry_attr_);
    // The left-out row between the last entry and the bottom frame, should
    // the terminal show it again, is an empty row of the box.
    if (!scrolls_ || r > last_row_) {
      con_.Put(r, right_, kVertical, frame_attr_);
    } else {
      const uint8_t ch = r == r0_ + 1 ? kUpArrow : r == last_row_ ? kDownArrow : kShade;
      con_.Put(r, right_, ch, ReverseAttr(frame_attr_));
    }
  }
  const int bottom = bottom_row_;
  con_.Put(bottom, c0_, kBottomLeft, frame_attr_);
  for (int c = c0_ + 1; c < right_; ++c) con_.Put(bottom, c, kHorizontal, frame_attr_);
  con_.Put(bottom, right_, kBottomRight, frame_attr_);
  PaintShadow(con_, r0_, c0_, bottom, right_);
}

// The visible entries, keeping the cells' attributes. Only they are cut to
// their room, so a long list costs nothing until it is shown.
void PickListView::DrawEntries() {
  std::vector<std::string> shown(static_cast<size_t>(v_) + 1);
  for (int i = 1; i <= v_ && offset_ + i <= n_; ++i)
    shown[static_cast<size_t>(i)] = CutWithMark(items_[static_cast<size_t>(offset_ + i)], width_);
  const CursorState cursor = con_.cursor;
  con_.Locate(r0_ + 1, c0_ + 2);
  con_.PrintArray(shown, 1, v_, 1, width_ + 1, kKeepAttr);
  con_.cursor = cursor;
}

void PickListView::MoveBar(bool force) {
  const int row = BarRow();
  // Scrolling leaves attributes alone, so a bar whose row is unchanged is still painted correctly.
  // A bar_row_ of 0 means no bar has been drawn yet.
  if (row == bar_row_ && !force) return;
  if (bar_row_ != 0 && bar_row_ != row)
    con_.PaintRect(bar_row_, c0_ + 1, bar_row_, c0_ + width_ + 2, entry_attr_);
  con_.PaintRect(row, c0_ + 1, row, c0_ + width_ + 2, bar_attr_);
  bar_row_ = row;
}

void PickListView::DrawThumb(bool force) {
  if (!scrolls_ || v_ < 3 || n_ < 2) return;
  // The thumb stays between the two arrows: with r0_ 5, 18 rows and 30 entries, entry 1 gives row
  // 7 and entry 30 gives 7 + 450 / 29 = 22, one above the down arrow. The test above rules out a
  // division by zero.
  const int row = r0_ + 2 + (sel_ * (v_ - 3)) / (n_ - 1);
  if (row == thumb_row_ && !force) return;
  if (thumb_row_ != 0 && thumb_row_ != row)
    con_.Put(thumb_row_, right_, kShade, ReverseAttr(frame_attr_));
  con_.Put(row, right_, kThumb, frame_attr_);
  thumb_row_ = row;
}

void PickList(Console& con, std::vector<std::string>& items, int& selection, int width,
              int depth_limit, std::string& key_out, const ColourSet& colours) {
  PickListView view(con, items, selection, width, depth_limit, colours);
  // Callers count their entries first; an empty list is left at once.
  if (view.Count() == 0) {
    con.ShowCursor(true);
    key_out = kEscKey;
    return;
  }
  CoveredRows covered = view.Cover();
  view.Open();
  for (;;) {
    const std::string key = con.GetKey();
    if (key == kEnterKey || key == kEscKey) {
      covered.Restore();
      con.ShowCursor(true);
      selection = view.Selection();
      key_out = key;
      return;
    }
    view.Key(key);
  }
}

}  // namespace tnvx
