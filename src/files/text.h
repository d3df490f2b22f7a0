// String and number utilities. Positions are 1-based; 0 means "not found".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tnvx {

int InstrLast(int start, std::string_view text, std::string_view pattern);  // start -1: whole text
int InstrWild(int start, std::string_view text, std::string_view pattern);
int InstrWildNoCase(int start, std::string_view text, std::string_view pattern);
// The 0-based position of the first match at or after `from` of a pattern
// ("?" = any character) without regard to the case of ASCII letters; npos
// when none.
size_t FindWildNoCase(std::string_view text, std::string_view pattern, size_t from);
int FindAnyNoCase(int start, std::string_view text, std::string_view set);
int CountMatches(std::string_view text, std::string_view pattern);
int CountCharsIn(std::string_view a, std::string_view b);
int LeadingBlanks(std::string_view text);
std::string TrimBlanksNuls(std::string_view text);
std::string TrimRight(std::string_view text);  // trailing blanks only
void StripHighBit(std::string& text);
void ReplaceControls(std::string& text, std::string_view fill);
// Highest index k in 1..n whose element is not empty (items[0] is unused).
int LastNonEmpty(const std::vector<std::string>& items, int n);

std::string ToUpper(std::string_view text);  // ASCII letters only
std::string ToLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view text, std::string_view pattern);

// Number texts: the screen form has a leading blank (or "-") and one trailing
// blank; the value form has the leading blank or sign and no trailing blank.
std::string NumberText(int64_t n);   // " 12 "
std::string NumberValue(int64_t n);  // " 12"
// Leading digits (after optional blanks) as a value; 0 when none, like VAL.
int64_t NumericValue(std::string_view text);

std::string Spaces(int n);
std::string PadRight(std::string_view text, int width);  // cut or blank-padded to width
// The text in `cells` cells: a longer one keeps cells - 1 characters and
// ends in "~"; cells <= 0 leaves it whole.
std::string CutWithMark(std::string_view text, int cells);

}  // namespace tnvx
