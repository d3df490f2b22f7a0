// The list box of the utilities program: the pick list run one turn at a
// time, so the program acts on every key between turns, with the mouse.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/events.h"
#include "ui/colours.h"
#include "ui/pick_list.h"

namespace tnvx {

// The mode of a turn, in and out.
inline constexpr int kListOpen = 1;    // a new list: geometry, all drawn
inline constexpr int kListRedraw = 2;  // the entries changed: the visible ones rewritten
inline constexpr int kListGoOn = 3;    // poll only
inline constexpr int kListClosed = 4;  // after Enter or Esc; taken as kListOpen

// What one turn hands back: the key read ("" when none; Enter, Space and Esc
// as one character, other keys as NUL and a scan code), or a left press
// outside the box, which is the caller's to act on.
struct ListBoxAnswer {
  std::string key;
  std::optional<MouseEvent> outside;
};

class ListBox {
 public:
  // One turn with the top-left corner at the cursor: opens or redraws as
  // `mode` says, then waits for one key or mouse event and acts on it (or
  // for the next repetition of a held mouse button). `selection` is the
  // current entry (out of range: entry 1); `mode` comes back as kListClosed
  // after Enter or Esc, else kListGoOn. `colours` as for PickList.
  ListBoxAnswer Turn(Console& con, std::vector<std::string>& items, int& selection, int width,
                     int depth_limit, int& mode, const ColourSet& colours);
  // Keys typed while the program was busy: the next turns take them, in
  // order, before the terminal's.
  void TypedAhead(std::deque<std::string>& keys);

 private:
  // What a left press started, until its release.
  enum class Hold { kNone, kEntries, kThumb, kTrackUp, kTrackDown, kArrow };

  ListBoxAnswer Key(const std::string& key);
  ListBoxAnswer Mouse(Console& con, const MouseEvent& m);
  ListBoxAnswer Press(Console& con, const MouseEvent& m);
  ListBoxAnswer Drag(Console& con, const MouseEvent& m);
  ListBoxAnswer Release(Console& con, const MouseEvent& m);
  bool InsideBox(const MouseEvent& m) const;
  bool OnEntry(const MouseEvent& m) const;
  // Up or Down now, and again while the button stays down.
  ListBoxAnswer StartRepeat(Console& con, const std::string& key);
  ListBoxAnswer Repeat(Console& con);
  void DragThumb(int row);

  std::unique_ptr<PickListView> view_;
  std::deque<std::string> typed_;
  Hold hold_ = Hold::kNone;
  bool repeating_ = false;
  std::string repeat_key_;
  int64_t next_repeat_ms_ = 0;
  int arrow_row_ = 0;                   // the scroll arrow held
  int64_t last_release_ticks_ = -1000;  // for double clicks
  int last_release_selection_ = 0;
};

}  // namespace tnvx
