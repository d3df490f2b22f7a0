// A framed vertical list with a shadow and a highlight bar: the file lists
// of the function keys, and the utilities program's list box.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/console.h"
#include "ui/colours.h"
#include "ui/window.h"

namespace tnvx {

// Opens the list with its top-left corner at the cursor and runs it until
// Enter or Esc.
//
// items: elements 1..size()-1 (element 0 is not shown); trailing empty
//   elements are left out; an element that is exactly "-" becomes a line of
//   character 196 (in items) and is skipped by Up and Down. An element
//   longer than `width` is shown cut, ending in "~"; items keeps it whole.
// selection: highlighted on entry (0 or past the last entry means 1), chosen
//   on return.
// depth_limit: the last screen row entries may use is one above it; 0 or
//   more than the screen's rows less 1 means the screen's rows less 1.
//   Entries stop above a row the terminal leaves out (Console::LeftOutRow),
//   and the bottom frame goes below it.
// key_out: "\r" or "\x1b", the key that ended the choice.
// colours: entry 2 frame and scroll bar, entry 3 entries, entry 5 highlight.
//
// The screen under the list (shadow included) is put back before it
// returns, and the cursor is made visible.
void PickList(Console& con, std::vector<std::string>& items, int& selection, int width,
              int depth_limit, std::string& key_out, const ColourSet& colours);

// The list itself, for callers that run it one key at a time (the
// utilities program's list box): its geometry, drawing and the keys that
// move it. PickList is this view run until Enter or Esc.
class PickListView {
 public:
  // The geometry from the cursor position and the items (arguments as for
  // PickList); nothing is drawn yet. `items` must outlive the view.
  PickListView(Console& con, std::vector<std::string>& items, int selection, int width,
               int depth_limit, const ColourSet& colours);

  // What the list covers, its shadow included, saved now and put back when
  // the object goes.
  CoveredRows Cover() const;
  // Draws frame, entries, scroll bar, shadow and highlight.
  void Open();
  // The items changed (not their number): the visible entries, the
  // highlight and the thumb are drawn again.
  void Redraw();

  // Up, Down, PgUp, PgDn, Home, End and first letters ("!" to "z") move the
  // selection and the view as the pick list does; other keys do nothing.
  void Key(const std::string& key);
  // Makes `index` the selection (not a separator), scrolling it into view.
  void Select(int index);
  // Shows the entries from `first` (1-based) on, no further than the view
  // that ends with the last entry, with `selection` highlighted.
  void ShowFrom(int first, int selection);

  int Selection() const { return sel_; }
  int Count() const { return n_; }
  bool Scrolls() const { return scrolls_; }
  bool IsSeparator(int index) const;
  int Offset() const { return offset_; }    // entries above the view
  int Visible() const { return v_; }        // entry rows
  int TopRow() const { return r0_; }        // the top frame
  int FirstRow() const { return r0_ + 1; }  // the first entry row
  int LastRow() const { return last_row_; }
  int BottomRow() const { return bottom_row_; }
  int LeftColumn() const { return c0_; }
  int RightColumn() const { return right_; }  // right frame and scroll bar
  int ThumbRow() const { return thumb_row_; }

 private:
  int BarRow() const { return r0_ + sel_ - offset_; }
  void Search(char typed);
  void KeepSelectionVisible();
  void Update(int first_before);  // after the selection or the view moved
  void DrawFrame();
  void DrawEntries();
  void MoveBar(bool force);
  void DrawThumb(bool force);

  Console& con_;
  std::vector<std::string>& items_;
  int sel_;
  int width_;
  int frame_attr_, entry_attr_, bar_attr_;
  int r0_, c0_;
  int n_ = 0;
  bool scrolls_ = false;
  int last_row_ = 0;    // last entry row
  int bottom_row_ = 0;  // the bottom frame
  int v_ = 0;           // visible entries
  int right_ = 0;       // right border column
  int offset_ = 0;      // entries above the view
  int bar_row_ = 0;
  int thumb_row_ = 0;
};

}  // namespace tnvx
