// Helpers for the rewriters' engine tests: lines joined into bytes, and a
// sink and a source that fail on cue.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "files/streams.h"
#include "support/line_sources.h"

namespace tnvx::testing {

// Each line followed by `end`.
inline std::string Lines(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

// Takes `room` bytes, then fails every write with `error`.
class FullSink final : public ByteSink {
 public:
  FullSink(size_t room, int error) : room_(room), error_(error) {}
  bool Write(std::string_view bytes) override {
    ++calls_;
    if (failed_ || bytes.size() > room_ - bytes_.size()) {
      failed_ = true;
      return false;
    }
    bytes_.append(bytes);
    return true;
  }
  int Error() const override { return failed_ ? error_ : 0; }
  const std::string& bytes() const { return bytes_; }
  int calls() const { return calls_; }

 private:
  size_t room_;
  int error_;
  std::string bytes_;
  bool failed_ = false;
  int calls_ = 0;
};

// Hands out `good` lines of `bytes`, then fails with `error` as a file read would.
class FailingSource final : public LineSource {
 public:
  FailingSource(std::string_view bytes, int good, int error)
      : inner_(bytes), good_(good), error_(error) {}
  bool Next(std::string_view& line) override {
    if (given_ == good_) {
      failed_ = true;
      return false;
    }
    ++given_;
    return inner_.Next(line);
  }
  int64_t LineStart() const override { return inner_.LineStart(); }
  int64_t LineEnd() const override { return inner_.LineEnd(); }
  bool Seek(int64_t offset) override { return inner_.Seek(offset); }
  int Error() const override { return failed_ ? error_ : 0; }

 private:
  MemoryLineSource inner_;
  int good_;
  int error_;
  int given_ = 0;
  bool failed_ = false;
};

// Compares big outputs without gtest's full diff, which is far too costly on megabytes.
inline ::testing::AssertionResult SameBytes(const std::string& actual,
                                            const std::string& expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return ::testing::AssertionSuccess();
  const size_t at = static_cast<size_t>(a - actual.begin());
  const size_t from = at < 20 ? 0 : at - 20;
  return ::testing::AssertionFailure()
         << "sizes " << actual.size() << " vs " << expected.size() << ", first difference at " << at
         << ": " << ::testing::PrintToString(actual.substr(from, 60)) << " vs "
         << ::testing::PrintToString(expected.substr(from, 60));
}

}  // namespace tnvx::testing
