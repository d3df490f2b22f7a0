/*
 * Answers which files a name or pattern stands for, through one shared Search whose result the
 * public functions narrow to a flag, a count, names, entries or a size. A name without wildcards
 * is looked up directly; a pattern, or a directory given to a listing, has its directory read,
 * filtered entry by entry and sorted. The public functions clear the error number before
 * searching, since an empty or zero result alone does not tell a failure from no match.
 */
#include "files/search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "files/errors.h"
#include "files/internal.h"
#include "files/names.h"

namespace tnvx {
namespace {

using namespace file_internal;

// Hidden names (leading dot, such as our own temporary files) only match a
// pattern that starts with a dot. False + error number on failure; no match
// is not a failure.
bool Search(std::string_view pattern_or_name, bool with_dirs, std::vector<DirEntry>& out,
            bool with_broken_links = false) {
  const std::string name = NormaliseName(pattern_or_name);
  if (!CheckName(name)) return false;
  const std::string resolved = ResolveName(name);
  std::string dir;
  std::string pattern;
  struct stat st;
  // A link whose target cannot be reached, as itself.
  const auto broken_link = [&](const std::string& path, const std::string& bare) {
    if (!with_broken_links || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    out.push_back({bare, false, static_cast<int64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec), true});
    return true;
  };
  if (!HasWildcards(FileNamePart(resolved))) {
    if (::stat(resolved.c_str(), &st) != 0) {
      // Kept before broken_link runs, because its lstat can overwrite errno and the tests below
      // need the first error.
      const int err = errno;
      if (broken_link(resolved, FileNamePart(resolved))) return true;
      // ENOENT covers both a missing file and a missing directory. For "docs/a.txt", a missing
      // docs is an error, while a docs without a.txt falls through to the next test and gives an
      // empty result.
      if (err == ENOENT && !IsDirectory(DirectoryPart(resolved))) {
        Fail(kErrorPathNotFound);
        return false;
      }
      if (err == ENOENT || err == ENOTDIR) return true;
      FailErrno(err, resolved);
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      out.push_back({FileNamePart(resolved), false, static_cast<int64_t>(st.st_size),
                     static_cast<int64_t>(st.st_mtim.tv_sec)});
      return true;
    }
    if (!with_dirs || !S_ISDIR(st.st_mode)) return true;
    // A directory given to a listing lists what it holds.
    dir = resolved + "/";
    // This pattern has no leading dot, so the loop below leaves hidden names out of such a
    // listing.
    pattern.assign(1, '*');
  } else {
    dir = DirectoryPart(resolved);
    pattern = FileNamePart(resolved);
  }
  std::vector<std::string> names;
  if (!ReadDirectory(dir, names)) {
    FailDirectoryErrno(errno, dir);
    return false;
  }
  for (const std::string& n : names) {
    if (n[0] == '.' && pattern[0] != '.') continue;
    if (!WildcardMatch(pattern, n)) continue;
    // stat follows links, so a link to a regular file is listed under its own name with the
    // target's size and time. An entry that fails here is passed over without failing the search.
    if (::stat((dir + n).c_str(), &st) != 0) {  // vanished, or a link that leads nowhere
      broken_link(dir + n, n);
      continue;
    }
    const bool is_dir = S_ISDIR(st.st_mode);
    if (is_dir ? !with_dirs : !S_ISREG(st.st_mode)) continue;
    out.push_back({n, is_dir, is_dir ? 0 : static_cast<int64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec)});
  }
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return NameLess(a.name, b.name); });
  return true;
}

}  // namespace

bool FileExists(std::string_view pattern) {
  SetDosError(kErrorNone);
  std::vector<DirEntry> found;
  return Search(pattern, false, found) && !found.empty();
}

int FileCount(std::string_view pattern) {
  SetDosError(kErrorNone);
  std::vector<DirEntry> found;
  if (!Search(pattern, false, found)) return 0;
  return static_cast<int>(found.size());
}

std::vector<std::string> ReadNames(std::string_view pattern) {
  SetDosError(kErrorNone);
  std::vector<DirEntry> found;
  std::vector<std::string> names;
  if (!Search(pattern, false, found)) return names;
  for (DirEntry& m : found) names.push_back(std::move(m.name));
  return names;
}

std::vector<DirEntry> ListDirectory(std::string_view pattern, bool with_broken_links) {
  SetDosError(kErrorNone);
  std::vector<DirEntry> entries;
  if (!Search(pattern, true, entries, with_broken_links)) entries.clear();
  return entries;
}

int64_t SizeOfFile(std::string_view name) {
  SetDosError(kErrorNone);
  std::vector<DirEntry> found;
  if (!Search(name, false, found)) return -1;
  if (found.empty()) {
    Fail(kErrorFileNotFound);
    return -1;
  }
  // Search has sorted the matches, so a pattern gives the size of the first by NameLess, not of
  // the first one read.
  return found.front().size;
}

}  // namespace tnvx
