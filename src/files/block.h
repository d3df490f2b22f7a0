// A file read by byte offset through one block, for readers that jump about
// in it (the viewers) rather than go through it line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/fd.h"

namespace tnvx {

// A file opened for reading only, read by byte offset through one block.
class BlockFile {
 public:
  static constexpr size_t kBlockSize = 64 * 1024;

  BlockFile() = default;
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Regular files only, opened as every file the program reads; false +
  // error number on failure.
  bool Open(std::string_view name);
  void Close();
  bool IsOpen() const { return fd_.valid(); }
  // The bytes held from `offset` on (at most one block); empty at the end of
  // the file. False + error number when the read fails.
  bool Fetch(int64_t offset, std::string_view& bytes);
  // The file's length now; -1 + error number when it cannot be told.
  int64_t Length() const;
  // Forgets the block held (the file changed under it): the next Fetch reads.
  void Drop() { block_length_ = 0; }

 private:
  Fd fd_;
  std::string path_;  // as resolved, for the file layer's fault seam
  std::string block_;
  int64_t block_offset_ = 0;
  size_t block_length_ = 0;
};

}  // namespace tnvx
