#include "viewer/line_table_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/files.h"

namespace tnvx {

namespace {

constexpr char kCtrlZ = 26;
constexpr int64_t kAlign = 4096;

}  // namespace

// ---- BlockFile ------------------------------------------------------------------

BlockFile::~BlockFile() {
  Close();
}

bool BlockFile::Open(std::string_view name) {
  Close();
  SetDosError(0);
  const std::string path = ResolveName(name);
  // Not blocking in open, so a FIFO given as a name is refused, not waited on.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetDosError(ErrnoToDosError(errno, path));
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetDosError(S_ISDIR(st.st_mode) ? kErrorAccessDenied : kErrorNotRegularFile);
    return false;
  }
  // The shared reader's open as well: its checks and the tests' fault seam
  // apply to this file as to every other one the program reads.
  {
    LineReader probe;
    if (!probe.Open(path)) {
      ::close(fd);
      return false;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  block_offset_ = 0;
  block_length_ = 0;
  SetDosError(0);
  return true;
}

void BlockFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  block_length_ = 0;
  std::string().swap(block_);
}

bool BlockFile::Fetch(int64_t offset, std::string_view& bytes) {
  bytes = {};
  if (fd_ < 0 || offset < 0) {
    SetDosError(kErrorInvalidHandle);
    return false;
  }
  if (offset < block_offset_ || offset >= block_offset_ + static_cast<int64_t>(block_length_)) {
    // Aligned, so stepping back a little (a page up) stays in the block.
    const int64_t at = offset - offset % kAlign;
    if (block_.size() != kBlockSize) block_.resize(kBlockSize);
    ssize_t n;
    do {
      n = ::pread(fd_, block_.data(), block_.size(), static_cast<off_t>(at));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      block_length_ = 0;
      SetDosError(ErrnoToDosError(errno));
      return false;
    }
    block_offset_ = at;
    block_length_ = static_cast<size_t>(n);
    if (offset >= block_offset_ + static_cast<int64_t>(block_length_)) return true;  // end of file
  }
  const size_t from = static_cast<size_t>(offset - block_offset_);
  bytes = std::string_view(block_.data() + from, block_length_ - from);
  return true;
}

// ---- counting -----------------------------------------------------------------

int64_t CountViewLines(std::string_view name) {
  BlockFile file;
  if (!file.Open(name)) return -1;
  int64_t count = 0;
  int64_t offset = 0;
  char last = '\n';
  for (;;) {
    std::string_view bytes;
    if (!file.Fetch(offset, bytes)) return -1;
    if (bytes.empty()) break;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
      ++count;
      ++p;
    }
    last = bytes.back();
    offset += static_cast<int64_t>(bytes.size());
  }
  // A last line without a line end.
  if (offset > 0 && last != '\n') ++count;
  SetDosError(0);
  return count;
}

// ---- DisplayFilter ----------------------------------------------------------------

void DisplayFilter::Apply(std::string_view piece, std::string& out) {
  for (char c : piece) {
    if (c == '\t') {
      const int64_t blanks = 8 - column_ % 8;
      out.append(static_cast<size_t>(blanks), ' ');
      column_ += blanks;
      continue;
    }
    if (strip_) {
      c = static_cast<char>(c & 0x7f);
      if (c < 32) c = ' ';
    }
    out.push_back(c);
    ++column_;
  }
}

// ---- LineTable -------------------------------------------------------------------

LineTable::LineTable(int64_t limit) : limit_(limit) {}

bool LineTable::Open(std::string_view name) {
  Close();
  return file_.Open(name);
}

void LineTable::Close() {
  file_.Close();
  std::vector<Line>().swap(lines_);
  next_start_ = 0;
  at_end_ = false;
  longest_ = 0;
  error_ = 0;
}

bool LineTable::Fail() {
  error_ = DosErrorNumber();
  if (error_ == 0) error_ = kErrorOther;
  return false;
}

bool LineTable::IndexNext() {
  if (!file_.IsOpen() || Complete()) return false;
  const int64_t start = next_start_;
  int64_t pos = start;
  // The last two bytes before the line end, for the CR of a CR LF and a
  // Ctrl-Z before it, even when they lie in an earlier block.
  char last = 0, before_last = 0;
  bool line_end = false;
  for (;;) {
    std::string_view bytes;
    if (!file_.Fetch(pos, bytes)) return Fail();
    if (bytes.empty()) break;
    const char* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
    const size_t n = lf ? static_cast<size_t>(lf - bytes.data()) : bytes.size();
    if (n >= 2) {
      before_last = bytes[n - 2];
      last = bytes[n - 1];
    } else if (n == 1) {
      before_last = last;
      last = bytes[0];
    }
    pos += static_cast<int64_t>(n);
    if (lf) {
      line_end = true;
      break;
    }
  }
  if (!line_end && pos == start) {
    at_end_ = true;  // no further byte: no further line
    return false;
  }
  int64_t end = pos;
  if (line_end && end > start && last == '\r') {
    --end;
    last = before_last;
  }
  if (end > start && last == kCtrlZ) --end;
  lines_.push_back({start, end - start});
  longest_ = std::max(longest_, end - start);
  if (!line_end) {
    next_start_ = pos;
    at_end_ = true;
    return true;
  }
  next_start_ = pos + 1;
  std::string_view ahead;
  if (!file_.Fetch(next_start_, ahead)) return Fail();
  if (ahead.empty()) at_end_ = true;
  return true;
}

bool LineTable::IndexTo(int64_t line, const std::function<void(int64_t)>& progress) {
  while (Indexed() < line && IndexNext())
    if (progress) progress(Indexed());
  return error_ == 0;
}

bool LineTable::Have(int64_t line) {
  if (line < 1) return false;
  while (Indexed() < line)
    if (!IndexNext()) return false;
  return true;
}

bool LineTable::ForEachPiece(int64_t line, int64_t first,
                             const std::function<bool(std::string_view)>& piece) {
  if (!Have(line)) return error_ == 0;
  const Line& l = lines_[static_cast<size_t>(line - 1)];
  first = std::max<int64_t>(first, 1);
  int64_t pos = l.start + first - 1;
  const int64_t end = l.start + l.length;
  while (pos < end) {
    std::string_view bytes;
    if (!file_.Fetch(pos, bytes)) return Fail();
    if (bytes.empty()) break;  // the file was cut short since it was indexed
    bytes = bytes.substr(0, static_cast<size_t>(std::min<int64_t>(end - pos, bytes.size())));
    pos += static_cast<int64_t>(bytes.size());
    if (!piece(bytes)) break;
  }
  return true;
}

bool LineTable::Slice(int64_t line, int64_t first, size_t count, std::string& out) {
  out.clear();
  return ForEachPiece(line, first, [&](std::string_view bytes) {
    out.append(bytes.substr(0, count - out.size()));
    return out.size() < count;
  });
}

// ---- reading as shown and searched ------------------------------------------------

bool ShownPart(LineTable& table, int64_t line, int64_t first, size_t width, std::string& out,
               DisplayFilter* filter) {
  if (!filter) return table.Slice(line, first, width, out);
  // Columns count in the expanded line, so the line is filtered from its start.
  out.clear();
  filter->Reset();
  std::string expanded;
  const size_t skip = static_cast<size_t>(std::max<int64_t>(first, 1) - 1);
  size_t seen = 0;  // expanded characters before `expanded`
  return table.ForEachPiece(line, 1, [&](std::string_view bytes) {
    expanded.clear();
    filter->Apply(bytes, expanded);
    const size_t from = skip > seen ? std::min(skip - seen, expanded.size()) : 0;
    out.append(std::string_view(expanded).substr(from, width - out.size()));
    seen += expanded.size();
    return out.size() < width;
  });
}

int64_t FindInLine(LineTable& table, int64_t line, int64_t after, std::string_view text, bool fold,
                   DisplayFilter* filter) {
  if (text.empty()) return 0;
  after = std::max<int64_t>(after, 0);
  // `window` holds the line as searched from position `base` (0-based) on;
  // after each piece only the bytes a match could still start in are kept.
  std::string window;
  std::string folded;
  // Positions count in the filtered line, so a filtered line is read whole.
  int64_t base = filter ? 0 : after;
  if (filter) filter->Reset();
  int64_t found = 0;
  const bool ok = table.ForEachPiece(line, base + 1, [&](std::string_view bytes) {
    if (fold) {
      folded.assign(bytes);
      for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      bytes = folded;
    }
    if (filter)
      filter->Apply(bytes, window);
    else
      window.append(bytes);
    const size_t from = after > base ? static_cast<size_t>(after - base) : 0;
    const size_t at = window.find(text, from);
    if (at != std::string::npos) {
      found = base + static_cast<int64_t>(at) + 1;
      return false;
    }
    const size_t keep = text.size() - 1;
    if (window.size() > keep) {
      const size_t drop = window.size() - keep;
      window.erase(0, drop);
      base += static_cast<int64_t>(drop);
    }
    return true;
  });
  return ok ? found : -1;
}

}  // namespace tnvx
