// Linked into every test program: the process gets a configuration folder of
// its own ($XDG_CONFIG_HOME, empty at the start), so that no test reads or
// writes the TNVX.CFG of whoever runs the tests, and the programs a test
// starts inherit it.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "support/temp_dir.h"

namespace {

class OwnConfigFolder {
 public:
  OwnConfigFolder() : dir_(tnvx::testing::MakeTempDir("tnvx-config")), owner_(::getpid()) {
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  ~OwnConfigFolder() {
    // Not from a forked child that returns through exit().
    if (::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  OwnConfigFolder(const OwnConfigFolder&) = delete;
  OwnConfigFolder& operator=(const OwnConfigFolder&) = delete;

 private:
  std::filesystem::path dir_;
  pid_t owner_;
};

const OwnConfigFolder kFolder;

}  // namespace
