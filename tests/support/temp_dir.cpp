/*
 * Creates uniquely named directories: mkdtemp replaces the X characters inside pattern itself, so
 * the string must be writable and afterwards holds the real name.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace tnvx::testing {

std::filesystem::path MakeTempDir(std::string_view name_prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / name_prefix).string() + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return std::filesystem::canonical(pattern);
}

}  // namespace tnvx::testing
