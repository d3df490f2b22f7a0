#include "records/index_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "files/files.h"
#include "files/names.h"
#include "files/text.h"
#include "filters/capture_engine.h"

namespace tnvx {

void RecordIndex::Reset() {
  slots.assign(static_cast<size_t>(kIndexSlots) + 1, IndexEntry{});
  count = 0;
  current = 0;
}

RecordSpan ReadRecordLines(const IndexEntry& entry) {
  if (entry.record == 1) return {0, entry.end_line, entry.start_line};
  return {entry.position, entry.end_line - entry.start_line, 1};
}

bool IsRecordHeaderLine(std::string_view line) {
  return line.find(kRecordHead) != std::string_view::npos;
}

// ---- building ----------------------------------------------------------------

namespace {
// Progress is told every so many lines: a screen shows it a few dozen times a second at
// most, and a call per line would cost more than the scan itself.
constexpr int64_t kProgressStep = 128;
}  // namespace

IndexScanResult BuildRecordIndex(LineSource& source, RecordIndex& index,
                                 const IndexProgress& progress, int64_t line_limit) {
  index.slots.assign(1, IndexEntry{});
  index.count = 0;
  index.current = 0;
  IndexScanResult result;
  IndexScanProgress p;
  int64_t previous_end = -1;  // line end of the line before the current one
  std::string_view line;
  while (source.Next(line)) {
    ++p.lines_read;
    if (p.lines_read > line_limit) {
      p.over_limit = true;
      if (progress && p.lines_read % kProgressStep == 0) progress(p);
      continue;
    }
    p.lines_processed = p.lines_read;
    if (IsRecordHeaderLine(line)) {
      ++p.records;
      IndexEntry entry;
      entry.record = p.records;
      if (p.records == 1) {
        entry.start_line = p.lines_read;
        entry.offset = source.LineEnd();
        entry.position = 0;
      } else {
        entry.start_line = p.lines_read - 1;
        entry.offset = previous_end;
        entry.position = source.LineStart();
      }
      index.slots.back().end_line = std::max<int64_t>(p.lines_read - 1, 1);
      index.slots.push_back(entry);
    }
    previous_end = source.LineEnd();
    if (progress && p.lines_read % kProgressStep == 0) progress(p);
  }
  if (source.Error() != 0) {
    index.slots.assign(1, IndexEntry{});
    result.error = source.Error();
    return result;
  }
  if (progress) progress(p);
  result.total_lines = p.lines_read;
  result.processed_lines = p.lines_processed;
  result.over_limit = p.over_limit;
  if (p.records > 0) index.slots.back().end_line = p.lines_read;
  // A record that reaches the limit may go on past it: it is dropped.
  index.count = p.records;
  if (line_limit != kNoLineLimit && p.lines_read >= line_limit && index.count > 0) --index.count;
  index.slots.resize(static_cast<size_t>(index.count) + 1);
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
  if (sequential_) {
    sequential_ = false;
    if (source_.Next(line_) && source_.LineStart() == span.position) {
      pending_ = true;
      return true;
    }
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
  if (start > length) return 0;
  // Windows overlap by the target's length, so each must be longer than the target.
  const int64_t window = std::min(length, std::max(kFindWindow, target_length + 1));
  std::vector<char> buffer(static_cast<size_t>(window));
  int64_t pos = start - 1;
  for (;;) {
    const int64_t want = std::min(window, length - pos);
    const size_t got = file.ReadAt(pos, buffer.data(), static_cast<size_t>(want));
    const int found = InstrWildNoCase(1, std::string_view(buffer.data(), got), target);
    if (found != 0) return found + pos;
    if (pos + window >= length || static_cast<int64_t>(got) < want) return 0;
    pos += window - target_length;
  }
}

// ---- the index file ------------------------------------------------------------

void ScrambleText(std::string& text, std::string_view key) {
  if (key.empty() || key.size() > 44) return;
  std::string work(key);
  size_t j = 0;
  for (char& c : text) {
    work[j] = static_cast<char>(static_cast<unsigned char>(work[j]) + kIndexKeyStep);
    c = static_cast<char>(c ^ work[j]);
    j = (j + 1) % work.size();
  }
}

namespace {

constexpr size_t kFieldWidth = 15;

std::string ScrambledNumber(int64_t value) {
  std::string text = NumberValue(value);
  ScrambleText(text);
  return text;
}

void AppendField(std::string& line, int64_t value) {
  line += ScrambledNumber(value);
  if (line.size() % kFieldWidth != 0) line.append(kFieldWidth - line.size() % kFieldWidth, ' ');
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A scrambled number as the index file holds it: unscrambled it is a blank or a minus sign
// followed by 1 to 18 digits. False for anything else.
bool ReadScrambledNumber(std::string_view scrambled, int64_t& value) {
  std::string text(scrambled);
  ScrambleText(text);
  if (text.size() < 2 || text.size() > 19 || (text[0] != ' ' && text[0] != '-')) return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  value = NumericValue(text);
  return true;
}

IndexLoad Refuse(RecordIndex& index, IndexRefusal refusal, int error = 0) {
  index.Reset();
  return {refusal, error};
}

}  // namespace

bool WriteRecordIndex(ByteSink& out, const RecordIndex& index, int64_t current,
                      const IndexSaveProgress& progress) {
  std::string line = ScrambledNumber(index.count);
  line += kCrLf;
  line += ScrambledNumber(current);
  line += kCrLf;
  if (!out.Write(line)) return false;
  for (int64_t r = 1; r <= index.count; ++r) {
    if (progress) progress(r);
    const IndexEntry& e = index.slots[static_cast<size_t>(r)];
    line.clear();
    AppendField(line, r);
    AppendField(line, e.start_line);
    AppendField(line, e.end_line);
    line += ScrambledNumber(e.offset);
    line += kCrLf;
    if (!out.Write(line)) return false;
  }
  return out.Write(kCrLf);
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
  }
  return "";
}

IndexLoad ParseRecordIndex(std::string_view bytes, RecordIndex& index) {
  index.Reset();
  MemoryLineSource source(bytes);
  std::string_view line;
  int64_t count = 0;
  int64_t current = 0;
  if (!source.Next(line)) return Refuse(index, IndexRefusal::kShort);
  if (!ReadScrambledNumber(line, count)) return Refuse(index, IndexRefusal::kDamaged);
  // No tool saves the index of a file without records; one saying so would hide them all.
  if (count < 1 || count > kIndexLineLimit) return Refuse(index, IndexRefusal::kBadCount);
  if (!source.Next(line)) return Refuse(index, IndexRefusal::kShort);
  if (!ReadScrambledNumber(line, current)) return Refuse(index, IndexRefusal::kDamaged);

  std::vector<IndexEntry> slots(static_cast<size_t>(count) + 1);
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
    if (slot < 1 || slot > count || slots[static_cast<size_t>(slot)].record != 0)
      return Refuse(index, IndexRefusal::kBadSlot);
    slots[static_cast<size_t>(slot)] = IndexEntry{slot, values[1], values[2], values[3], -1};
  }
  if (!source.Next(line)) return Refuse(index, IndexRefusal::kShort);
  if (!line.empty() || source.Next(line)) return Refuse(index, IndexRefusal::kDamaged);

  // What a scan can give: lines within the limit, each record at least its header line, the
  // next record's start line where this one ends, offsets rising.
  for (int64_t r = 1; r <= count; ++r) {
    const IndexEntry& e = slots[static_cast<size_t>(r)];
    const bool lines_ok = e.start_line >= 1 && e.end_line >= 1 && e.start_line <= kIndexLineLimit &&
                          e.end_line <= kIndexLineLimit &&
                          (r == 1 ? e.end_line >= e.start_line : e.end_line > e.start_line);
    const IndexEntry& before = slots[static_cast<size_t>(r - 1)];
    const bool chained = r == 1 || (before.end_line == e.start_line && e.offset >= 0 &&
                                    (r == 2 || e.offset > before.offset));
    if (!lines_ok || !chained) return Refuse(index, IndexRefusal::kBadValues);
  }
  index.slots = std::move(slots);
  index.count = count;
  index.current = current;
  return {};
}

IndexLoad LoadRecordIndex(std::string_view index_file, RecordIndex& index) {
  index.Reset();
  const int64_t size = SizeOfFile(index_file);
  if (size < 0) return Refuse(index, IndexRefusal::kUnreadable, DosErrorNumber());
  if (size > kMaxIndexFileBytes) return Refuse(index, IndexRefusal::kTooLarge);
  std::string bytes;
  if (!ReadWholeFile(index_file, bytes))
    return Refuse(index, IndexRefusal::kUnreadable, DosErrorNumber());
  if (static_cast<int64_t>(bytes.size()) > kMaxIndexFileBytes)
    return Refuse(index, IndexRefusal::kTooLarge);
  return ParseRecordIndex(bytes, index);
}

IndexLoad FitRecordIndex(LineSource& record_file, RecordIndex& index, int64_t line_limit) {
  if (index.count == 0) return {};
  auto failed = [&]() {
    const int error = record_file.Error();
    return error != 0 ? Refuse(index, IndexRefusal::kUnreadable, error)
                      : Refuse(index, IndexRefusal::kStale);
  };
  auto slot = [&](int64_t r) -> IndexEntry& { return index.slots[static_cast<size_t>(r)]; };
  // Record 1's header line is its start line; every later record's the line after it.
  auto header_line = [&](int64_t r) {
    return r == 1 ? slot(1).start_line : slot(r).start_line + 1;
  };
  if (!record_file.Seek(0)) return failed();
  // Every line of the records is read: the header lines must stand exactly where the index
  // has them, and no other, so each record has the lines the index gives it. A record file
  // of the same size with a line joined or split does not fit.
  std::string_view line;
  int64_t header_of = 1;  // the record whose header line comes next
  int64_t offset_of = 1;  // the record whose start line comes next
  const int64_t last_line = slot(index.count).end_line;
  for (int64_t n = 1; n <= last_line; ++n) {
    if (!record_file.Next(line)) return failed();
    const bool header = header_of <= index.count && n == header_line(header_of);
    if (IsRecordHeaderLine(line) != header) return failed();
    if (header) {
      slot(header_of).position = header_of == 1 ? 0 : record_file.LineStart();
      ++header_of;
    }
    // Records 1 and 2 may share their start line.
    for (; offset_of <= index.count && slot(offset_of).start_line == n; ++offset_of)
      if (record_file.LineEnd() != slot(offset_of).offset) return failed();
  }
  if (header_of <= index.count || offset_of <= index.count) return failed();
  // What follows the last record is what a scan leaves out: nothing, or, in a file that
  // reaches the line limit, the record it dropped there and no other header within the limit.
  if (!record_file.Next(line)) {
    if (record_file.Error() != 0) return failed();
    return last_line < line_limit ? IndexLoad{} : failed();
  }
  if (!IsRecordHeaderLine(line) || last_line + 1 > line_limit) return failed();
  for (int64_t n = last_line + 2; n <= line_limit; ++n)
    if (!record_file.Next(line) || IsRecordHeaderLine(line)) return failed();
  return {};
}

}  // namespace tnvx
