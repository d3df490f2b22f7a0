// File names as the user types them and as the system holds them.
//
// Two rules, one of them in force for the whole process:
// - typed names (the menus): names may end in blanks (pick lists hand back
//   padded names); a "\" is taken as "/"; when no file of exactly the given
//   name exists, a file in the same directory whose name matches without
//   regard to case is used, so a name typed in capitals finds a file in small
//   letters;
// - exact names (the command line): a name is the file's name, byte for byte,
//   as every Linux program takes it.
// Every primitive of the file layer goes through NormaliseName and
// ResolveName, so the rule is applied here, once, and no caller repeats it.
#pragma once

#include <string>
#include <string_view>

namespace tnvx {

enum class NameRule { kTyped, kExact };
NameRule CurrentNameRule();
// Puts the exact rule in force while it lives (the command line's whole run),
// and the rule before it back afterwards.
class ExactNames {
 public:
  ExactNames();
  ~ExactNames();
  ExactNames(const ExactNames&) = delete;
  ExactNames& operator=(const ExactNames&) = delete;

 private:
  NameRule before_;
};

// Trailing blanks removed, "\" -> "/". No lookup. Exact names: the name.
std::string NormaliseName(std::string_view name);
// NormaliseName, then the case-insensitive fallback: the name of an existing
// entry when one matches without regard to case, else the normalised name.
// Exact names: the name.
std::string ResolveName(std::string_view name);
bool HasWildcards(std::string_view name);
// Case-insensitive "*"/"?" match of a bare file name against a pattern;
// "*.*" matches every name, also names without a dot.
bool WildcardMatch(std::string_view pattern, std::string_view name);
std::string DirectoryPart(std::string_view path);  // "" or "dir/" (with the slash)
std::string FileNamePart(std::string_view path);   // after the last "/"

// The output beside an input: the input's directory and base name as they are
// on disk (typed names; exact names: as given), everything from the base
// name's first "." replaced by `extension`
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
