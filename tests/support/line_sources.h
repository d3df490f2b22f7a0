// Sources of lines for the tests of what reads them.
#pragma once

#include <cstdint>
#include <string_view>

#include "files/streams.h"

namespace tnvx::testing {

// The bytes handed out a line at a time only, as a source without blocks
// does (ReadsBlocks false).
class LinesOnly final : public LineSource {
 public:
  explicit LinesOnly(std::string_view bytes) : inner_(bytes) {}
  bool Next(std::string_view& line) override { return inner_.Next(line); }
  int64_t LineStart() const override { return inner_.LineStart(); }
  int64_t LineEnd() const override { return inner_.LineEnd(); }
  bool Seek(int64_t offset) override { return inner_.Seek(offset); }
  int Error() const override { return inner_.Error(); }

 private:
  MemoryLineSource inner_;
};

}  // namespace tnvx::testing
