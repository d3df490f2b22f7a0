// File names as the user types them and as the system holds them.
//
// Names may end in blanks (pick lists hand back padded names); a "\" is taken
// as "/"; when no file of exactly the given name exists, a file in the same
// directory whose name matches without regard to case is used. That lookup is
// done here, once, so no caller repeats it.
#pragma once

#include <string>
#include <string_view>

namespace tnvx {

// Trailing blanks removed, "\" -> "/". No lookup.
std::string NormaliseName(std::string_view name);
// NormaliseName, then the case-insensitive fallback: the name of an existing
// entry when one matches without regard to case, else the normalised name.
std::string ResolveName(std::string_view name);
bool HasWildcards(std::string_view name);
// Case-insensitive "*"/"?" match of a bare file name against a pattern;
// "*.*" matches every name, also names without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name);
std::string DirectoryPart(std::string_view path);  // "" or "dir/" (with the slash)
std::string FileNamePart(std::string_view path);   // after the last "/"

// The output beside an input: the input's directory and base name as they are
// on disk, everything from the base name's first "." replaced by `extension`
// (given in capitals, e.g. ".PRO"): capture.txt -> capture.PRO,
// data/cap0312 -> data/cap0312.PRO. Names as the file system holds them
// (UTF-8); a name typed into a field goes through DerivedOutputName
// (shell/file_names.h).
std::string OutputFileName(std::string_view input, std::string_view extension);
// The name in capitals holds `extension` (given in capitals, as ".PRO")
// anywhere: an input that would share its name with the operation's own
// output, or a name the record tools take for a record file. An empty
// extension never matches.
bool NameHoldsExtension(std::string_view name, std::string_view extension);

}  // namespace tnvx
