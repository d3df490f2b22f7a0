#include "viewer/line_table_engine.h"

#include <algorithm>
#include <cstring>

#include "files/files.h"

namespace tnvx {

namespace {

constexpr char kCtrlZ = 26;

}  // namespace

// ---- counting -----------------------------------------------------------------

namespace {

// The lines of the file from `offset` (a line's start) to its end; -1 when a read fails.
int64_t CountLinesFrom(BlockFile& file, int64_t offset) {
  int64_t count = 0;
  const int64_t first = offset;
  char last = '\n';
  for (;;) {
    std::string_view bytes;
    if (!file.Fetch(offset, bytes)) return -1;
    if (bytes.empty()) break;
    // A counting pass, not a search per line end: as fast for a file of
    // nothing but line ends as for one of long lines.
    count += std::count(bytes.begin(), bytes.end(), '\n');
    last = bytes.back();
    offset += static_cast<int64_t>(bytes.size());
  }
  // A last line without a line end.
  if (offset > first && last != '\n') ++count;
  return count;
}

}  // namespace

int64_t CountViewLines(std::string_view name) {
  BlockFile file;
  if (!file.Open(name)) return -1;
  const int64_t count = CountLinesFrom(file, 0);
  if (count >= 0) SetDosError(0);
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
  if (!file_.Open(name)) return false;
  size_ = file_.Length();
  return size_ >= 0;
}

void LineTable::Close() {
  file_.Close();
  std::vector<Line>().swap(lines_);
  next_start_ = 0;
  size_ = 0;
  at_end_ = false;
  last_open_ = false;
  longest_ = 0;
  error_ = 0;
}

LineTable::SizeChange LineTable::CheckSize() {
  if (!file_.IsOpen() || error_ != 0) return SizeChange::kNone;
  const int64_t size = file_.Length();
  if (size < 0) {
    Fail();
    return SizeChange::kNone;
  }
  if (size == size_) return SizeChange::kNone;
  const SizeChange change = size < size_ ? SizeChange::kShrank : SizeChange::kGrew;
  size_ = size;
  // The bytes held may be gone. A line stays indexed only while it and its line end lie
  // wholly within the file; the first that does not is read again, and what follows it.
  file_.Drop();
  auto end_of = [&](size_t k) {  // 0-based line k
    return k + 1 < lines_.size() ? lines_[k + 1].start : next_start_;
  };
  size_t kept = static_cast<size_t>(
      std::upper_bound(lines_.begin() + (lines_.empty() ? 0 : 1), lines_.end(), size,
                       [](int64_t s, const Line& l) { return s < l.start; }) -
      lines_.begin());
  // `kept` lines start at or before `size`; the last of them must also end within it.
  while (kept > 0 && (end_of(kept - 1) > size || (kept == lines_.size() && last_open_))) --kept;
  next_start_ = kept == 0 ? 0 : end_of(kept - 1);
  lines_.resize(kept);
  at_end_ = false;
  last_open_ = false;
  longest_ = 0;
  for (const Line& l : lines_) longest_ = std::max(longest_, l.length);
  return change;
}

int64_t LineTable::CountLines() {
  if (!file_.IsOpen()) return -1;
  // The indexed lines are known; the rest are counted (an open last line with them).
  const size_t known = lines_.size() - (last_open_ && !lines_.empty() ? 1 : 0);
  const int64_t from = known == lines_.size() ? next_start_ : lines_[known].start;
  const int64_t rest = CountLinesFrom(file_, from);
  if (rest < 0) {
    Fail();
    return -1;
  }
  return static_cast<int64_t>(known) + rest;
}

bool LineTable::Fail() {
  error_ = DosErrorNumber();
  if (error_ == 0) error_ = kErrorOther;
  return false;
}

bool LineTable::IndexNext() {
  if (!file_.IsOpen() || Complete()) return false;
  const int64_t start = next_start_;
  std::string_view bytes;
  if (!file_.Fetch(start, bytes)) return Fail();
  if (bytes.empty()) {
    at_end_ = true;  // no further byte: no further line
    return false;
  }
  // Most lines end within the block that holds their start.
  if (const char* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()))) {
    const size_t n = static_cast<size_t>(lf - bytes.data());
    AddLine(start, n, n >= 1 ? bytes[n - 1] : 0, n >= 2 ? bytes[n - 2] : 0, true);
    if (n + 1 < bytes.size()) return true;
    return PeekForMore();
  }
  // A line longer than what the block holds of it: on through the blocks.
  // The last two bytes before the line end tell the CR of a CR LF and a
  // Ctrl-Z before it, even when they lie in an earlier block.
  int64_t pos = start;
  char last = 0, before_last = 0;
  bool line_end = false;
  for (;;) {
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
    if (!file_.Fetch(pos, bytes)) return Fail();
    if (bytes.empty()) break;
  }
  AddLine(start, static_cast<size_t>(pos - start), last, before_last, line_end);
  if (!line_end) {
    at_end_ = true;
    return true;
  }
  return PeekForMore();
}

void LineTable::AddLine(int64_t start, size_t span, char last, char before_last, bool line_end) {
  int64_t length = static_cast<int64_t>(span);
  if (line_end && length > 0 && last == '\r') {
    --length;
    last = before_last;
  }
  if (length > 0 && last == kCtrlZ) --length;
  lines_.push_back({start, length});
  longest_ = std::max(longest_, length);
  next_start_ = start + static_cast<int64_t>(span) + (line_end ? 1 : 0);
  last_open_ = !line_end;
}

bool LineTable::PeekForMore() {
  std::string_view ahead;
  if (!file_.Fetch(next_start_, ahead)) return Fail();
  if (ahead.empty()) at_end_ = true;
  return true;
}

bool LineTable::IndexTo(int64_t line, const std::function<void(int64_t)>& progress) {
  line = std::min(line, limit_);
  while (Indexed() < line && !Complete()) {
    // The lines that end within the block at hand, without asking for it
    // again per line; a line that runs past the block goes through IndexNext.
    std::string_view bytes;
    if (!file_.Fetch(next_start_, bytes)) return Fail();
    if (bytes.empty()) {
      at_end_ = true;  // no further byte: no further line
      break;
    }
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    bool ended_in_block = false;
    while (Indexed() < line) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      if (!lf) break;
      const size_t n = static_cast<size_t>(lf - p);
      AddLine(next_start_, n, n >= 1 ? p[n - 1] : 0, n >= 2 ? p[n - 2] : 0, true);
      p = lf + 1;
      ended_in_block = true;
    }
    if (ended_in_block) {
      if (progress) progress(Indexed());
      if (p == end && !PeekForMore()) return false;
      continue;
    }
    if (!IndexNext()) break;
    if (progress) progress(Indexed());
  }
  return error_ == 0;
}

bool LineTable::IndexWhileIdle(int64_t up_to, const std::function<bool()>& key_waiting) {
  // A failed read is not tried again: the caller reports it.
  while (!Complete() && Indexed() < up_to && error_ == 0) {
    if (key_waiting()) return true;
    IndexNext();
  }
  return false;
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
  // The buffers are kept from call to call: a search calls this per line.
  thread_local std::string window;
  thread_local std::string folded;
  window.clear();
  // Positions count in the filtered line, so a filtered line is read whole.
  int64_t base = filter ? 0 : after;
  if (filter) filter->Reset();
  int64_t found = 0;
  const bool ok = table.ForEachPiece(line, base + 1, [&](std::string_view bytes) {
    std::string& folded_into = filter ? folded : window;
    if (filter) folded.clear();
    if (fold) {
      const size_t at = folded_into.size();
      folded_into.resize(at + bytes.size());
      char* out = folded_into.data() + at;
      for (char c : bytes) *out++ = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    } else {
      folded_into.append(bytes);
    }
    if (filter) filter->Apply(folded, window);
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

SearchEnd FindInLines(LineTable& table, int64_t& line, int64_t& pos, int64_t last,
                      std::string_view text, bool fold, const std::function<bool(int64_t)>& reached,
                      DisplayFilter* filter) {
  if (text.empty()) return SearchEnd::kNotFound;
  thread_local std::string folded;
  while (line <= last) {
    if (reached && !reached(line)) return SearchEnd::kStopped;
    if (!table.Have(line)) break;  // past the file's last line
    if (pos >= table.Length(line)) {
      ++line;
      pos = 0;
      continue;
    }
    const int64_t from = table.Start(line) + pos;
    std::string_view bytes;
    if (!filter && table.Fetch(from, bytes) &&
        from + static_cast<int64_t>(bytes.size()) >= table.Start(line) + table.Length(line)) {
      // Every line from here that lies wholly in the block is searched in
      // one piece: the text holds no line end, so a match inside the piece
      // lies inside one line, found by its position.
      const int64_t block_end = from + static_cast<int64_t>(bytes.size());
      int64_t batch_last = line;
      while (batch_last < last && table.Have(batch_last + 1) &&
             table.Start(batch_last + 1) + table.Length(batch_last + 1) <= block_end)
        ++batch_last;
      const int64_t batch_end = table.Start(batch_last) + table.Length(batch_last);
      if (!table.Fetch(from, bytes))
        return SearchEnd::kFailed;  // indexing may have moved the block
      bytes = bytes.substr(0, static_cast<size_t>(batch_end - from));
      if (fold) {
        folded.resize(bytes.size());
        char* out = folded.data();
        for (char c : bytes) *out++ = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        bytes = folded;
      }
      int64_t k = line;
      for (size_t at = bytes.find(text); at != std::string_view::npos;
           at = bytes.find(text, at + 1)) {
        const int64_t offset = from + static_cast<int64_t>(at);
        while (k < batch_last && table.Start(k + 1) <= offset) ++k;
        if (offset + static_cast<int64_t>(text.size()) <= table.Start(k) + table.Length(k)) {
          line = k;
          pos = offset - table.Start(k) + 1;
          return SearchEnd::kFound;
        }
      }
      line = batch_last + 1;
      pos = 0;
      continue;
    }
    if (table.Error() != 0) return SearchEnd::kFailed;
    const int64_t p = FindInLine(table, line, pos, text, fold, filter);
    if (p < 0) return SearchEnd::kFailed;
    if (p > 0) {
      pos = p;
      return SearchEnd::kFound;
    }
    ++line;
    pos = 0;
  }
  if (table.Error() != 0) return SearchEnd::kFailed;
  line = last + 1;
  pos = 0;
  return SearchEnd::kNotFound;
}

}  // namespace tnvx
