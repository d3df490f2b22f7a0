#include "console/key_decoder.h"

#include <array>

#include "console/key_table.h"
#include "console/keys.h"
#include "files/cp437.h"

namespace tnvx {
namespace {

constexpr char kEsc = '\x1b';

// The scan code of a key with a modifier, from the key table. Shift with a
// key that has no shifted code (the cursor keys) gives the plain key, as on
// the PC; -1 when the combination has no code at all.
int Code(std::string_view base, KeyMod mod) {
  const KeyInfo* k = FindKey(base, mod);
  if (k == nullptr && mod == KeyMod::kShift) k = FindKey(base, KeyMod::kNone);
  return k != nullptr && k->extended ? k->code : -1;
}

// xterm modifier parameters: 2 Shift, 3 Alt, 5 Ctrl. Other combinations have
// no PC code and are swallowed as unknown sequences.
struct Modifier {
  char param;
  KeyMod mod;
};
constexpr std::array<Modifier, 3> kModifiers = {{
    {'2', KeyMod::kShift},
    {'3', KeyMod::kAlt},
    {'5', KeyMod::kCtrl},
}};

constexpr std::array<std::string_view, 12> kFunctionKeys = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                                            "F7", "F8", "F9", "F10", "F11", "F12"};

// Alt plus a letter or digit arrives as Esc followed by the character.
int AltScanCode(unsigned char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  if (c < 0x21 || c > 0x7e) return -1;
  return Code(std::string_view(reinterpret_cast<const char*>(&c), 1), KeyMod::kAlt);
}

bool InRange(unsigned char c, unsigned char lo, unsigned char hi) {
  return c >= lo && c <= hi;
}

// Length of the CSI or SS3 sequence at the start of bytes (bytes[1] is '['
// or 'O'); 0 while incomplete. A sequence broken by a byte that cannot belong
// to it ends just before that byte. However long it is, it ends only where
// its bytes end, so the way reads cut it does not change what it gives.
size_t SequenceLength(std::string_view bytes) {
  size_t i = 2;
  if (bytes[1] == '[' && bytes.size() > 2 && bytes[2] == '[') return bytes.size() >= 4 ? 4 : 0;
  while (i < bytes.size() && InRange(bytes[i], 0x30, 0x3F)) ++i;
  if (bytes[1] == '[')
    while (i < bytes.size() && InRange(bytes[i], 0x20, 0x2F)) ++i;
  if (i == bytes.size()) return 0;
  return InRange(bytes[i], 0x40, 0x7E) ? i + 1 : i;
}

}  // namespace

KeyDecoder::KeyDecoder() {
  auto add = [this](const std::string& bytes, int scan_code) {
    if (scan_code >= 0) AddSequence(bytes, ExtKey(scan_code));
  };
  const std::string csi = "\x1b[";
  const std::string ss3 = "\x1bO";

  // Function keys. F1-F4 have the most spellings.
  const std::array<char, 4> pqrs = {'P', 'Q', 'R', 'S'};
  for (int i = 0; i < 4; ++i) {
    const std::string_view f = kFunctionKeys[i];
    add(ss3 + pqrs[i], Code(f, KeyMod::kNone));                           // xterm, tmux
    add(csi + std::to_string(11 + i) + "~", Code(f, KeyMod::kNone));      // vt220, rxvt, PuTTY
    add(csi + "[" + static_cast<char>('A' + i), Code(f, KeyMod::kNone));  // Linux console
    add(csi + std::to_string(11 + i) + "^", Code(f, KeyMod::kCtrl));      // rxvt
    for (const Modifier& m : kModifiers) {
      add(csi + "1;" + m.param + pqrs[i], Code(f, m.mod));  // xterm
      add(ss3 + m.param + pqrs[i], Code(f, m.mod));         // older xterm
      add(csi + std::to_string(11 + i) + ";" + m.param + "~", Code(f, m.mod));
    }
  }
  add(csi + "[E", Code("F5", KeyMod::kNone));  // Linux console F5
  // F5-F12 by their vt220 numbers.
  constexpr std::array<int, 8> kVtNumbers = {15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 4; i < 12; ++i) {
    const std::string_view f = kFunctionKeys[i];
    const std::string n = std::to_string(kVtNumbers[i - 4]);
    add(csi + n + "~", Code(f, KeyMod::kNone));
    add(csi + n + "^", Code(f, KeyMod::kCtrl));  // rxvt
    for (const Modifier& m : kModifiers) add(csi + n + ";" + m.param + "~", Code(f, m.mod));
  }
  // The Linux console and rxvt send Shift-F3..F10 as F13..F20 (Shift-F1 and
  // F2 coincide with F11 and F12 there).
  constexpr std::array<int, 8> kShiftedNumbers = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 2; i < 10; ++i)
    add(csi + std::to_string(kShiftedNumbers[i - 2]) + "~", Code(kFunctionKeys[i], KeyMod::kShift));

  // Cursor keys: CSI and SS3 letter forms, with xterm modifiers.
  struct LetterKey {
    char letter;
    std::string_view key;
  };
  constexpr std::array<LetterKey, 6> kLetterKeys = {
      {{'A', "Up"}, {'B', "Down"}, {'C', "Right"}, {'D', "Left"}, {'H', "Home"}, {'F', "End"}}};
  for (const LetterKey& k : kLetterKeys) {
    add(csi + k.letter, Code(k.key, KeyMod::kNone));
    add(ss3 + k.letter, Code(k.key, KeyMod::kNone));
    for (const Modifier& m : kModifiers) add(csi + "1;" + m.param + k.letter, Code(k.key, m.mod));
  }
  // rxvt: Shift-arrows CSI a..d, Ctrl-arrows SS3 a..d.
  for (int i = 0; i < 4; ++i) {
    const LetterKey& k = kLetterKeys[i];
    const char lower = static_cast<char>(k.letter - 'A' + 'a');
    add(csi + lower, Code(k.key, KeyMod::kShift));
    add(ss3 + lower, Code(k.key, KeyMod::kCtrl));
  }

  // Editing keys by vt220 number (1 and 7 are Home, 4 and 8 End).
  struct TildeKey {
    int number;
    std::string_view key;
  };
  constexpr std::array<TildeKey, 8> kTildeKeys = {{{1, "Home"},
                                                   {2, "Ins"},
                                                   {3, "Del"},
                                                   {4, "End"},
                                                   {5, "PgUp"},
                                                   {6, "PgDn"},
                                                   {7, "Home"},
                                                   {8, "End"}}};
  for (const TildeKey& k : kTildeKeys) {
    const std::string n = std::to_string(k.number);
    add(csi + n + "~", Code(k.key, KeyMod::kNone));
    add(csi + n + "^", Code(k.key, KeyMod::kCtrl));   // rxvt
    add(csi + n + "$", Code(k.key, KeyMod::kShift));  // rxvt
    for (const Modifier& m : kModifiers) add(csi + n + ";" + m.param + "~", Code(k.key, m.mod));
  }

  // rxvt and meta-sends-escape terminals send Alt plus a key as Esc and the
  // key's own sequence.
  std::vector<std::pair<std::string, int>> alt_forms;
  for (const auto& [bytes, key] : table_) {
    const KeyInfo* plain = FindKeyText(key);
    if (plain != nullptr && plain->mod == KeyMod::kNone)
      alt_forms.emplace_back(std::string(1, kEsc) + bytes, Code(plain->base, KeyMod::kAlt));
  }
  for (const auto& [bytes, code] : alt_forms) add(bytes, code);

  add(csi + "Z", scan::kShiftTab);
  add("\x1b\t", scan::kShiftTab);     // Linux console
  AddSequence(ss3 + "M", kEnterKey);  // keypad Enter in application mode
}

void KeyDecoder::AddSequence(std::string bytes, std::string key) {
  if (bytes.size() < 2 || bytes[0] != kEsc) return;
  longest_ = std::max(longest_, bytes.size());
  table_[std::move(bytes)] = std::move(key);
}

std::vector<Event> KeyDecoder::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  std::vector<Event> events;
  Decode(false, events);
  return events;
}

std::vector<Event> KeyDecoder::Flush() {
  std::vector<Event> events;
  Decode(true, events);
  return events;
}

void KeyDecoder::Decode(bool final, std::vector<Event>& events) {
  size_t pos = 0;
  while (pos < buffer_.size()) {
    Event event;
    size_t used = 0;
    const Step step = Next(std::string_view(buffer_).substr(pos), final, event, used);
    if (step == Step::kNeedMore) break;
    if (step == Step::kEvent) events.push_back(std::move(event));
    pos += used;
  }
  buffer_.erase(0, pos);
}

KeyDecoder::Step KeyDecoder::Next(std::string_view in, bool final, Event& event, size_t& used) {
  const unsigned char b = static_cast<unsigned char>(in[0]);
  if (b == kEsc) return NextEscape(in, final, event, used);
  if (b >= 0x80) return NextUtf8(in, final, event, used);
  used = 1;
  event = Event::Key(b == 127 || b == 8 ? kBackspaceKey : std::string(1, static_cast<char>(b)));
  return Step::kEvent;
}

KeyDecoder::Step KeyDecoder::NextEscape(std::string_view in, bool final, Event& event,
                                        size_t& used) {
  if (in.starts_with("\x1b[<") || in.starts_with("\x1b[M")) {
    const Step step = NextMouse(in, final, event, used);
    if (step != Step::kSkip || used > 0) return step;
  }
  if (!final && IsProperPrefix(in)) return Step::kNeedMore;
  if (const size_t n = LongestEntry(in); n > 0) {
    event = Event::Key(table_.find(in.substr(0, n))->second);
    used = n;
    return Step::kEvent;
  }
  if (in.size() == 1) {
    if (!final) return Step::kNeedMore;
    event = Event::Key(kEscKey);
    used = 1;
    return Step::kEvent;
  }
  const unsigned char c = static_cast<unsigned char>(in[1]);
  if (c == '[' || c == 'O') {
    if (const size_t n = SequenceLength(in); n > 0) {
      used = n;
      return Step::kSkip;
    }
    if (!final) return Step::kNeedMore;
    if (in.size() > 2) {
      used = in.size();  // a sequence cut short
      return Step::kSkip;
    }
    // Esc and '[' or 'O' with nothing after: typed keys, not a sequence.
  }
  if (const int alt = AltScanCode(c); alt >= 0) {
    event = Event::Key(ExtKey(alt));
    used = 2;
    return Step::kEvent;
  }
  event = Event::Key(kEscKey);
  used = 1;
  return Step::kEvent;
}

// SGR reports "Esc [ < b ; col ; row M" (press, motion) or "... m"
// (release); X10 reports "Esc [ M" and three bytes, each value plus 32. In
// both, b holds the button in its low two bits (3: none), 4 Shift, 8 Alt,
// 16 Ctrl, 32 motion and 64 the wheel. A report that cannot be read is
// skipped whole (kSkip with `used` set); kSkip with `used` 0 leaves the bytes
// to the ordinary escape rules.
KeyDecoder::Step KeyDecoder::NextMouse(std::string_view in, bool final, Event& event,
                                       size_t& used) {
  used = 0;
  int b = 0;
  int col = 0;
  int row = 0;
  bool release = false;
  const bool sgr = in[2] == '<';
  if (sgr) {
    const size_t n = SequenceLength(in);
    if (n == 0) {
      if (!final) return Step::kNeedMore;
      used = in.size();
      return Step::kSkip;
    }
    used = n;
    const char last = in[n - 1];
    if (last != 'M' && last != 'm') return Step::kSkip;
    release = last == 'm';
    int values[3] = {0, 0, 0};
    int count = 0;
    bool digit_seen = false;
    for (size_t i = 3; i + 1 < n; ++i) {
      const char ch = in[i];
      if (ch >= '0' && ch <= '9') {
        if (count < 3) values[count] = std::min(values[count] * 10 + (ch - '0'), 1 << 20);
        digit_seen = true;
      } else if (ch == ';') {
        ++count;
        digit_seen = false;
      } else {
        return Step::kSkip;
      }
    }
    if (count != 2 || !digit_seen) return Step::kSkip;
    b = values[0];
    col = values[1];
    row = values[2];
  } else {
    if (in.size() < 6) {
      if (!final) return Step::kNeedMore;
      used = in.size();
      return Step::kSkip;
    }
    used = 6;
    b = static_cast<unsigned char>(in[3]) - 32;
    col = static_cast<unsigned char>(in[4]) - 32;
    row = static_cast<unsigned char>(in[5]) - 32;
    if (b < 0 || col < 1 || row < 1) return Step::kSkip;
  }
  if (col < 1 || row < 1 || (b & 128) != 0) return Step::kSkip;

  MouseEvent m;
  m.row = row;
  m.col = col;
  m.shift = (b & 4) != 0;
  m.alt = (b & 8) != 0;
  m.ctrl = (b & 16) != 0;
  const int low = b & 3;
  if ((b & 64) != 0) {
    if (release || low > 1) return Step::kSkip;  // wheel releases, sideways wheel
    m.button = low == 0 ? MouseButton::kWheelUp : MouseButton::kWheelDown;
    m.action = MouseAction::kPress;
  } else {
    constexpr MouseButton kButtons[] = {MouseButton::kLeft, MouseButton::kMiddle,
                                        MouseButton::kRight, MouseButton::kNone};
    m.button = kButtons[low];
    if ((b & 32) != 0) {
      m.action = m.button == MouseButton::kNone ? MouseAction::kMove : MouseAction::kDrag;
    } else if (!sgr && low == 3) {
      m.action = MouseAction::kRelease;
      m.button = x10_pressed_;
      x10_pressed_ = MouseButton::kNone;
    } else {
      if (m.button == MouseButton::kNone) return Step::kSkip;
      m.action = release ? MouseAction::kRelease : MouseAction::kPress;
      if (!sgr) x10_pressed_ = m.button;
    }
  }
  event = Event::Mouse(m);
  return Step::kEvent;
}

KeyDecoder::Step KeyDecoder::NextUtf8(std::string_view in, bool final, Event& event,
                                      size_t& used) const {
  const unsigned char lead = static_cast<unsigned char>(in[0]);
  size_t length = 0;
  char32_t cp = 0;
  if (InRange(lead, 0xC2, 0xDF)) {
    length = 2;
    cp = lead & 0x1F;
  } else if (InRange(lead, 0xE0, 0xEF)) {
    length = 3;
    cp = lead & 0x0F;
  } else if (InRange(lead, 0xF0, 0xF4)) {
    length = 4;
    cp = lead & 0x07;
  } else {
    used = 1;  // not a lead byte
    return Step::kSkip;
  }
  for (size_t k = 1; k < length; ++k) {
    if (k >= in.size()) {
      if (!final) return Step::kNeedMore;
      used = in.size();
      return Step::kSkip;
    }
    const unsigned char cont = static_cast<unsigned char>(in[k]);
    if ((cont & 0xC0) != 0x80) {
      used = k;
      return Step::kSkip;
    }
    cp = (cp << 6) | (cont & 0x3F);
  }
  used = length;
  const int pc = UnicodeToPc(cp);
  // A character the PC set lacks stays its UTF-8 bytes: the fields ring for it.
  event = Event::Key(pc < 0 ? std::string(in.substr(0, length))
                            : std::string(1, static_cast<char>(pc)));
  return Step::kEvent;
}

bool KeyDecoder::IsProperPrefix(std::string_view bytes) const {
  const auto it = table_.upper_bound(bytes);
  return it != table_.end() && it->first.size() > bytes.size() && it->first.starts_with(bytes);
}

size_t KeyDecoder::LongestEntry(std::string_view bytes) const {
  for (size_t n = std::min(bytes.size(), longest_); n >= 2; --n)
    if (table_.find(bytes.substr(0, n)) != table_.end()) return n;
  return 0;
}

}  // namespace tnvx
