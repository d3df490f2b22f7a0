// A realistic captured session for the benchmarks, with the record files it
// must give: prompts, messages and noise between the records; inside them
// tagged lines of about 34 bytes on average, continuation lines, near-miss
// header lines, TABs, control and high bytes, and single empty lines.
//
// The expected record files are built from how the session was made, not by
// the engine, so a benchmark that checks its output checks the real work.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tnvx::bench {

struct CaptureSample {
  std::string capture;
  std::string all_types;  // the record file of the all-types filter
  // The separate files of the types "LSK", each numbered from 1.
  std::vector<std::string> separate;
};

// About `bytes` of session.
CaptureSample MakeCaptureSample(size_t bytes);

inline constexpr const char* kSeparateTypes = "LSK";

}  // namespace tnvx::bench
