#include "files/names.h"

#include <sys/stat.h>

#include <algorithm>

#include "files/internal.h"
#include "files/text.h"

namespace tnvx {

using file_internal::FindNoCase;

namespace {

NameRule g_rule = NameRule::kTyped;

}  // namespace

NameRule CurrentNameRule() {
  return g_rule;
}

ExactNames::ExactNames() : before_(g_rule) {
  g_rule = NameRule::kExact;
}

ExactNames::~ExactNames() {
  g_rule = before_;
}

std::string NormaliseName(std::string_view name) {
  if (g_rule == NameRule::kExact) return std::string(name);
  std::string out = TrimRight(name);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string ResolveName(std::string_view name) {
  const std::string n = NormaliseName(name);
  struct stat st;
  if (g_rule == NameRule::kExact || n.empty() || ::lstat(n.c_str(), &st) == 0) return n;
  // Walk the components: each one that does not exist as typed is looked up
  // without regard to case; from the first one found in neither way on, the
  // rest stays as typed (so a new file keeps the name it was given).
  std::string out = n[0] == '/' ? "/" : "";
  size_t pos = 0;
  bool lost = false;
  while (pos < n.size()) {
    const size_t slash = n.find('/', pos);
    const bool last = slash == std::string::npos;
    std::string part = n.substr(pos, last ? std::string::npos : slash - pos);
    pos = last ? n.size() : slash + 1;
    if (part.empty()) continue;
    if (!lost && part != "." && part != ".." && !HasWildcards(part) &&
        ::lstat((out + part).c_str(), &st) != 0) {
      const std::string found = FindNoCase(out, part);
      if (found.empty()) {
        lost = true;
      } else {
        part = found;
      }
    }
    out += part;
    if (!last) out += '/';
  }
  return out;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

namespace {

bool GlobNoCase(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  while (si < s.size()) {
    // A "*" of the pattern is a wildcard even against a "*" of the name.
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (pi < p.size() && (p[pi] == '?' || lower(p[pi]) == lower(s[si]))) {
      ++pi;
      ++si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (GlobNoCase(pattern, name)) return true;
  // "X.*" also takes a name without any extension, as "*.*" takes every name.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return GlobNoCase(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

std::string DirectoryPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string FileNamePart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string OutputFileName(std::string_view input, std::string_view extension) {
  const std::string on_disk = ResolveName(input);
  std::string base = FileNamePart(on_disk);
  base = base.substr(0, base.find('.'));
  return DirectoryPart(on_disk) + base + std::string(extension);
}

bool NameHoldsExtension(std::string_view name, std::string_view extension) {
  return !extension.empty() && ToUpper(name).find(extension) != std::string::npos;
}

}  // namespace tnvx
