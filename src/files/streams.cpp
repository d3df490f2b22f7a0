#include "files/streams.h"

#include <cstring>

#include "files/errors.h"

namespace tnvx {

namespace {

using line_rule::FindLfOrCtrlZ;
using line_rule::kCtrlZ;

// The error number a sink gives after a failed write; a sink that names none
// still has failed.
int FailureOf(const ByteSink& sink) {
  return FailureNumber(sink.Error());
}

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
  const char* hit = FindLfOrCtrlZ(begin + from, begin + avail);
  const size_t span = static_cast<size_t>(hit - begin);
  if (span < avail && *hit == kCtrlZ) {
    ctrl_z = true;
    scanned = 0;
    if (span == 0) return LineSplit::kEnd;
    line = std::string_view(begin, span);
    line_end = pos + span;
    next = bytes.size();
    return LineSplit::kLine;
  }
  if (span == avail) {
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

bool MemoryLineSource::Next(std::string_view& line) {
  if (ended_) return false;
  size_t line_end = 0, next = 0, scanned = 0;
  bool ctrl_z = false;
  if (SplitNextLine(bytes_, pos_, true, line, line_end, next, ctrl_z, scanned) !=
      LineSplit::kLine) {
    ended_ = true;
    return false;
  }
  start_ = static_cast<int64_t>(pos_);
  end_ = static_cast<int64_t>(line_end);
  pos_ = next;
  ended_ = ctrl_z;
  return true;
}

bool MemoryLineSource::NextBlock(LineBlock& block) {
  if (ended_ || pos_ >= bytes_.size()) return false;
  block = {bytes_.data() + pos_, bytes_.data() + bytes_.size(), true};
  pos_ = bytes_.size();
  ended_ = true;
  return true;
}

bool MemoryLineSource::Seek(int64_t offset) {
  if (offset < 0) return false;
  pos_ = static_cast<size_t>(offset) < bytes_.size() ? static_cast<size_t>(offset) : bytes_.size();
  // A Ctrl-Z before the offset has ended the input already.
  ended_ = std::memchr(bytes_.data(), kCtrlZ, pos_) != nullptr;
  return true;
}

bool LineScanner::NextSlow(std::string_view& line) {
  if (!blocks_) return source_.Next(line);
  while (!ended_) {
    if (pos_ == end_) {
      LineBlock block;
      if (last_ || !source_.NextBlock(block)) break;
      pos_ = block.begin;
      end_ = block.end;
      last_ = block.last;
      // The first window, when the block holds one.
      window_ = end_ - pos_ >= kWindow ? pos_ : end_;
      ends_ = window_ != end_ ? line_rule::LineEndMask(window_) : 0;
      if (window_ != end_) return Next(line);
      continue;
    }
    // The last bytes of the block, less than a window, are looked at one
    // line at a time; so is a Ctrl-Z the mask met.
    window_ = end_;
    ends_ = 0;
    const char* begin = pos_;
    const char* hit = FindLfOrCtrlZ(pos_, end_);
    if (hit != end_ && *hit == '\n') {
      pos_ = hit + 1;
      if (hit != begin && hit[-1] == '\r') --hit;
      line = std::string_view(begin, static_cast<size_t>(hit - begin));
      return true;
    }
    // No line end: a Ctrl-Z ends the input here, and so does the end of the
    // last block (a last line without a line end keeps a CR at its end).
    pos_ = end_;
    ended_ = hit != end_ || last_;
    if (hit == begin) break;
    line = std::string_view(begin, static_cast<size_t>(hit - begin));
    return true;
  }
  ended_ = true;
  return false;
}

void BufferedSink::Grow(size_t n) {
  size_t capacity = capacity_ == 0 ? 2 * kPiece : capacity_;
  while (capacity - size_ < n) capacity *= 2;
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
}

void BufferedSink::AppendLong(std::string_view bytes) {
  // Fill the piece begun, then whole pieces straight from `bytes`; the rest
  // begins the next piece.
  if (size_ >= kPiece && !FlushPieces()) return;
  const size_t room = kPiece - size_;
  std::memcpy(Extend(room), bytes.data(), room);
  bytes.remove_prefix(room);
  if (!FlushPieces()) return;
  const size_t whole = bytes.size() - bytes.size() % kPiece;
  if (whole > 0 && !Send(bytes.substr(0, whole))) return;
  bytes.remove_prefix(whole);
  std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
}

bool BufferedSink::Send(std::string_view bytes) {
  if (error_ != 0) return false;
  if (sink_.Write(bytes)) return true;
  error_ = FailureOf(sink_);
  return false;
}

bool BufferedSink::FlushPieces() {
  const size_t whole = size_ - size_ % kPiece;
  const bool sent = Send(std::string_view(bytes_.get(), whole));
  // What is left is less than a piece: usually a few bytes of the next line.
  size_ -= whole;
  std::memmove(bytes_.get(), bytes_.get() + whole, size_);
  return sent;
}

bool BufferedSink::Flush() {
  const bool sent = size_ == 0 ? error_ == 0 : Send(std::string_view(bytes_.get(), size_));
  size_ = 0;
  return sent;
}

}  // namespace tnvx
