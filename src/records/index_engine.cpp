#include "records/index_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "files/block.h"
#include "files/bytes.h"
#include "files/files.h"
#include "files/names.h"
#include "files/text.h"
#include "filters/capture_engine.h"

namespace tnvx {

// ---- the index in memory ------------------------------------------------------------

void IndexSlots::AddChunk() {
  if ((size_ >> kShift) < chunks_.size()) return;  // resized down into it before
  chunks_.emplace_back();
  // A second chunk means a large index: the chunks after the first are made whole at once.
  if (chunks_.size() > 1) chunks_.back().reserve(kChunk);
}

void IndexSlots::resize(size_t n) {
  if (n < size_) {
    chunks_.resize((n + kMask) >> kShift);
    if (!chunks_.empty()) chunks_.back().resize(n - ((chunks_.size() - 1) << kShift));
    size_ = n;
    return;
  }
  while (size_ < n) {
    if ((size_ >> kShift) == chunks_.size()) chunks_.emplace_back();
    std::vector<IndexEntry>& chunk = chunks_.back();
    const size_t take = std::min(n - size_, kChunk - chunk.size());
    chunk.resize(chunk.size() + take);
    size_ += take;
  }
}

void IndexSlots::assign(size_t n, const IndexEntry& entry) {
  clear();
  for (size_t i = 0; i < n; ++i) push_back(entry);
}

void IndexSlots::clear() {
  chunks_.clear();
  size_ = 0;
}

void RecordIndex::Reset() {
  // One element more than the record slots, so that record r sits at slots[r] and slot 0 stays a
  // placeholder.
  slots.assign(static_cast<size_t>(kIndexSlots) + 1, IndexEntry{});
  count = 0;
  current = 0;
}

RecordSpan ReadRecordLines(const RecordIndex& index, int64_t record) {
  const IndexEntry& entry = index.slots[static_cast<size_t>(record)];
  if (record == 1) return {0, entry.end_line, entry.start_line};
  return {entry.position, entry.end_line - entry.start_line, 1};
}

bool IsRecordHeaderLine(std::string_view line) {
  return line.find(kRecordHead) != std::string_view::npos;
}

// ---- scanning ------------------------------------------------------------------

namespace {

// A source read a line at a time tells its progress every so many lines: a screen shows it a
// few dozen times a second at most, and a call per line would cost more than the scan.
constexpr int64_t kProgressStep = 128;

// The records a scan finds, one header line at a time: each header line becomes its index
// entry, which goes to `emit(record, entry)` once its end line is known (at the next header
// line, or at the end of the file). Which records a scan keeps is decided here, for building
// an index and for checking a loaded one alike.
template <typename Emit>
class RecordScan {
 public:
  RecordScan(int64_t line_limit, Emit& emit) : limit_(line_limit), emit_(emit) {}

  // The header line `n`: its first byte, the line end of the line before it and its own.
  // False when `emit` wants no more.
  bool Header(int64_t n, int64_t line_start, int64_t previous_end, int64_t own_end) {
    IndexEntry entry;
    if (++records_ == 1) {
      entry.start_line = n;
      entry.offset = own_end;
      entry.position = 0;
    } else {
      entry.start_line = n - 1;
      entry.offset = previous_end;
      entry.position = line_start;
      pending_.end_line = std::max<int64_t>(n - 1, 1);
      if (!emit_(records_ - 1, pending_)) return false;
    }
    pending_ = entry;
    return true;
  }
  // After the last line: the last record runs to the end of the file, unless the file
  // reaches the limit, where it may be cut off and is dropped. The records kept; `refused`
  // tells that `emit` refused the last.
  int64_t Finish(int64_t total_lines, bool& refused) {
    refused = false;
    if (records_ == 0) return 0;
    if (limit_ != kNoLimit && total_lines >= limit_) return records_ - 1;
    pending_.end_line = total_lines;
    refused = !emit_(records_, pending_);
    return records_;
  }
  int64_t Records() const { return records_; }

 private:
  const int64_t limit_;
  Emit& emit_;
  int64_t records_ = 0;
  IndexEntry pending_;
};

struct ScanEnd {
  int64_t lines = 0;     // every line of the file, by the line rule
  int error = 0;         // of a failed read
  bool stopped = false;  // the scan's emitter wanted no more
};

// The line end of the line that the LF at `lf` ends, as a file offset: the CR of a CR LF, or
// the LF. `first` is where the bytes held begin (a line start).
int64_t LineEndAt(const char* first, int64_t base, const char* lf) {
  return base + (lf - first) - ((lf > first && lf[-1] == '\r') ? 1 : 0);
}

// The whole source from its first byte, a block of whole lines at a time: the header lines
// are found by a vectorised search for their text and the lines between them counted, never
// looked at one by one. Within the limit every header line goes to `scan`, past it the lines
// are counted.
template <typename Scan>
ScanEnd ScanBlocks(LineSource& source, int64_t limit, Scan& scan, const IndexProgress& progress) {
  using line_rule::kCtrlZ;
  ScanEnd end;
  int64_t base = 0;          // file offset of the block's first byte
  int64_t lines = 0;         // lines ended by a LF so far
  int64_t carried_end = -1;  // line end of the last line of the blocks before
  bool looking = true;       // within the limit: header lines are looked for
  bool open_line = false;    // bytes after the last LF: a last line without a line end
  LineBlock block;
  while (source.NextBlock(block)) {
    const char* const first = block.begin;
    const char* const stop = block.end;
    const char* p = first;         // a line start
    const char* input_end = stop;  // where a Ctrl-Z ends the input
    while (p < stop) {
      if (!looking) {
        const bytes::CountedUntil rest = bytes::CountUntil(p, stop, kCtrlZ, '\n');
        lines += rest.counted;
        input_end = rest.at;
        break;
      }
      const bytes::FoundCounting found = bytes::FindCounting(p, stop, kRecordHead, '\n', kCtrlZ);
      lines += found.counted;
      if (found.at == stop || found.stopped) {
        input_end = found.at;
        break;
      }
      const char* hit = found.at;
      const auto* lf_before = static_cast<const char*>(::memrchr(p, '\n', hit - p));
      const char* line_start = lf_before ? lf_before + 1 : p;
      const int64_t n = lines + 1;
      if (n > limit) {
        looking = false;
        p = line_start;
        continue;
      }
      const int64_t previous_end =
          line_start > first ? LineEndAt(first, base, line_start - 1) : carried_end;
      // The header line ends at its LF, at a Ctrl-Z, or with the input.
      const char* line_end = line_rule::FindLfOrCtrlZ(hit, stop);
      const bool lf = line_end != stop && *line_end == '\n';
      const int64_t own_end = lf ? LineEndAt(first, base, line_end) : base + (line_end - first);
      if (!scan.Header(n, base + (line_start - first), previous_end, own_end)) {
        end.stopped = true;
        return end;
      }
      if (!lf) {
        input_end = line_end;
        break;
      }
      ++lines;
      p = line_end + 1;
    }
    const bool ctrl_z = input_end != stop;
    open_line = input_end > first && input_end[-1] != '\n';
    if (!ctrl_z && stop > first && stop[-1] == '\n') carried_end = LineEndAt(first, base, stop - 1);
    base += stop - first;
    if (progress) {
      const int64_t read = lines + (open_line ? 1 : 0);
      progress({read, std::min(read, limit), scan.Records(), read > limit});
    }
    if (ctrl_z) break;
  }
  end.lines = lines + (open_line ? 1 : 0);
  end.error = source.Error();
  return end;
}

// The same for a source that hands out its lines one at a time.
template <typename Scan>
ScanEnd ScanLines(LineSource& source, int64_t limit, Scan& scan, const IndexProgress& progress) {
  ScanEnd end;
  int64_t previous_end = -1;
  std::string_view line;
  while (source.Next(line)) {
    const int64_t n = ++end.lines;
    if (n <= limit && IsRecordHeaderLine(line) &&
        !scan.Header(n, source.LineStart(), previous_end, source.LineEnd())) {
      end.stopped = true;
      return end;
    }
    previous_end = source.LineEnd();
    if (progress && n % kProgressStep == 0)
      progress({n, std::min(n, limit), scan.Records(), n > limit});
  }
  end.error = source.Error();
  return end;
}

template <typename Scan>
ScanEnd ScanRecordFile(LineSource& source, int64_t limit, Scan& scan,
                       const IndexProgress& progress) {
  if (!source.Seek(0)) return {0, FailureNumber(source.Error()), false};
  return source.ReadsBlocks() ? ScanBlocks(source, limit, scan, progress)
                              : ScanLines(source, limit, scan, progress);
}

}  // namespace

// ---- building ----------------------------------------------------------------

IndexScanResult BuildRecordIndex(LineSource& source, RecordIndex& index,
                                 const IndexProgress& progress, int64_t line_limit) {
  index.slots.assign(1, IndexEntry{});
  index.count = 0;
  index.current = 0;
  auto keep = [&](int64_t, const IndexEntry& entry) {
    index.slots.push_back(entry);
    return true;
  };
  RecordScan<decltype(keep)> scan(line_limit, keep);
  const ScanEnd end = ScanRecordFile(source, line_limit, scan, progress);
  IndexScanResult result;
  if (end.error != 0) {
    index.slots.assign(1, IndexEntry{});
    result.error = end.error;
    return result;
  }
  bool refused = false;
  index.count = scan.Finish(end.lines, refused);
  index.slots.resize(static_cast<size_t>(index.count) + 1);
  result.total_lines = end.lines;
  result.processed_lines = std::min(end.lines, line_limit);
  result.over_limit = end.lines > line_limit;
  if (progress) progress({end.lines, result.processed_lines, scan.Records(), result.over_limit});
  return result;
}

// ---- reading records ---------------------------------------------------------

bool RecordLineReader::Start(const RecordSpan& span) {
  left_ = span.lines;
  handed_ = 0;
  header_line_ = span.header_line;
  changed_ = 0;
  pending_ = false;
  if (span.lines <= 0) return true;
  // After a record read to its end, the source should stand at the next one. One line is read to
  // find out: if it starts at the wanted position it is kept for Next, otherwise the seek below
  // corrects the place. The flag is cleared first, so a record abandoned halfway makes the next
  // Start seek.
  if (sequential_) {
    sequential_ = false;
    if (source_.Next(line_) && source_.LineStart() == span.position) {
      pending_ = true;
      return true;
    }
    // The end of the file is not a failure here: the wanted record may lie further up.
    if (source_.Error() != 0) return false;
  }
  return source_.Seek(span.position);
}

bool RecordLineReader::Next(std::string_view& line) {
  if (left_ <= 0 || changed_ != 0) return false;
  if (pending_) {
    pending_ = false;
    line = line_;
  } else if (!source_.Next(line)) {
    if (source_.Error() == 0) changed_ = kRecordFileChanged;  // the file got shorter
    return false;
  }
  // A record ends where the next one starts: a header line anywhere but at the record's own
  // place means the record is no longer where the index says.
  if (IsRecordHeaderLine(line) != (++handed_ == header_line_)) {
    changed_ = kRecordFileChanged;
    return false;
  }
  if (--left_ == 0) sequential_ = true;
  return true;
}

// ---- FindInFile ----------------------------------------------------------------

namespace {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) {
    // Non-blocking, so a FIFO cannot hang the open; only regular files are searched.
    do {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd_ < 0 && errno == EINTR);
    // Checks the open descriptor rather than the path, so the type and length belong to the very
    // file that will be read.
    struct stat st;
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) length_ = st.st_size;
  }
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  bool ok() const { return fd_ >= 0; }
  int64_t length() const { return length_; }
  // Up to size bytes at offset; fewer when the file ends (or shrank) first.
  size_t ReadAt(int64_t offset, char* data, size_t size) const {
    size_t done = 0;
    // One pread may deliver less than was asked for, so reading goes on until the buffer is full.
    // An error and the end of the file both end it with a short count.
    while (done < size) {
      ssize_t n = ::pread(fd_, data + done, size - done, offset + static_cast<int64_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

 private:
  int fd_ = -1;
  int64_t length_ = 0;
};

constexpr int64_t kFindWindow = 4096;

}  // namespace

int64_t FindInFile(std::string_view file_name, std::string_view target, int64_t start) {
  const ReadOnlyFile file(ResolveName(file_name));
  if (!file.ok()) return -1;
  const int64_t length = file.length();
  const auto target_length = static_cast<int64_t>(target.size());
  if (length < 1 || target_length > length) return 0;
  if (start < 1) start = 1;
  // From here on pos stays below length, so a window asks for at least one byte.
  if (start > length) return 0;
  // Windows overlap by the target's length, so each must be longer than the target.
  const int64_t window = std::min(length, std::max(kFindWindow, target_length + 1));
  std::vector<char> buffer(static_cast<size_t>(window));
  int64_t pos = start - 1;
  for (;;) {
    const int64_t want = std::min(window, length - pos);
    const size_t got = file.ReadAt(pos, buffer.data(), static_cast<size_t>(want));
    const int found = InstrWildNoCase(1, std::string_view(buffer.data(), got), target);
    // The match is 1-based within the window and pos is 0-based, so the sum is 1-based in the
    // file.
    if (found != 0) return found + pos;
    // A short read means the file shrank after its length was taken; going on would search past
    // its end.
    if (pos + window >= length || static_cast<int64_t>(got) < want) return 0;
    // Steps back by the target's length so that a match across the edge is found. With 4096-byte
    // windows and a 10-byte target, the second starts at 4086; a match at offset 4087 is found
    // there as 2 and returned as 4088.
    pos += window - target_length;
  }
}

// ---- the index file ------------------------------------------------------------

void ScrambleText(std::string& text, std::string_view key) {
  if (key.empty() || key.size() > 44) return;
  // The key changes as it is used, so each call works on a fresh copy. A text must therefore be
  // unscrambled from its own first byte, one field at a time.
  std::string work(key);
  size_t j = 0;
  for (char& c : text) {
    // Adding 128 modulo 256 flips the top bit, so each key byte alternates between two values as
    // the key comes round. The same sequence on the second call undoes the XOR.
    work[j] = static_cast<char>(static_cast<unsigned char>(work[j]) + kIndexKeyStep);
    c = static_cast<char>(c ^ work[j]);
    j = (j + 1) % work.size();
  }
}

namespace {

constexpr size_t kFieldWidth = 15;
// A number as the index file reads it: a blank or a minus sign and at most 18 digits. One
// written may have a digit more (the most negative number).
constexpr size_t kLongestNumber = 19;
constexpr size_t kLongestWritten = kLongestNumber + 1;

// What ScrambleText does to each position of a text with the index key, worked out once:
// position i meets key byte i mod 8 after the step was added to it i / 8 + 1 times.
constexpr std::array<unsigned char, kLongestWritten> ScrambleTable() {
  std::array<unsigned char, kLongestWritten> table{};
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = static_cast<unsigned char>(static_cast<unsigned char>(kIndexKey[i % kIndexKey.size()]) +
                                          kIndexKeyStep * (i / kIndexKey.size() + 1));
  return table;
}
constexpr std::array<unsigned char, kLongestWritten> kScramble = ScrambleTable();

// Writes `value` as a scrambled number at `out`; the bytes written.
size_t PutScrambledNumber(char* out, int64_t value) {
  char* p = out;
  *p++ = value < 0 ? '-' : ' ';
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  p = std::to_chars(p, out + kLongestWritten, magnitude).ptr;
  const auto n = static_cast<size_t>(p - out);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(out[i] ^ kScramble[i]);
  return n;
}

std::string ScrambledNumber(int64_t value) {
  char text[kLongestWritten];
  return std::string(text, PutScrambledNumber(text, value));
}

// Padding is added after scrambling, so it has to go before unscrambling. With the default key no
// sign or digit scrambles to a blank, so no part of a number is lost. A field of blanks gives an
// empty text, which the number reader refuses.
std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A scrambled number as the index file holds it: unscrambled it is a blank or a minus sign
// followed by 1 to 18 digits. False for anything else.
bool ReadScrambledNumber(std::string_view scrambled, int64_t& value) {
  if (scrambled.size() < 2 || scrambled.size() > kLongestNumber) return false;
  const auto sign = static_cast<char>(scrambled[0] ^ kScramble[0]);
  if (sign != ' ' && sign != '-') return false;
  int64_t n = 0;
  for (size_t i = 1; i < scrambled.size(); ++i) {
    const auto digit = static_cast<char>(scrambled[i] ^ kScramble[i]);
    if (digit < '0' || digit > '9') return false;
    n = n * 10 + (digit - '0');
  }
  value = sign == '-' ? -n : n;
  return true;
}

// Resets and reports in one step, so that a refusal cannot leave a half-filled index behind.
IndexLoad Refuse(RecordIndex& index, IndexRefusal refusal, int error = 0) {
  index.Reset();
  return {refusal, error};
}

}  // namespace

bool WriteRecordIndex(ByteSink& sink, const RecordIndex& index, int64_t current,
                      const IndexSaveProgress& progress) {
  // A line built in place a record, handed on in whole pieces: an index of millions of
  // records is written in the time of a copy of its bytes.
  BufferedSink out(sink);
  std::string head = ScrambledNumber(index.count);
  head += kCrLf;
  head += ScrambledNumber(current);
  head += kCrLf;
  out.Append(head);
  // Fields 1 to 3 padded to 15 bytes (a longer number pushes the next one on to the next
  // multiple of 15), field 4 and CR LF.
  constexpr size_t kLine = 4 * (kLongestWritten + kFieldWidth) + 2;
  for (int64_t r = 1; r <= index.count; ++r) {
    if (progress) progress(r);
    const IndexEntry& e = index.slots[static_cast<size_t>(r)];
    char* const line = out.Extend(kLine);
    size_t at = 0;
    for (const int64_t value : {r, e.start_line, e.end_line}) {
      at += PutScrambledNumber(line + at, value);
      const size_t field_end = (at + kFieldWidth - 1) / kFieldWidth * kFieldWidth;
      std::memset(line + at, ' ', field_end - at);
      at = field_end;
    }
    at += PutScrambledNumber(line + at, e.offset);
    line[at++] = '\r';
    line[at++] = '\n';
    out.Shrink(kLine - at);
    if (!out.Due()) return false;
  }
  out.Append(kCrLf);
  return out.Flush();
}

std::string IndexFileName(std::string_view record_file) {
  return OutputFileName(record_file, kIndexExtension);
}

int SaveRecordIndex(std::string_view index_file, const RecordIndex& index, int64_t current,
                    const IndexSaveProgress& progress) {
  SafeWriter out;
  if (!out.Open(index_file)) return DosErrorNumber();
  if (!WriteRecordIndex(out, index, current, progress)) return out.Error();
  if (!out.Commit()) return DosErrorNumber();
  return 0;
}

std::string_view RefusalText(IndexRefusal refusal) {
  switch (refusal) {
    case IndexRefusal::kNone:
      return "";
    case IndexRefusal::kUnreadable:
      return "it cannot be read.";
    case IndexRefusal::kTooLarge:
      return "it is too large for an index.";
    case IndexRefusal::kDamaged:
      return "it is damaged.";
    case IndexRefusal::kShort:
      return "it is shorter than its count.";
    case IndexRefusal::kBadCount:
      return "it holds an impossible count.";
    case IndexRefusal::kBadSlot:
      return "it holds a wrong record number.";
    case IndexRefusal::kBadValues:
      return "it has impossible line numbers.";
    case IndexRefusal::kStale:
      return "it does not fit the record file.";
    case IndexRefusal::kNeedsWholeFiles:
      return "it needs tnvx --whole-files.";
  }
  return "";
}

IndexLoad ParseRecordIndex(LineSource& source, RecordIndex& index, const FileLimits& limits,
                           int64_t max_count) {
  index.Reset();
  std::string_view line;
  int64_t count = 0;
  int64_t current = 0;
  if (!source.Next(line)) return Refuse(index, IndexRefusal::kShort);
  if (!ReadScrambledNumber(line, count)) return Refuse(index, IndexRefusal::kDamaged);
  // No tool saves the index of a file without records; one saying so would hide them all.
  if (count < 1) return Refuse(index, IndexRefusal::kBadCount);
  // More records than the file has room for: cut short, or a count no run could write.
  if (count > max_count)
    return Refuse(index, count > limits.records ? IndexRefusal::kBadCount : IndexRefusal::kShort);
  if (count > limits.records) return Refuse(index, IndexRefusal::kNeedsWholeFiles);
  if (!source.Next(line)) return Refuse(index, IndexRefusal::kShort);
  if (!ReadScrambledNumber(line, current)) return Refuse(index, IndexRefusal::kDamaged);

  IndexSlots slots;
  slots.resize(static_cast<size_t>(count) + 1);
  std::vector<bool> seen(static_cast<size_t>(count) + 1);
  for (int64_t i = 1; i <= count; ++i) {
    if (!source.Next(line) || line.empty()) return Refuse(index, IndexRefusal::kShort);
    if (line.size() <= 3 * kFieldWidth) return Refuse(index, IndexRefusal::kDamaged);
    int64_t values[4];
    for (size_t f = 0; f < 4; ++f) {
      const std::string_view field =
          f < 3 ? line.substr(f * kFieldWidth, kFieldWidth) : line.substr(3 * kFieldWidth);
      if (!ReadScrambledNumber(TrimBlanks(field), values[f]))
        return Refuse(index, IndexRefusal::kDamaged);
    }
    const int64_t slot = values[0];
    if (slot < 1 || slot > count || seen[static_cast<size_t>(slot)])
      return Refuse(index, IndexRefusal::kBadSlot);
    seen[static_cast<size_t>(slot)] = true;
    slots[static_cast<size_t>(slot)] = IndexEntry{values[1], values[2], values[3], -1};
  }
  if (!source.Next(line)) return Refuse(index, IndexRefusal::kShort);
  if (!line.empty() || source.Next(line)) return Refuse(index, IndexRefusal::kDamaged);

  // What a scan can give: each record at least its header line, the next record's start
  // line where this one ends, offsets rising; and, without --whole-files, lines within the
  // limit.
  bool past_limits = false;
  for (int64_t r = 1; r <= count; ++r) {
    const IndexEntry& e = slots[static_cast<size_t>(r)];
    const bool lines_ok = e.start_line >= 1 && e.end_line >= 1 &&
                          (r == 1 ? e.end_line >= e.start_line : e.end_line > e.start_line);
    const IndexEntry& before = slots[static_cast<size_t>(r - 1)];
    const bool chained = r == 1 || (before.end_line == e.start_line && e.offset >= 0 &&
                                    (r == 2 || e.offset > before.offset));
    if (!lines_ok || !chained) return Refuse(index, IndexRefusal::kBadValues);
    past_limits = past_limits || e.end_line > limits.record_lines;
  }
  if (past_limits) return Refuse(index, IndexRefusal::kNeedsWholeFiles);
  index.slots = std::move(slots);
  index.count = count;
  index.current = current;
  return {};
}

namespace {

// The shortest line of a record in an index file: three fields, a scrambled digit and a
// line end.
constexpr int64_t kShortestRecordLine = 3 * kFieldWidth + 3;

int64_t MostRecordsIn(int64_t bytes) {
  return bytes / kShortestRecordLine + 1;
}

// The count an index file's first line holds, read from its first bytes only; -1 when it
// holds none.
int64_t PeekRecordCount(std::string_view index_file) {
  BlockFile file;
  std::string_view bytes;
  if (!file.Open(index_file) || !file.Fetch(0, bytes)) return -1;
  const size_t end = bytes.substr(0, 64).find('\n');
  if (end == std::string_view::npos) return -1;
  std::string_view line = bytes.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  int64_t count = 0;
  return ReadScrambledNumber(line, count) ? count : -1;
}

}  // namespace

IndexLoad ParseRecordIndex(std::string_view bytes, RecordIndex& index, const FileLimits& limits) {
  MemoryLineSource source(bytes);
  return ParseRecordIndex(source, index, limits, MostRecordsIn(static_cast<int64_t>(bytes.size())));
}

IndexLoad LoadRecordIndex(std::string_view index_file, RecordIndex& index,
                          const FileLimits& limits) {
  index.Reset();
  const int64_t size = SizeOfFile(index_file);
  if (size < 0) return Refuse(index, IndexRefusal::kUnreadable, DosErrorNumber());
  // Too large for the limits; the index of a run with --whole-files says so.
  if (limits.records != kNoLimit && size > kMaxIndexFileBytes)
    return Refuse(index, PeekRecordCount(index_file) > limits.records
                             ? IndexRefusal::kNeedsWholeFiles
                             : IndexRefusal::kTooLarge);
  LineReader reader;
  if (!reader.Open(index_file)) return Refuse(index, IndexRefusal::kUnreadable, DosErrorNumber());
  const IndexLoad load = ParseRecordIndex(reader, index, limits, MostRecordsIn(size));
  if (load.refusal != IndexRefusal::kNone && reader.Error() != 0)
    return Refuse(index, IndexRefusal::kUnreadable, reader.Error());
  return load;
}

IndexLoad FitRecordIndex(LineSource& record_file, RecordIndex& index, int64_t line_limit) {
  if (index.count == 0) return {};
  // The file is scanned as it would be for a new index, and each record the scan gives
  // compared with the loaded one: the same lines and offsets, so a record file of the same
  // size with a line joined or split does not fit. The scan stops at the first difference.
  int64_t matched = 0;
  auto compare = [&](int64_t r, const IndexEntry& found) {
    if (r > index.count) return false;
    IndexEntry& e = index.slots[static_cast<size_t>(r)];
    if (e.start_line != found.start_line || e.end_line != found.end_line ||
        e.offset != found.offset)
      return false;
    e.position = found.position;
    matched = r;
    return true;
  };
  RecordScan<decltype(compare)> scan(line_limit, compare);
  const ScanEnd end = ScanRecordFile(record_file, line_limit, scan, {});
  if (end.error != 0) return Refuse(index, IndexRefusal::kUnreadable, end.error);
  bool refused = false;
  const int64_t kept = end.stopped ? 0 : scan.Finish(end.lines, refused);
  if (end.stopped || refused || kept != index.count || matched != index.count)
    return Refuse(index, IndexRefusal::kStale);
  return {};
}

}  // namespace tnvx
