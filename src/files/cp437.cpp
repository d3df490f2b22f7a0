/*
 * Turns PC character bytes into Unicode and back through two tables, one for codes below 32 and
 * one for those from 128 up. Drawing and names are treated differently: Cp437ToUnicode gives
 * symbols for the low codes and a blank for 255, while PcToUtf8 and Utf8ToPc leave ASCII alone,
 * control codes included, and pair 255 with the no-break space. The way back searches a copy of
 * the upper table sorted by code point, made on first use.
 */
#include "files/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tnvx {
namespace {

// Code 0 and 255 show as blanks.
constexpr char32_t kLow[32] = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Indexed by code less 128, so the order is fixed by the PC set. The last entry is the drawn blank
// of 255, which the conversions of names pass over.
constexpr char32_t kHigh[128] = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U' '};

constexpr char32_t kNoBreakSpace = U'\u00A0';

// (code point, PC code) for 128..255, sorted by code point.
const std::array<std::pair<char32_t, uint8_t>, 128>& ByCodePoint() {
  static const auto table = [] {
    std::array<std::pair<char32_t, uint8_t>, 128> t{};
    // Stops before code 255, whose entry in kHigh is a plain space: entered here, it would make
    // UnicodeToPc answer 255 for an ordinary space. The no-break space takes that place instead.
    for (int i = 0; i < 127; ++i) t[i] = {kHigh[i], static_cast<uint8_t>(128 + i)};
    t[127] = {kNoBreakSpace, 255};
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

// One UTF-8 sequence at text[pos]: its code point and length, or length 0
// when the bytes there are not valid UTF-8 (overlong forms, surrogates and
// values past U+10FFFF included).
std::pair<char32_t, size_t> DecodeUtf8(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[pos + i]); };
  const uint8_t lead = byte(0);
  size_t length;
  char32_t cp;
  char32_t min;
  if (lead < 0x80) return {lead, 1};
  // C0 and C1 could only begin overlong forms, and leads above F4 only values past U+10FFFF, so
  // they are refused at once, like a continuation byte standing first.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  // A sequence cut off by the end of the text is refused before any byte past it is read.
  if (text.size() - pos < length) return {0, 0};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    // Each further byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 41 = 233, which is
    // "é".
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // The lead byte alone does not settle it: E0 80 80 has the right shape but gives 0, below the
  // 0x800 that three bytes are for.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, length};
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) {
  if (ch < 32) return kLow[ch];
  if (ch == 127) return U'\u2302';
  if (ch < 128) return ch;
  return kHigh[ch - 128];
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // The lead byte tells the length and the others carry six bits each: U+20A7 becomes E2 82 A7.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(uint8_t ch) {
  std::string out;
  AppendUtf8(out, Cp437ToUnicode(ch));
  return out;
}

int UnicodeToPc(char32_t cp) {
  const auto& table = ByCodePoint();
  // Paired with 0, the lowest code, the key sorts before any entry with the same code point, so
  // the search lands on that entry if there is one. ASCII is not in the table and gives -1.
  const auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, uint8_t>{cp, 0});
  return it != table.end() && it->first == cp ? it->second : -1;
}

std::string PcToUtf8(std::string_view pc_text) {
  std::string out;
  out.reserve(pc_text.size());
  for (const char c : pc_text) {
    const auto ch = static_cast<uint8_t>(c);
    if (ch < 0x80) {
      out += c;
    } else {
      // Cp437ToUnicode would give a plain space for 255, and the name would then not turn back
      // into the same byte.
      AppendUtf8(out, ch == 255 ? kNoBreakSpace : kHigh[ch - 128]);
    }
  }
  return out;
}

std::string Utf8ToPc(std::string_view name, char stand_in) {
  std::string out;
  out.reserve(name.size());
  for (size_t pos = 0; pos < name.size();) {
    const auto [cp, length] = DecodeUtf8(name, pos);
    // Only one byte is skipped, so a good character right after a broken one is kept: C3 followed
    // by 'A' gives one stand_in and then 'A'.
    if (length == 0) {
      out += stand_in;
      ++pos;
      continue;
    }
    pos += length;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else {
      const int pc = UnicodeToPc(cp);
      out += pc >= 0 ? static_cast<char>(pc) : stand_in;
    }
  }
  return out;
}

}  // namespace tnvx
