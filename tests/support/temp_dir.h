// Scratch directories for tests.
#pragma once

#include <filesystem>
#include <string_view>

namespace tnvx::testing {

// A fresh directory "<prefix>-XXXXXX" under the temporary directory, as a
// canonical path. Throws std::runtime_error when it cannot be made.
std::filesystem::path MakeTempDir(std::string_view name_prefix);

}  // namespace tnvx::testing
