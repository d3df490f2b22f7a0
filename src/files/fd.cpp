/*
 * Closes descriptors and writes raw bytes; a negative number stands for no descriptor.
 */
#include "files/fd.h"

#include <unistd.h>

#include <cerrno>

namespace tnvx {

void Fd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int Fd::Close() {
  const int rc = fd_ >= 0 ? ::close(fd_) : 0;
  // Forgotten even when close fails, so the destructor cannot close a reused number.
  fd_ = -1;
  return rc;
}

void WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace tnvx
