// Where the utilities program looks: the text in its location box,
// split into the directory to list and the pattern of the files to show.
#pragma once

#include <string>
#include <string_view>

namespace tnvx {

inline constexpr std::string_view kAllFiles = "*.*";

struct Location {
  std::string directory;  // "" to stay; "/" for the root; else without a trailing "/"
  std::string pattern;    // never empty
};

// Splits a typed location ("\" taken as "/"; blanks at both ends
// dropped): the directory is what comes before the last "/", the pattern
// what follows it ("*.*" when nothing does). A text without wildcards that
// names an existing directory is that directory with "*.*".
Location SplitLocation(std::string_view text);

// The location shown after a load: the current directory, "/" and the
// pattern ("/" and the pattern at the root).
std::string ListedLocation(std::string_view current_directory, std::string_view pattern);

// The directory that file names of the list are joined to: ends in "/"
// ("./" when the current directory's path cannot be told).
std::string ListedPath(std::string_view current_directory);

// The pattern of a location: what follows its last "/".
std::string PatternOf(std::string_view location);

// Makes the listed directory `name` (as on disk, ".." included) current by
// exactly that name: the file layer would drop its trailing blanks and read
// a "\" as "/". False with the error number.
bool ChangeToEntry(const std::string& name);

// A copy or move target: the directory it names with a final "/", or ""
// when it names no existing directory.
std::string TargetDirectory(std::string_view target);

}  // namespace tnvx
