// A file descriptor that closes itself.
#pragma once

#include <string_view>
#include <utility>

namespace tnvx {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset(int fd = -1);
  // close() with its result (0, or -1 with errno); the descriptor is gone either way.
  int Close();

 private:
  int fd_ = -1;
};

// Writes all of the bytes, retrying on EINTR; stops at the first failure or
// a write that makes no progress. Only write(2) is called, so signal
// handlers may use it.
void WriteFully(int fd, std::string_view bytes);

}  // namespace tnvx
