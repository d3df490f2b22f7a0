/*
 * Closes the held descriptor before replacing or dropping it; -1 means none.
 */
#include "console/file_fd.h"

#include <unistd.h>

namespace tnvx {

void Fd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int Fd::Close() {
  const int rc = fd_ >= 0 ? ::close(fd_) : 0;
  fd_ = -1;
  return rc;
}

}  // namespace tnvx
