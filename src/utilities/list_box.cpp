/*
 * Runs a pick list one event per call, so the caller gets control back between keys. Turn takes an
 * event from the typed-ahead queue or else from the console and passes it to Key or Mouse; a
 * timeout goes to Repeat. A left press sets hold_, which decides what later drags and the release
 * mean, and the repeat fields carry a held button across turns. The view owns the selection during
 * a turn, and Turn copies it back at the end.
 */
#include "utilities/list_box.h"

#include <algorithm>
#include <iterator>

#include "console/keys.h"

namespace tnvx {
namespace {

// PC clock ticks (18.2 a second).
constexpr int kDoubleClickTicks = 10;
constexpr int kFirstRepeatTicks = 6, kNextRepeatTicks = 2;

// Widened before the multiplication; the division drops the fraction: 6 ticks give 329 ms, 2 give
// 109.
int64_t TicksToMs(int ticks) {
  return int64_t{ticks} * 10000 / 182;
}

// The keys the list box moves by, as the pick list does (typed characters
// from 33 to 122 move to the next entry that starts with them). It hands
// them back as it does every key.
constexpr int kMovingKeys[] = {scan::kUp,   scan::kDown, scan::kPgUp,
                               scan::kPgDn, scan::kHome, scan::kEnd};

// Enter, Esc and Space are single characters below 33, so they never move the bar.
bool MovesTheList(const std::string& key) {
  if (key.size() == 1) return key[0] >= 33 && key[0] <= 122;
  return std::ranges::find(kMovingKeys, ScanCode(key)) != std::end(kMovingKeys);
}

// Mouse buttons that stand for a key wherever they are pressed; their other
// actions do nothing. The left button acts on what it is pressed on.
struct ButtonKey {
  MouseButton button;
  std::string key;
};
const std::vector<ButtonKey>& ButtonKeys() {
  static const std::vector<ButtonKey> kKeys = {
      {MouseButton::kRight, kEscKey},
      {MouseButton::kWheelUp, ExtKey(scan::kUp)},
      {MouseButton::kWheelDown, ExtKey(scan::kDown)},
  };
  return kKeys;
}

}  // namespace

ListBoxAnswer ListBox::Turn(Console& con, std::vector<std::string>& items, int& selection,
                            int width, int depth_limit, int& mode, const ColourSet& colours) {
  // The first turn has no view yet, so it opens one whatever the mode. A new view also forgets a
  // held button: its drags do nothing until the next press.
  if (mode == kListOpen || mode == kListClosed || !view_) {
    view_ = std::make_unique<PickListView>(con, items, selection, width, depth_limit, colours);
    view_->Open();
    hold_ = Hold::kNone;
    repeating_ = false;
  } else {
    // The caller may have changed the selection between turns, so the view is brought in line
    // before any redraw.
    if (selection != view_->Selection())
      view_->Select(selection < 1 || selection > view_->Count() ? 1 : selection);
    if (mode == kListRedraw) view_->Redraw();
  }
  mode = kListGoOn;

  std::optional<Event> event;
  if (!typed_.empty()) {
    event = Event::Key(std::move(typed_.front()));
    typed_.pop_front();
  } else {
    // With a repetition due at 5000 and the clock at 4960 the wait is 40 ms. An overdue one gives
    // 0, kept apart from the -1 passed when nothing repeats.
    const int timeout =
        repeating_ ? static_cast<int>(std::max<int64_t>(0, next_repeat_ms_ - con.ClockMs())) : -1;
    event = con.PollEvent(timeout);
  }
  ListBoxAnswer answer;
  if (!event) {
    answer = Repeat(con);
  } else if (event->IsKey()) {
    answer = Key(event->key);
  } else if (event->IsMouse()) {
    answer = Mouse(con, event->mouse);
  }  // a resize: the console repaints, nothing else to do
  selection = view_->Selection();
  // Tests the answer, not the event, so a double click or the right button closes the list too.
  if (answer.key == kEnterKey || answer.key == kEscKey) mode = kListClosed;
  return answer;
}

void ListBox::TypedAhead(std::deque<std::string>& keys) {
  while (!keys.empty()) {
    typed_.push_back(std::move(keys.front()));
    keys.pop_front();
  }
}

ListBoxAnswer ListBox::Key(const std::string& key) {
  if (MovesTheList(key)) view_->Key(key);
  return {key, std::nullopt};
}

ListBoxAnswer ListBox::Mouse(Console& con, const MouseEvent& m) {
  // Handled before the switch, so releasing the right button leaves a left-button hold and its
  // repetition alone.
  for (const ButtonKey& b : ButtonKeys()) {
    if (b.button != m.button) continue;
    return m.action == MouseAction::kPress ? Key(b.key) : ListBoxAnswer{};
  }
  switch (m.action) {
    case MouseAction::kPress:
      return m.button == MouseButton::kLeft ? Press(con, m) : ListBoxAnswer{};
    case MouseAction::kDrag:
      return Drag(con, m);
    case MouseAction::kRelease:
      return Release(con, m);
    case MouseAction::kMove:
      return {};
  }
  return {};
}

bool ListBox::InsideBox(const MouseEvent& m) const {
  return m.row >= view_->TopRow() && m.row <= view_->BottomRow() && m.col >= view_->LeftColumn() &&
         m.col <= view_->RightColumn();
}

// Rows below the last entry do not count: with 12 entries and an offset of 10, only the first two
// rows hold one. The strict column tests leave out the frame.
bool ListBox::OnEntry(const MouseEvent& m) const {
  return m.row >= view_->FirstRow() && m.row <= view_->LastRow() &&
         m.row - view_->FirstRow() < view_->Count() - view_->Offset() &&
         m.col > view_->LeftColumn() && m.col < view_->RightColumn();
}

ListBoxAnswer ListBox::Press(Console& con, const MouseEvent& m) {
  repeating_ = false;
  hold_ = Hold::kNone;
  // A press outside is the caller's (the help box, the location).
  if (!InsideBox(m)) return {{}, m};
  if (view_->Scrolls() && m.col == view_->RightColumn() && m.row >= view_->FirstRow() &&
      m.row <= view_->LastRow()) {
    const int first_visible = view_->Offset() + 1;
    const int last_visible = view_->Offset() + view_->Visible();
    arrow_row_ = m.row;
    if (m.row == view_->FirstRow()) {
      // From lower down the first Up brings the bar to the top row; then the view scrolls.
      hold_ = Hold::kArrow;
      // With offset 10 the top entry is 11: a bar on 15 jumps to 12, and the Up below takes it to
      // 11. A bar already on 11 or 12 stays for that Up.
      if (view_->Selection() > first_visible + 1) view_->Select(first_visible + 1);
      return StartRepeat(con, ExtKey(scan::kUp));
    }
    if (m.row == view_->LastRow()) {
      hold_ = Hold::kArrow;
      if (view_->Selection() < last_visible - 1) view_->Select(last_visible - 1);
      return StartRepeat(con, ExtKey(scan::kDown));
    }
    // A press on the track only notes the side; Release turns the page.
    hold_ = m.row == view_->ThumbRow()  ? Hold::kThumb
            : m.row < view_->ThumbRow() ? Hold::kTrackUp
                                        : Hold::kTrackDown;
    return {};
  }
  // Treated as a drag to the same spot, so the entry is selected at once, and a press on the top
  // or bottom frame of a scrolling list starts scrolling.
  hold_ = Hold::kEntries;
  return Drag(con, m);
}

ListBoxAnswer ListBox::Drag(Console& con, const MouseEvent& m) {
  switch (hold_) {
    case Hold::kEntries:
      if (OnEntry(m)) {
        repeating_ = false;
        // Offset 10, first row 5 and pointer row 7 select entry 13.
        view_->Select(view_->Offset() + m.row - view_->FirstRow() + 1);
      } else if (view_->Scrolls() && m.row < view_->FirstRow()) {
        // Further drag events on the same side must not restart the repetition: each would move
        // the bar again and put off the next repeat.
        if (!repeating_ || repeat_key_ != ExtKey(scan::kUp))
          return StartRepeat(con, ExtKey(scan::kUp));
      } else if (view_->Scrolls() && m.row > view_->LastRow()) {
        if (!repeating_ || repeat_key_ != ExtKey(scan::kDown))
          return StartRepeat(con, ExtKey(scan::kDown));
      } else {
        repeating_ = false;
      }
      return {};
    case Hold::kThumb:
      DragThumb(m.row);
      return {};
    case Hold::kArrow:
      // The arrow repeats only while the pointer is on it.
      repeating_ = m.row == arrow_row_ && m.col == view_->RightColumn();
      return {};
    default:
      return {};
  }
}

ListBoxAnswer ListBox::Release(Console& con, const MouseEvent& m) {
  const Hold was = hold_;
  hold_ = Hold::kNone;
  repeating_ = false;
  // The page turns wherever the button is let go, since the position is not checked for track
  // holds.
  if (was == Hold::kTrackUp) return Key(ExtKey(scan::kPgUp));
  if (was == Hold::kTrackDown) return Key(ExtKey(scan::kPgDn));
  if (was != Hold::kEntries || !OnEntry(m)) return {};
  // Two releases over entries in quick succession: the first one's entry
  // is chosen, as with Enter.
  const int64_t now = con.ClockTicks();
  if (now - last_release_ticks_ < kDoubleClickTicks) {
    // Puts this release a full 10 ticks back, so a quick third one starts a new pair instead of
    // choosing again.
    last_release_ticks_ = now - kDoubleClickTicks;
    if (!view_->IsSeparator(last_release_selection_)) {
      view_->Select(last_release_selection_);
      return {kEnterKey, std::nullopt};
    }
  }
  last_release_ticks_ = now;
  last_release_selection_ = view_->Selection();
  return {};
}

// Moves once right away; the longer first delay lets a short click move a single step.
ListBoxAnswer ListBox::StartRepeat(Console& con, const std::string& key) {
  repeating_ = true;
  repeat_key_ = key;
  next_repeat_ms_ = con.ClockMs() + TicksToMs(kFirstRepeatTicks);
  return Key(key);
}

ListBoxAnswer ListBox::Repeat(Console& con) {
  if (!repeating_) return {};
  // Counted from now, not from the missed time, so a slow turn is not followed by a burst of
  // repeats.
  next_repeat_ms_ = con.ClockMs() + TicksToMs(kNextRepeatTicks);
  return Key(repeat_key_);
}

void ListBox::DragThumb(int row) {
  const int v = view_->Visible(), n = view_->Count();
  // Keeps v - 3 from being zero or negative below, and the clamp's bounds in order.
  if (v <= 3 || n < 2) return;
  const int t = std::clamp(row, view_->FirstRow() + 1, view_->LastRow() - 1);
  // Maps the rows between the arrows onto entries 1 to n. With 20 visible rows from row 5 and 100
  // entries, row 6 gives 1, row 14 gives 8 * 99 / 17 + 1 = 47, and row 23 gives 100.
  const int chosen = (t - view_->FirstRow() - 1) * (n - 1) / (v - 3) + 1;
  view_->ShowFrom(chosen, chosen);
}

}  // namespace tnvx
