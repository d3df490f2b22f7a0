// Reformatting of tagged records: every field (a tag line such as "TI- ..."
// and the lines that continue it) is joined into one line, runs of blanks are
// shortened, and the service's separator marks "|", "^" and "_" become
// punctuation. Record header lines and empty lines stay on lines of their
// own. Input lines are taken as read: no cleaning.
#pragma once

#include <string>
#include <string_view>

#include "files/streams.h"
#include "records/rewrite_engine.h"

namespace tnvx {

// Replaces every occurrence of `search` in `text`, scanning from the left and
// going on directly after each inserted replacement, so inserted text is never
// searched again. The search ignores the case of ASCII letters, and a "?" in
// `search` matches any one byte. An empty search changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view search,
                       std::string_view replacement);
// The same on `text` itself; `scratch` is reused between calls. True when
// something was replaced.
bool ReplaceAllInPlace(std::string& text, std::string_view search, std::string_view replacement,
                       std::string& scratch);

// Step 1 of each line: ReplaceAll(line, "  ", " ") four times when the line
// has two blanks in a row (a run of n blanks becomes ceil(n / 16) blanks),
// then ". " doubled to ".  " when the line still holds ".  ", and ": " to
// ":  " when it holds ":  ".
void ShortenBlanks(std::string& line, std::string& scratch);

// A tag line: characters 1 and 2 capital letters A-Z, characters 3 and 4 "- ".
bool IsTagLine(std::string_view line);

// The separator marks of one field turned into punctuation. A field that
// begins with "DE- " (descriptors): "||" -> NUL, "|" -> " / ", "_" -> "; ",
// trailing blanks removed, one final "/" removed, "^_" -> "; ", "^" -> ", ".
// Any other field: "|" -> NUL, "^_" -> "; ", "^" -> ", ".
std::string FormatField(std::string_view field);
// The same into `formatted`, whose room is used again.
void FormatField(std::string_view field, std::string& formatted);

// One pass over `in`. A field is held in one buffer that grows as needed (the
// output's own, where it is built in its final form), so a field of many
// lines becomes one line of any length. The record count counts
// lines that begin with "Record -". Stops at the first failed write.
RewriteResult ReformatRecords(LineSource& in, ByteSink& out, const RewriteProgress& progress);

}  // namespace tnvx
