// Directory searches: which files a name or a pattern stands for.
//
// Only regular files count as files (directories, FIFOs, devices and sockets
// never match); names starting with a dot, such as the temporary files of
// writes in progress, only match a pattern that starts with a dot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tnvx {

bool FileExists(std::string_view pattern);  // wildcards allowed; no match is not an error
int FileCount(std::string_view pattern);
// Names matching the pattern (bare names, no directory), sorted by name.
std::vector<std::string> ReadNames(std::string_view pattern);

struct DirEntry {
  std::string name;
  bool is_dir = false;
  int64_t size = 0;
  int64_t mtime = 0;  // last modification, seconds since 1970 (UTC)
  // A symbolic link that leads to no file (its target is missing, or the
  // links go round in a loop): size and time are the link's own.
  bool broken_link = false;
};
// Entries (files and directories, not "." and "..") matching the pattern,
// sorted; a directory given by name lists what it holds. Links that lead
// nowhere are left out, unless `with_broken_links` asks for them.
std::vector<DirEntry> ListDirectory(std::string_view pattern, bool with_broken_links = false);

int64_t SizeOfFile(std::string_view name);  // of the first match; -1 if none or on failure

}  // namespace tnvx
