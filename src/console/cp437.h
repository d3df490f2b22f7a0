// The IBM PC character set as Unicode.
#pragma once

#include <cstdint>
#include <string>

namespace tnvx {

char32_t Cp437ToUnicode(uint8_t ch);
std::string Cp437ToUtf8(uint8_t ch);
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace tnvx
