// How much of a file the tools take: one value, chosen when a program starts
// and handed to every screen and engine that has a limit, so the limits are
// numbers and never a second way of doing things. --whole-files lifts them.
#pragma once

#include <cstdint>
#include <limits>

namespace tnvx {

// A limit that is none: every line, every record.
inline constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

struct FileLimits {
  int64_t record_lines;  // lines of a record file the record tools index
  int64_t records;       // records an index (and its index file) holds
  int64_t viewer_lines;  // lines a viewer indexes, shows and searches

  bool Whole() const {
    return record_lines == kNoLimit && records == kNoLimit && viewer_lines == kNoLimit;
  }
};

// The record tools take the first 16383 lines (the records they can hold
// have at least one line each); tnvx's viewer 12500 lines, tnutil's 16383.
inline constexpr FileLimits kMainProgramLimits{16383, 16383, 12500};
inline constexpr FileLimits kUtilitiesLimits{16383, 16383, 16383};
inline constexpr FileLimits kWholeFileLimits{kNoLimit, kNoLimit, kNoLimit};

// The start option that lifts every limit, in both programs and on the
// command line's record commands.
inline constexpr const char* kWholeFilesOption = "--whole-files";

inline constexpr FileLimits MainProgramLimits(bool whole_files) {
  return whole_files ? kWholeFileLimits : kMainProgramLimits;
}
inline constexpr FileLimits UtilitiesLimits(bool whole_files) {
  return whole_files ? kWholeFileLimits : kUtilitiesLimits;
}

}  // namespace tnvx
