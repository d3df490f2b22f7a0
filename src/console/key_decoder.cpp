#include "console/key_decoder.h"

#include <array>
#include <unordered_map>

#include "console/cp437.h"
#include "console/keys.h"

namespace tnvx {
namespace {

constexpr char kEsc = '\x1b';

// IBM PC scan codes of a key alone, with Shift, with Ctrl and with Alt.
// Shifted cursor keys give the plain code, as on the PC.
struct KeyCodes {
  int plain, shift, ctrl, alt;
};

constexpr std::array<KeyCodes, 12> kFunctionCodes = {{
    {59, 84, 94, 104},
    {60, 85, 95, 105},
    {61, 86, 96, 106},
    {62, 87, 97, 107},
    {63, 88, 98, 108},
    {64, 89, 99, 109},
    {65, 90, 100, 110},
    {66, 91, 101, 111},
    {67, 92, 102, 112},
    {68, 93, 103, 113},
    {133, 135, 137, 139},
    {134, 136, 138, 140},
}};

constexpr KeyCodes kHomeCodes{71, 71, 119, 151}, kUpCodes{72, 72, 141, 152},
    kPgUpCodes{73, 73, 132, 153}, kLeftCodes{75, 75, 115, 155}, kRightCodes{77, 77, 116, 157},
    kEndCodes{79, 79, 117, 159}, kDownCodes{80, 80, 145, 160}, kPgDnCodes{81, 81, 118, 161},
    kInsCodes{82, 82, 146, 162}, kDelCodes{83, 83, 147, 163};

// xterm modifier parameters: 2 Shift, 3 Alt, 5 Ctrl. Other combinations have
// no PC code and are swallowed as unknown sequences.
struct Modifier {
  char param;
  int KeyCodes::*code;
};
constexpr std::array<Modifier, 3> kModifiers = {{
    {'2', &KeyCodes::shift},
    {'3', &KeyCodes::alt},
    {'5', &KeyCodes::ctrl},
}};

// Alt plus a letter or digit arrives as Esc followed by the character.
int AltScanCode(unsigned char c) {
  static constexpr std::string_view kLetters = "qwertyuiop....asdfghjkl.....zxcvbnm";
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  if (c >= 'a' && c <= 'z') return static_cast<int>(kLetters.find(static_cast<char>(c))) + 16;
  if (c >= '1' && c <= '9') return 120 + (c - '1');
  if (c == '0') return 129;
  if (c == '-') return 130;
  if (c == '=') return 131;
  return -1;
}

const std::unordered_map<char32_t, uint8_t>& UnicodeToCp437() {
  static const std::unordered_map<char32_t, uint8_t> table = [] {
    std::unordered_map<char32_t, uint8_t> t;
    for (int ch = 128; ch < 255; ++ch) t.emplace(Cp437ToUnicode(static_cast<uint8_t>(ch)), ch);
    t.emplace(U'\u00A0', 255);
    return t;
  }();
  return table;
}

bool InRange(unsigned char c, unsigned char lo, unsigned char hi) {
  return c >= lo && c <= hi;
}

// Length of the CSI or SS3 sequence at the start of bytes (bytes[1] is '['
// or 'O'); 0 while incomplete. A sequence broken by a byte that cannot belong
// to it ends just before that byte.
size_t SequenceLength(std::string_view bytes) {
  constexpr size_t kMaxLength = 32;
  size_t i = 2;
  if (bytes[1] == '[' && bytes.size() > 2 && bytes[2] == '[') return bytes.size() >= 4 ? 4 : 0;
  while (i < bytes.size() && InRange(bytes[i], 0x30, 0x3F)) ++i;
  if (bytes[1] == '[')
    while (i < bytes.size() && InRange(bytes[i], 0x20, 0x2F)) ++i;
  if (i >= kMaxLength) return i;
  if (i == bytes.size()) return 0;
  return InRange(bytes[i], 0x40, 0x7E) ? i + 1 : i;
}

}  // namespace

KeyDecoder::KeyDecoder() {
  auto add = [this](const std::string& bytes, int scan_code) {
    AddSequence(bytes, ExtKey(scan_code));
  };
  const std::string csi = "\x1b[";
  const std::string ss3 = "\x1bO";

  // Function keys. F1-F4 have the most spellings.
  const std::array<char, 4> pqrs = {'P', 'Q', 'R', 'S'};
  for (int i = 0; i < 4; ++i) {
    const KeyCodes& k = kFunctionCodes[i];
    add(ss3 + pqrs[i], k.plain);                           // xterm, tmux
    add(csi + std::to_string(11 + i) + "~", k.plain);      // vt220, rxvt, PuTTY
    add(csi + "[" + static_cast<char>('A' + i), k.plain);  // Linux console
    add(csi + std::to_string(11 + i) + "^", k.ctrl);       // rxvt
    for (const Modifier& m : kModifiers) {
      add(csi + "1;" + m.param + pqrs[i], k.*m.code);  // xterm
      add(ss3 + m.param + pqrs[i], k.*m.code);         // older xterm
      add(csi + std::to_string(11 + i) + ";" + m.param + "~", k.*m.code);
    }
  }
  add(csi + "[E", kFunctionCodes[4].plain);  // Linux console F5
  // F5-F12 by their vt220 numbers.
  constexpr std::array<int, 8> kVtNumbers = {15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 4; i < 12; ++i) {
    const KeyCodes& k = kFunctionCodes[i];
    const std::string n = std::to_string(kVtNumbers[i - 4]);
    add(csi + n + "~", k.plain);
    add(csi + n + "^", k.ctrl);  // rxvt
    for (const Modifier& m : kModifiers) add(csi + n + ";" + m.param + "~", k.*m.code);
  }
  // The Linux console and rxvt send Shift-F3..F10 as F13..F20 (Shift-F1 and
  // F2 coincide with F11 and F12 there).
  constexpr std::array<int, 8> kShiftedNumbers = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 2; i < 10; ++i)
    add(csi + std::to_string(kShiftedNumbers[i - 2]) + "~", kFunctionCodes[i].shift);

  // Cursor keys: CSI and SS3 letter forms, with xterm modifiers.
  struct LetterKey {
    char letter;
    KeyCodes codes;
  };
  constexpr std::array<LetterKey, 6> kLetterKeys = {{{'A', kUpCodes},
                                                     {'B', kDownCodes},
                                                     {'C', kRightCodes},
                                                     {'D', kLeftCodes},
                                                     {'H', kHomeCodes},
                                                     {'F', kEndCodes}}};
  for (const LetterKey& k : kLetterKeys) {
    add(csi + k.letter, k.codes.plain);
    add(ss3 + k.letter, k.codes.plain);
    for (const Modifier& m : kModifiers) add(csi + "1;" + m.param + k.letter, k.codes.*m.code);
  }
  // rxvt: Shift-arrows CSI a..d, Ctrl-arrows SS3 a..d.
  for (int i = 0; i < 4; ++i) {
    const KeyCodes& k = kLetterKeys[i].codes;
    const char lower = static_cast<char>(kLetterKeys[i].letter - 'A' + 'a');
    add(csi + lower, k.shift);
    add(ss3 + lower, k.ctrl);
  }

  // Editing keys by vt220 number (1 and 7 are Home, 4 and 8 End).
  struct TildeKey {
    int number;
    KeyCodes codes;
  };
  constexpr std::array<TildeKey, 8> kTildeKeys = {{{1, kHomeCodes},
                                                   {2, kInsCodes},
                                                   {3, kDelCodes},
                                                   {4, kEndCodes},
                                                   {5, kPgUpCodes},
                                                   {6, kPgDnCodes},
                                                   {7, kHomeCodes},
                                                   {8, kEndCodes}}};
  for (const TildeKey& k : kTildeKeys) {
    const std::string n = std::to_string(k.number);
    add(csi + n + "~", k.codes.plain);
    add(csi + n + "^", k.codes.ctrl);   // rxvt
    add(csi + n + "$", k.codes.shift);  // rxvt
    for (const Modifier& m : kModifiers) add(csi + n + ";" + m.param + "~", k.codes.*m.code);
  }

  // rxvt and meta-sends-escape terminals send Alt plus a key as Esc and the
  // key's own sequence.
  std::vector<std::pair<std::string, int>> alt_forms;
  auto alt_of = [](int plain) -> int {
    for (const KeyCodes& k : kFunctionCodes)
      if (k.plain == plain) return k.alt;
    for (const KeyCodes& k : {kHomeCodes, kUpCodes, kPgUpCodes, kLeftCodes, kRightCodes, kEndCodes,
                              kDownCodes, kPgDnCodes, kInsCodes, kDelCodes})
      if (k.plain == plain) return k.alt;
    return -1;
  };
  for (const auto& [bytes, key] : table_) {
    const int alt = alt_of(ScanCode(key));
    if (alt >= 0) alt_forms.emplace_back(std::string(1, kEsc) + bytes, alt);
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

std::vector<std::string> KeyDecoder::Feed(std::string_view bytes) {
  buffer_.append(bytes);
  std::vector<std::string> keys;
  Decode(false, keys);
  return keys;
}

std::vector<std::string> KeyDecoder::Flush() {
  std::vector<std::string> keys;
  Decode(true, keys);
  return keys;
}

void KeyDecoder::Decode(bool final, std::vector<std::string>& keys) {
  size_t pos = 0;
  while (pos < buffer_.size()) {
    std::string key;
    size_t used = 0;
    const Step step = Next(std::string_view(buffer_).substr(pos), final, key, used);
    if (step == Step::kNeedMore) break;
    if (step == Step::kKey) keys.push_back(std::move(key));
    pos += used;
  }
  buffer_.erase(0, pos);
}

KeyDecoder::Step KeyDecoder::Next(std::string_view in, bool final, std::string& key,
                                  size_t& used) const {
  const unsigned char b = static_cast<unsigned char>(in[0]);
  if (b == kEsc) return NextEscape(in, final, key, used);
  if (b >= 0x80) return NextUtf8(in, final, key, used);
  used = 1;
  if (b == 127 || b == 8)
    key = kBackspaceKey;
  else if (b == '\r' || b == '\n')
    key = kEnterKey;
  else
    key = std::string(1, static_cast<char>(b));
  return Step::kKey;
}

KeyDecoder::Step KeyDecoder::NextEscape(std::string_view in, bool final, std::string& key,
                                        size_t& used) const {
  if (!final && IsProperPrefix(in)) return Step::kNeedMore;
  if (const size_t n = LongestEntry(in); n > 0) {
    key = table_.find(in.substr(0, n))->second;
    used = n;
    return Step::kKey;
  }
  if (in.size() == 1) {
    if (!final) return Step::kNeedMore;
    key = kEscKey;
    used = 1;
    return Step::kKey;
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
    key = ExtKey(alt);
    used = 2;
    return Step::kKey;
  }
  key = kEscKey;
  used = 1;
  return Step::kKey;
}

KeyDecoder::Step KeyDecoder::NextUtf8(std::string_view in, bool final, std::string& key,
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
  const auto& table = UnicodeToCp437();
  const auto it = table.find(cp);
  if (it == table.end()) return Step::kSkip;
  key = std::string(1, static_cast<char>(it->second));
  return Step::kKey;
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
