// What the terminal hands the program: a key, a mouse event or a resize.
//
// Keys stay the key texts the screens compare (see keys.h): one character,
// or NUL followed by the IBM PC scan code.
#pragma once

#include <cstdint>
#include <string>

namespace tnvx {

enum class EventType : uint8_t { kKey, kMouse, kResize };

enum class MouseButton : uint8_t { kNone, kLeft, kMiddle, kRight, kWheelUp, kWheelDown };

// kDrag: the pointer moved with a button held. kMove: it moved with none
// held (only reported when a terminal sends it unasked). A wheel step is a
// kPress of kWheelUp or kWheelDown.
enum class MouseAction : uint8_t { kPress, kRelease, kDrag, kMove };

struct MouseEvent {
  MouseButton button = MouseButton::kNone;
  MouseAction action = MouseAction::kPress;
  int row = 0;  // cells counted from 1
  int col = 0;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool operator==(const MouseEvent&) const = default;
};

struct Event {
  EventType type = EventType::kKey;
  std::string key;   // kKey: the key text
  MouseEvent mouse;  // kMouse
  int rows = 0;      // kResize: the terminal's new size
  int cols = 0;

  static Event Key(std::string key) {
    Event e;
    e.key = std::move(key);
    return e;
  }
  static Event Mouse(const MouseEvent& mouse) {
    Event e;
    e.type = EventType::kMouse;
    e.mouse = mouse;
    return e;
  }
  static Event Resize(int rows, int cols) {
    Event e;
    e.type = EventType::kResize;
    e.rows = rows;
    e.cols = cols;
    return e;
  }
  bool IsKey() const { return type == EventType::kKey; }
  bool IsMouse() const { return type == EventType::kMouse; }
  bool IsResize() const { return type == EventType::kResize; }
  bool operator==(const Event&) const = default;
};

}  // namespace tnvx
