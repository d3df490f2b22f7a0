// What every engine reads from and writes to: lines in, bytes out.
//
// Engines take a LineSource and ByteSinks, never a file name, so the same
// rule runs on a file (LineReader, SafeWriter), on bytes in memory (tests)
// and on standard input or output.
//
// Line rule, the same for every reader of the program: a LF ends a line and a
// CR directly before it belongs to the line end (CR LF and lone LF read
// alike); any other CR is a byte of the line. A Ctrl-Z (26) ends the input:
// the bytes before it on its line still form a line when there are any. A
// last line without a line end is a line. Lines have no length limit.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tnvx {

// A run of whole lines as a source holds them in its buffer (LineScanner).
struct LineBlock {
  const char* begin = nullptr;
  const char* end = nullptr;
  bool last = false;  // nothing follows: the last line may lack its line end
  bool cut = false;   // ends inside a line, which the next block goes on with (NextPiece)
};

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line without its line end. The view stays valid until the next
  // call of Next or Seek. False at the end of the input, and after a failed
  // read (Error() then tells why).
  virtual bool Next(std::string_view& line) = 0;
  // Byte offsets of the last line returned: its first byte, and its line end
  // (the CR of a CR LF, the lone LF, or the end of the input for a last line
  // without one).
  virtual int64_t LineStart() const = 0;
  virtual int64_t LineEnd() const = 0;
  // The next line starts at this byte offset. False + Error() on failure.
  virtual bool Seek(int64_t offset) = 0;
  // 0 while nothing failed; the error number of a failed read (8 when a
  // line does not fit in memory).
  virtual int Error() const = 0;
  // For LineScanner: the bytes of the whole lines held from the current
  // position on, ending directly after a LF or at the end of the input
  // (`last`); a Ctrl-Z may stand among them. Valid until the next call of
  // any function of the source. False when nothing is left or after a failed
  // read, and always for a source that hands out its lines one at a time
  // only (ReadsBlocks false, the default).
  virtual bool ReadsBlocks() const { return false; }
  virtual bool NextBlock(LineBlock& /*block*/) { return false; }
  // As NextBlock, but a line that runs on past `piece` bytes held is handed
  // in blocks cut inside it (`cut`: no LF among them, none ending right
  // after a CR, so a CR LF is never split; the first holds `piece` bytes at
  // least, enough to tell the line's kind), so that the source never holds
  // a long line whole. A source that holds its bytes anyway never cuts.
  virtual bool NextPiece(LineBlock& block, size_t /*piece*/) { return NextBlock(block); }
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends bytes. After the first failure nothing more is written and every
  // call returns false; Error() tells why.
  virtual bool Write(std::string_view bytes) = 0;
  virtual int Error() const = 0;
};

// Lines of bytes held in memory (tests, small inputs).
class MemoryLineSource final : public LineSource {
 public:
  explicit MemoryLineSource(std::string_view bytes) : bytes_(bytes) {}
  bool Next(std::string_view& line) override;
  int64_t LineStart() const override { return start_; }
  int64_t LineEnd() const override { return end_; }
  bool Seek(int64_t offset) override;
  int Error() const override { return 0; }
  bool ReadsBlocks() const override { return true; }
  bool NextBlock(LineBlock& block) override;  // all that is left, at once

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
  bool ended_ = false;
  int64_t start_ = 0;
  int64_t end_ = 0;
};

// Collects what is written (tests, in-memory results).
class StringSink final : public ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    bytes_.append(bytes);
    return true;
  }
  int Error() const override { return 0; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

namespace line_rule {

inline constexpr char kCtrlZ = 26;

// The first LF or Ctrl-Z in [p, end), else end: one pass over the bytes,
// 16 at a time where the processor allows.
inline const char* FindLfOrCtrlZ(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, ctrl_z)));
    if (hits != 0) return p + __builtin_ctz(static_cast<unsigned>(hits));
  }
  for (; p < end; ++p)
    if (*p == '\n' || *p == kCtrlZ) return p;
  return end;
#else
  const size_t size = static_cast<size_t>(end - p);
  const char* lf = static_cast<const char*>(std::memchr(p, '\n', size));
  const char* z =
      static_cast<const char*>(std::memchr(p, kCtrlZ, lf ? static_cast<size_t>(lf - p) : size));
  return z ? z : lf ? lf : end;
#endif
}

// The places of LF and Ctrl-Z in p[0 .. 64), as bits.
inline uint64_t LineEndMask(const char* p) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, ctrl_z))));
    mask |= static_cast<uint64_t>(bits) << (16 * k);
  }
  return mask;
#else
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= uint64_t{p[i] == '\n' || p[i] == kCtrlZ} << i;
  return mask;
#endif
}

}  // namespace line_rule

// Reads the lines of a source by the line rule, a block at a time where the
// source can (LineReader, MemoryLineSource): the line ends are found inline
// in the source's own buffer, 64 bytes at a time into a mask of their places
// (LF and Ctrl-Z in one scan), so a line costs no call and no loop of its
// own. Any other source is read through its Next. Once a scanner reads a
// source, nothing else reads it.
class LineScanner {
 public:
  explicit LineScanner(LineSource& source) : source_(source), blocks_(source.ReadsBlocks()) {}
  LineScanner(const LineScanner&) = delete;
  LineScanner& operator=(const LineScanner&) = delete;

  // As LineSource::Next; the view stays valid until the next call.
  bool Next(std::string_view& line) {
    for (;;) {
      if (ends_ != 0) {
        const char* hit = window_ + __builtin_ctzll(ends_);
        if (*hit != '\n') break;  // a Ctrl-Z
        ends_ &= ends_ - 1;
        const char* begin = pos_;
        pos_ = hit + 1;
        if (hit != begin && hit[-1] == '\r') --hit;
        line = std::string_view(begin, static_cast<size_t>(hit - begin));
        return true;
      }
      // The next window, while a whole one is left behind this one.
      if (end_ - window_ < 2 * kWindow) break;
      window_ += kWindow;
      ends_ = line_rule::LineEndMask(window_);
    }
    return NextSlow(line);
  }
  int Error() const { return source_.Error(); }

 private:
  static constexpr ptrdiff_t kWindow = 64;

  // A Ctrl-Z, the last bytes of a block, the next block, or a source
  // without blocks.
  bool NextSlow(std::string_view& line);

  LineSource& source_;
  const bool blocks_;
  const char* pos_ = nullptr;     // where the next line starts
  const char* end_ = nullptr;     // end of the block
  const char* window_ = nullptr;  // the 64 bytes `ends_` tells of
  uint64_t ends_ = 0;             // places of LF and Ctrl-Z in the window not yet taken
  bool last_ = false;
  bool ended_ = false;
};

// Output gathered in one buffer and handed to a sink in whole pieces of
// 64 KB, so a line costs no call of the sink of its own: bytes are appended
// inline, a line can be built in place (Extend), and the whole pieces of a
// long append go to the sink straight from the caller's bytes. A file
// written in whole pieces is written at block boundaries (SafeWriter passes
// them on without a copy). After the first failed write nothing more is
// written. What is held when it is destroyed is dropped: Flush ends the
// output.
class BufferedSink final : public ByteSink {
 public:
  static constexpr size_t kPiece = 64 * 1024;

  explicit BufferedSink(ByteSink& sink) : sink_(sink) {}
  BufferedSink(const BufferedSink&) = delete;
  BufferedSink& operator=(const BufferedSink&) = delete;

  // Room for `n` more bytes at the end; valid until the next call. The bytes
  // held since the last hand-over stand right before it, in one piece.
  char* Extend(size_t n) {
    if (n > capacity_ - size_) Grow(n);
    char* at = bytes_.get() + size_;
    size_ += n;
    return at;
  }
  // Takes back the last `n` bytes.
  void Shrink(size_t n) { size_ -= n; }
  // The end of the bytes held (they stand right before it), and how many.
  char* HeldEnd() { return bytes_.get() + size_; }
  size_t Held() const { return size_; }
  void Append(std::string_view bytes) {
    if (bytes.size() >= kPiece) {
      AppendLong(bytes);
      return;
    }
    // An empty view may hold no pointer at all, which memcpy may not be given.
    if (!bytes.empty()) std::memcpy(Extend(bytes.size()), bytes.data(), bytes.size());
  }
  // Ends a line with CR LF; false once the output failed.
  bool EndLine() {
    std::memcpy(Extend(2), "\r\n", 2);
    return Due();
  }
  bool Line(std::string_view text) {
    Append(text);
    return EndLine();
  }
  // Hands the whole pieces held to the sink; false once the output failed.
  bool Due() { return size_ < kPiece ? error_ == 0 : FlushPieces(); }
  // Hands every byte held to the sink.
  bool Flush();

  bool Write(std::string_view bytes) override {
    Append(bytes);
    return Due();
  }
  int Error() const override { return error_; }

 private:
  void Grow(size_t n);
  void AppendLong(std::string_view bytes);
  bool FlushPieces();
  bool Send(std::string_view bytes);

  ByteSink& sink_;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  int error_ = 0;
};

// One step of the line rule over bytes in memory, shared by every reader so
// they cannot drift apart. Looks for the line that starts at bytes[pos]:
//   kLine      `line` is it (without its line end), `line_end` the offset of
//              its line end, `next` where the following line starts;
//              `ctrl_z` is set when a Ctrl-Z ended the input on this line.
//   kNeedMore  neither a LF nor a Ctrl-Z follows and `complete` is false:
//              read more bytes behind these and ask again.
//   kEnd       nothing is left (also a Ctrl-Z with no byte before it, which
//              sets `ctrl_z`).
// `scanned` lets a reader that asks again after kNeedMore scan only the bytes
// it added: kNeedMore sets it to the bytes after pos already looked at, every
// other answer sets it to 0; pass 0 for a line not looked at before.
enum class LineSplit { kLine, kNeedMore, kEnd };
LineSplit SplitNextLine(std::string_view bytes, size_t pos, bool complete, std::string_view& line,
                        size_t& line_end, size_t& next, bool& ctrl_z, size_t& scanned);

}  // namespace tnvx
