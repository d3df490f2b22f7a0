// The IBM PC character set as Unicode.
//
// The screens and typed text work in PC character bytes; names on disk are
// UTF-8. PcToUtf8 and Utf8ToPc turn one into the other at that border.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tnvx {

// How each of the 256 codes is drawn (0 and 255 as blanks, 1..31 as the PC's
// symbols).
char32_t Cp437ToUnicode(uint8_t ch);
std::string Cp437ToUtf8(uint8_t ch);
void AppendUtf8(std::string& out, char32_t cp);

// The PC code (128..255) of a letter or symbol above ASCII, -1 when the PC
// set has none (255 is the no-break space).
int UnicodeToPc(char32_t cp);

// Typed text (PC bytes) as a UTF-8 name: ASCII stays, 128..255 become their
// letters (130 -> "é").
std::string PcToUtf8(std::string_view pc_text);

// A UTF-8 name as PC bytes for showing: ASCII stays, a letter the PC set has
// becomes its code ("é" -> 130), and each code point it lacks, and each byte
// that is not part of valid UTF-8, becomes one `stand_in`.
std::string Utf8ToPc(std::string_view name, char stand_in);

}  // namespace tnvx
