#include "console/file_streams.h"

#include <cstring>

namespace tnvx {

namespace {
constexpr char kCtrlZ = 26;
}  // namespace

LineSplit SplitNextLine(std::string_view bytes, size_t pos, bool complete, std::string_view& line,
                        size_t& line_end, size_t& next, bool& ctrl_z, size_t& scanned) {
  ctrl_z = false;
  if (pos >= bytes.size()) {
    scanned = 0;
    return LineSplit::kEnd;
  }
  const char* begin = bytes.data() + pos;
  const size_t avail = bytes.size() - pos;
  const size_t from = scanned < avail ? scanned : avail;
  const char* lf = static_cast<const char*>(std::memchr(begin + from, '\n', avail - from));
  const size_t span = lf ? static_cast<size_t>(lf - begin) : avail;
  if (const char* eof = static_cast<const char*>(std::memchr(begin + from, kCtrlZ, span - from))) {
    ctrl_z = true;
    scanned = 0;
    if (eof == begin) return LineSplit::kEnd;
    line = std::string_view(begin, static_cast<size_t>(eof - begin));
    line_end = pos + line.size();
    next = bytes.size();
    return LineSplit::kLine;
  }
  if (!lf) {
    if (!complete) {
      scanned = avail;
      return LineSplit::kNeedMore;
    }
    // A last line without a line end: a CR at its end is a byte of the line.
    scanned = 0;
    line = std::string_view(begin, avail);
    line_end = bytes.size();
    next = bytes.size();
    return LineSplit::kLine;
  }
  scanned = 0;
  size_t length = span;
  if (length > 0 && begin[length - 1] == '\r') --length;
  line = std::string_view(begin, length);
  line_end = pos + length;
  next = pos + span + 1;
  return LineSplit::kLine;
}

LineSplit SplitNextLine(std::string_view bytes, size_t pos, bool complete, std::string_view& line,
                        size_t& line_end, size_t& next, bool& ctrl_z) {
  size_t scanned = 0;
  return SplitNextLine(bytes, pos, complete, line, line_end, next, ctrl_z, scanned);
}

bool MemoryLineSource::Next(std::string_view& line) {
  if (ended_) return false;
  size_t line_end = 0, next = 0;
  bool ctrl_z = false;
  if (SplitNextLine(bytes_, pos_, true, line, line_end, next, ctrl_z) != LineSplit::kLine) {
    ended_ = true;
    return false;
  }
  start_ = static_cast<int64_t>(pos_);
  end_ = static_cast<int64_t>(line_end);
  pos_ = next;
  ended_ = ctrl_z;
  return true;
}

bool MemoryLineSource::Seek(int64_t offset) {
  if (offset < 0) return false;
  pos_ = static_cast<size_t>(offset) < bytes_.size() ? static_cast<size_t>(offset) : bytes_.size();
  // A Ctrl-Z before the offset has ended the input already.
  ended_ = std::memchr(bytes_.data(), kCtrlZ, pos_) != nullptr;
  return true;
}

}  // namespace tnvx
