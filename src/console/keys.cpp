/*
 * Converts between key names, key texts, test scripts and events. A script is read from left to
 * right: plain characters become key steps at once, while a braced item goes to the command reader
 * if it contains a space and otherwise to the key table, then to the code point form. Bad input
 * throws std::invalid_argument, so a caller gets either the full list of steps or none. The
 * reverse direction writes one event in the same notation and shares the table of mouse action
 * words with the parser.
 */
#include "console/keys.h"

#include <charconv>
#include <stdexcept>
#include <utility>

#include "console/key_table.h"
#include "files/cp437.h"

namespace tnvx {
namespace {

std::invalid_argument BadScript(std::string_view what, std::string_view item) {
  return std::invalid_argument(std::string(what) + ": {" + std::string(item) + "}");
}

// Narrows the caller's view only on a match, so failed attempts can be chained on the same name.
bool TakePrefix(std::string_view& name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return false;
  name.remove_prefix(prefix.size());
  return true;
}

struct MouseWord {
  std::string_view word;
  MouseAction action;
};
// Read in both directions: word to action when parsing, action to word when describing.
constexpr MouseWord kMouseActions[] = {
    {"Press", MouseAction::kPress},
    {"Release", MouseAction::kRelease},
    {"Drag", MouseAction::kDrag},
    {"Move", MouseAction::kMove},
};

// A mouse item ("CtrlRightClick" with its row and column) as events.
bool MouseSteps(std::string_view name, int row, int col, std::vector<ScriptStep>& steps) {
  MouseEvent m;
  m.row = row;
  m.col = col;
  // Repeats until a pass removes nothing, which allows the modifiers in any order. "AltCtrlClick"
  // loses Alt in the first pass and Ctrl in the second; the third finds none and leaves "Click".
  for (bool more = true; more;) {
    more = false;
    if (TakePrefix(name, "Shift")) more = m.shift = true;
    if (TakePrefix(name, "Ctrl")) more = m.ctrl = true;
    if (TakePrefix(name, "Alt")) more = m.alt = true;
  }
  // Tested before the button words are removed, so "RightWheelUp" is refused.
  if (name == "WheelUp" || name == "WheelDown") {
    m.button = name == "WheelUp" ? MouseButton::kWheelUp : MouseButton::kWheelDown;
    steps.push_back({Event::Mouse(m)});
    return true;
  }
  m.button = MouseButton::kLeft;
  if (TakePrefix(name, "Right"))
    m.button = MouseButton::kRight;
  else if (TakePrefix(name, "Middle"))
    m.button = MouseButton::kMiddle;
  // Click yields two events and DoubleClick four, press and release in turn, all at the same
  // position.
  const int clicks = name == "Click" ? 1 : name == "DoubleClick" ? 2 : 0;
  for (int i = 0; i < clicks; ++i) {
    m.action = MouseAction::kPress;
    steps.push_back({Event::Mouse(m)});
    m.action = MouseAction::kRelease;
    steps.push_back({Event::Mouse(m)});
  }
  if (clicks > 0) return true;
  for (const MouseWord& w : kMouseActions)
    if (name == w.word) {
      m.action = w.action;
      // A move carries no button, so even "RightMove" becomes a plain move.
      if (w.action == MouseAction::kMove) m.button = MouseButton::kNone;
      steps.push_back({Event::Mouse(m)});
      return true;
    }
  // Nothing has been added to the steps on this path, and the caller turns the result into an
  // exception.
  return false;
}

// An item with numbers after its name: a mouse event, a resize or a pause.
void CommandSteps(std::string_view item, std::vector<ScriptStep>& steps) {
  std::vector<int> numbers;
  std::string_view name;
  size_t pos = 0;
  while (pos < item.size()) {
    // For the last word find gives npos, and the minimum cuts that back to the end of the item.
    const size_t end = std::min(item.find(' ', pos), item.size());
    const std::string_view word = item.substr(pos, end - pos);
    pos = end + 1;
    if (word.empty()) continue;
    if (name.empty()) {
      name = word;
      continue;
    }
    int n = 0;
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
    // Checking the end pointer refuses "12x", where from_chars stops after 12; the error code
    // catches values too large for int.
    if (ec != std::errc() || ptr != word.data() + word.size() || n < 0)
      throw BadScript("not a number", item);
    numbers.push_back(n);
  }
  if (name == "Pause") {
    // Zero is refused because pause_ms 0 marks a step that holds an event.
    if (numbers.size() != 1 || numbers[0] == 0) throw BadScript("expected {Pause MS}", item);
    steps.push_back({Event{}, numbers[0]});
    return;
  }
  if (name == "Resize") {
    if (numbers.empty() || numbers.size() > 2) throw BadScript("expected {Resize R C}", item);
    steps.push_back({Event::Resize(numbers[0], numbers.size() > 1 ? numbers[1] : 80)});
    return;
  }
  // The count is tested first, so both numbers exist when they are read.
  if (numbers.size() != 2 || !MouseSteps(name, numbers[0], numbers[1], steps))
    throw BadScript("unknown script item", item);
}

// {U+XXXX}: the key a terminal gives for the code point.
bool CodePointKey(std::string_view item, std::string& key) {
  if (!TakePrefix(item, "U+")) return false;
  uint32_t cp = 0;
  const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), cp, 16);
  if (item.empty() || ec != std::errc() || ptr != item.data() + item.size() || cp == 0 ||
      cp > 0x10FFFF)
    return false;
  // A negative result means the PC set has no such character. U+41 gives the one byte "A", while
  // U+20AC, the euro sign, gives three UTF-8 bytes.
  const int pc = cp < 128 ? static_cast<int>(cp) : UnicodeToPc(cp);
  key.clear();
  if (pc >= 0)
    key.push_back(static_cast<char>(pc));
  else
    AppendUtf8(key, cp);
  return true;
}

// The code point of a non-PC character's UTF-8 bytes.
uint32_t CodePointOf(std::string_view utf8) {
  const auto lead = static_cast<unsigned char>(utf8[0]);
  // The text length tells how many bits of the lead byte carry data. For E2 82 AC the lead gives
  // 2, the next byte makes 0x82, and the last makes 0x20AC. The bytes must already be well formed,
  // as nothing is checked here.
  uint32_t cp = utf8.size() == 2 ? lead & 0x1F : utf8.size() == 3 ? lead & 0x0F : lead & 0x07;
  for (size_t i = 1; i < utf8.size(); ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return cp;
}

std::string_view ButtonWord(MouseButton b) {
  switch (b) {
    case MouseButton::kRight:
      return "Right";
    case MouseButton::kMiddle:
      return "Middle";
    // The left button and no button both have no word, matching the parser, which takes left when
    // no button is named.
    default:
      return "";
  }
}

}  // namespace

// An empty result is unambiguous, as the text of a table key has at least one byte.
std::string KeyByName(std::string_view name) {
  const KeyInfo* k = FindKeyNamed(name);
  return k != nullptr ? k->Text() : std::string();
}

std::string NameOfKey(std::string_view key) {
  const KeyInfo* k = FindKeyText(key);
  return k != nullptr ? std::string(k->name) : std::string();
}

std::vector<ScriptStep> ParseScript(std::string_view script) {
  std::vector<ScriptStep> steps;
  for (size_t i = 0; i < script.size(); ++i) {
    if (script[i] != '{') {
      steps.push_back({Event::Key(std::string(1, script[i]))});
      continue;
    }
    if (i + 1 < script.size() && script[i + 1] == '{') {
      steps.push_back({Event::Key("{")});
      ++i;
      continue;
    }
    const size_t close = script.find('}', i);
    if (close == std::string_view::npos) throw std::invalid_argument("unclosed key name in script");
    const std::string_view item = script.substr(i + 1, close - i - 1);
    // The loop's own increment then steps past the closing brace.
    i = close;
    if (item.find(' ') != std::string_view::npos) {
      CommandSteps(item, steps);
      continue;
    }
    std::string key = KeyByName(item);
    // Table names win, and only an unknown name is tried as a code point. "{Click}" without
    // numbers fails here too, since it has no space.
    if (key.empty() && !CodePointKey(item, key))
      throw std::invalid_argument("unknown key name: " + std::string(item));
    steps.push_back({Event::Key(std::move(key))});
  }
  return steps;
}

std::vector<std::string> ParseKeyScript(std::string_view script) {
  std::vector<std::string> keys;
  for (ScriptStep& step : ParseScript(script)) {
    // A pause is tested separately because its step also holds an event, merely a default one.
    if (step.IsPause() || !step.event.IsKey())
      throw std::invalid_argument("only keys expected in: " + std::string(script));
    keys.push_back(std::move(step.event.key));
  }
  return keys;
}

std::string DescribeEvent(const Event& event) {
  switch (event.type) {
    case EventType::kKey: {
      const std::string name = NameOfKey(event.key);
      // Names come first, so Enter, Esc, Tab and BS are not shown as bare control characters.
      if (!name.empty()) return "{" + name + "}";
      if (event.key == "{") return "{{";
      // This form and "{char N}" below are for reading only; ParseScript refuses both.
      if (IsExtKey(event.key)) return "{scan " + std::to_string(ScanCode(event.key)) + "}";
      if (IsNonPcChar(event.key)) {
        char hex[16];
        const auto end = std::to_chars(hex, hex + sizeof hex, CodePointOf(event.key), 16).ptr;
        std::string text = "{U+" + std::string(hex, end) + "}";
        // to_chars writes lower-case hex digits, and only a to f are shifted, so "{U+20ac}"
        // becomes "{U+20AC}".
        for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
        return text;
      }
      // The cast keeps PC characters from 128 up out of this branch, where a signed char would be
      // negative and count as below 32.
      if (event.key.size() == 1 && static_cast<unsigned char>(event.key[0]) < 32)
        return "{char " + std::to_string(static_cast<unsigned char>(event.key[0])) + "}";
      return event.key;
    }
    case EventType::kResize:
      return "{Resize " + std::to_string(event.rows) + " " + std::to_string(event.cols) + "}";
    case EventType::kMouse:
      break;
  }
  const MouseEvent& m = event.mouse;
  std::string name;
  // The order is fixed, so a script's "AltCtrlPress" is described as "CtrlAltPress". A click is
  // described as its separate press and release.
  if (m.shift) name += "Shift";
  if (m.ctrl) name += "Ctrl";
  if (m.alt) name += "Alt";
  if (m.button == MouseButton::kWheelUp || m.button == MouseButton::kWheelDown) {
    name += m.button == MouseButton::kWheelUp ? "WheelUp" : "WheelDown";
  } else {
    name += ButtonWord(m.button);
    for (const MouseWord& w : kMouseActions)
      if (w.action == m.action) name += w.word;
  }
  return "{" + name + " " + std::to_string(m.row) + " " + std::to_string(m.col) + "}";
}

}  // namespace tnvx
