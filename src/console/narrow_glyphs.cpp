#include "console/narrow_glyphs.h"

#include <string_view>

namespace tnvx {
namespace {

// Codes 0-31: the PC set's symbols there (arrows, suits, ...).
constexpr std::string_view kLowAscii = " \?\?\?*\?\?o#o#\?\?\?\?*><|!\?\?-|^v><+-^v";
// Codes 128-255: letters without their accents, frames as "+", "-" and "|".
constexpr std::string_view kHighAscii =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao\?--\?\?!<>.:#|++++++|+++++"
    "++++-++++++++-+++++++++++++#####"
    "asGpSsutFOOd\?fen=+><\?\?/~o..vn2# ";
// Codes 179-218, single and double lines alike.
constexpr std::string_view kBoxLines = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
constexpr uint8_t kFirstBox = 179, kLastBox = 218;

static_assert(kLowAscii.size() == 32 && kHighAscii.size() == 128);
static_assert(kBoxLines.size() == kLastBox - kFirstBox + 1);

char LineOf(uint8_t code) {
  if (code >= kFirstBox && code <= kLastBox) return kBoxLines[code - kFirstBox];
  switch (code) {
    case 176:  // the shades of scroll-bar tracks
    case 177:
    case 178:
      return 'a';
    case 219:  // a full block, and the pick list's thumb
    case 8:
      return '0';
    case 4:  // the diamond markers of the utilities' viewer
      return '`';
    case 24:  // the scroll arrows
      return '-';
    case 25:
      return '.';
    case 26:
      return '+';
    case 27:
      return ',';
    default:
      return 0;
  }
}

}  // namespace

NarrowGlyph NarrowGlyphOf(uint8_t code) {
  char ascii = '?';
  if (code < 32)
    ascii = kLowAscii[code];
  else if (code < 127)
    ascii = static_cast<char>(code);
  else if (code >= 128)
    ascii = kHighAscii[code - 128];
  return {ascii, LineOf(code)};
}

}  // namespace tnvx
