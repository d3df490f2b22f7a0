/*
 * Serves bytes at any offset of an open file from the one block held, and reads another block only
 * when the offset lies outside it. Open must succeed before Fetch or Length, which otherwise set
 * an error number. The view that Fetch hands out points into the block, so it holds good only
 * until the next Fetch that reads, or until Close.
 */
#include "files/block.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "files/errors.h"
#include "files/internal.h"

namespace tnvx {
namespace {

using namespace file_internal;

constexpr int64_t kAlign = 4096;

}  // namespace

bool BlockFile::Open(std::string_view name) {
  Close();
  SetDosError(kErrorNone);
  std::string path;
  Fd fd = OpenNamedForReading(name, path);
  if (!fd.valid()) return false;
  fd_ = std::move(fd);
  path_ = std::move(path);
  block_offset_ = 0;
  block_length_ = 0;
  return true;
}

void BlockFile::Close() {
  fd_.Reset();
  block_length_ = 0;
  std::string().swap(block_);
}

bool BlockFile::Fetch(int64_t offset, std::string_view& bytes) {
  bytes = {};
  if (!fd_.valid() || offset < 0) {
    Fail(kErrorInvalidHandle);
    return false;
  }
  // With a block_length_ of 0 this is true for every offset, which is how Open, Drop and a failed
  // read force a fresh read.
  if (offset < block_offset_ || offset >= block_offset_ + static_cast<int64_t>(block_length_)) {
    // Aligned, so stepping back a little (a page up) stays in the block.
    const int64_t at = offset - offset % kAlign;
    if (block_.size() != kBlockSize) block_.resize(kBlockSize);
    const ssize_t n = SysPread(fd_.get(), block_.data(), block_.size(), at, path_);
    if (n < 0) {
      block_length_ = 0;
      FailErrno(errno);
      return false;
    }
    block_offset_ = at;
    block_length_ = static_cast<size_t>(n);
    if (offset >= block_offset_ + static_cast<int64_t>(block_length_)) return true;  // end of file
  }
  // Offset 10000 is read from 8192, so from is 1808 and a full block gives 63728 bytes.
  const size_t from = static_cast<size_t>(offset - block_offset_);
  bytes = std::string_view(block_.data() + from, block_length_ - from);
  return true;
}

int64_t BlockFile::Length() const {
  struct stat st;
  if (!fd_.valid()) {
    Fail(kErrorInvalidHandle);
    return -1;
  }
  if (::fstat(fd_.get(), &st) != 0) {
    FailErrno(errno);
    return -1;
  }
  return st.st_size;
}

}  // namespace tnvx
