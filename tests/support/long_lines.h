// Files with one line of many megabytes for the tests of what a long line
// costs in memory (with PeakInChild), in a scratch directory of their own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace tnvx::testing {

// `head`, `size` NUL bytes (a hole: nothing on disk), then `tail`.
inline void MakeSparse(const std::string& path, const std::string& head, int64_t size,
                       const std::string& tail) {
  std::ofstream(path, std::ios::binary) << head;
  std::filesystem::resize_file(path, head.size() + static_cast<uintmax_t>(size));
  std::ofstream(path, std::ios::binary | std::ios::app) << tail;
}

class LongLinesTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_ = MakeTempDir("tnvx-long-lines");
};

}  // namespace tnvx::testing
