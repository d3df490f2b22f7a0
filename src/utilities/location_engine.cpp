/*
 * Turns location text into a directory and a pattern, and back into the text shown after a load.
 * Names are normalised before they are split or looked up, except in ChangeToEntry, which needs
 * the exact name on disk.
 */
#include "utilities/location_engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/files.h"
#include "files/text.h"

namespace tnvx {
namespace {

bool IsDirectory(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(ResolveName(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Location SplitLocation(std::string_view text) {
  std::string t = NormaliseName(TrimBlanksNuls(text));
  Location where;
  // Decides what a bare word means: "docs" lists that directory if it exists, else it becomes a
  // pattern in the current one.
  if (!HasWildcards(t) && IsDirectory(t)) {
    while (t.size() > 1 && t.back() == '/') t.pop_back();
    where.directory = t;
    where.pattern = kAllFiles;
    return where;
  }
  const size_t slash = t.rfind('/');
  if (slash == std::string::npos) {
    where.pattern = t;
  } else {
    where.directory = slash == 0 ? "/" : t.substr(0, slash);
    where.pattern = t.substr(slash + 1);
  }
  if (where.pattern.empty()) where.pattern = kAllFiles;
  return where;
}

std::string ListedPath(std::string_view current_directory) {
  // A directory whose path is lost (removed while listed) is named relative
  // to itself, never as the root.
  if (current_directory.empty()) return "./";
  std::string path(current_directory);
  if (path.back() != '/') path += '/';
  return path;
}

std::string ListedLocation(std::string_view current_directory, std::string_view pattern) {
  return ListedPath(current_directory) + std::string(pattern);
}

// Splits by text alone, without asking the disk: "/a/b" gives "b" even if that is a directory.
std::string PatternOf(std::string_view location) {
  const std::string s = NormaliseName(location);
  const size_t slash = s.rfind('/');
  std::string pattern = slash == std::string::npos ? s : s.substr(slash + 1);
  return pattern.empty() ? std::string(kAllFiles) : pattern;
}

bool ChangeToEntry(const std::string& name) {
  // An error from the hook skips the real change of directory and is reported in its place.
  int err = AskFaultHook(FileOp::ChangeDir, name);
  if (err == 0 && ::chdir(name.c_str()) != 0) err = errno;
  SetDosError(err == 0 ? kErrorNone : ErrnoToDosError(err, name));
  return err == 0;
}

std::string TargetDirectory(std::string_view target) {
  std::string t = NormaliseName(TrimBlanksNuls(target));
  if (!IsDirectory(t)) return {};
  t = ResolveName(t);
  if (t.back() != '/') t += '/';
  return t;
}

}  // namespace tnvx
