// The PC character set on a terminal whose character set is not UTF-8
// (LANG=C, Latin-1 ...): no byte above 127 may reach it.
#pragma once

#include <cstdint>

namespace tnvx {

struct NarrowGlyph {
  // The nearest ASCII character ("+", "-" and "|" for the pieces of frames),
  // or "?" where there is none.
  char ascii;
  // The pieces of frames and scroll bars as the VT100 line-drawing set names
  // them (terminfo acsc: "q" a horizontal line, "l" the top-left corner, "a"
  // a shade ...); 0 for every other character.
  char line;
};

NarrowGlyph NarrowGlyphOf(uint8_t code);

}  // namespace tnvx
