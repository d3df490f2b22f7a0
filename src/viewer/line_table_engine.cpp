#include "viewer/line_table_engine.h"

#include <string.h>  // memrchr

#include <algorithm>
#include <cstring>

#include "files/bytes.h"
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
    count += bytes::Count(bytes.data(), bytes.data() + bytes.size(), '\n');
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

namespace {

// A stretch of lines between two marks: so many lines, or lines starting so
// far from its first, whichever comes first. Reading one line again reads at
// most the stretch.
constexpr int64_t kMarkLines = 1024;
constexpr int64_t kMarkBytes = 16 * 1024;
// IndexTo finds the line ends of a block in pieces of this size, so a short
// way on costs a short scan.
constexpr size_t kIndexPiece = 8 * 1024;

// A line's length by the line rule, from its span up to its line end (or
// the end of the file) and the last two bytes of that span.
int64_t LineLength(int64_t span, char last, char before_last, bool line_end) {
  int64_t length = span;
  if (line_end && length > 0 && last == '\r') {
    --length;
    last = before_last;
  }
  if (length > 0 && last == kCtrlZ) --length;
  return length;
}

// A line that runs through several blocks: the bytes up to its line end,
// block by block, and the last two of them, which may lie in an earlier block.
struct LongLineScan {
  int64_t span = 0;
  char last = 0;
  char before_last = 0;

  // Takes the block; true when the line end is in it.
  bool Take(std::string_view bytes) {
    const char* lf = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
    const size_t n = lf ? static_cast<size_t>(lf - bytes.data()) : bytes.size();
    if (n >= 2) {
      before_last = bytes[n - 2];
      last = bytes[n - 1];
    } else if (n == 1) {
      before_last = last;
      last = bytes[0];
    }
    span += static_cast<int64_t>(n);
    return lf != nullptr;
  }
};

}  // namespace

LineTable::LineTable(int64_t limit) : limit_(limit) {}

bool LineTable::Open(std::string_view name) {
  Close();
  if (!file_.Open(name)) return false;
  size_ = file_.Length();
  marks_.push_back({1, 0, 0});
  return size_ >= 0;
}

void LineTable::Close() {
  file_.Close();
  std::vector<Mark>().swap(marks_);
  ForgetStretches();
  std::vector<uint32_t>().swap(line_ends_);
  indexed_ = 0;
  next_start_ = 0;
  size_ = 0;
  at_end_ = false;
  last_open_ = false;
  longest_ = 0;
  error_ = 0;
}

void LineTable::ForgetStretches() {
  for (Stretch& s : stretches_) {
    s.mark = static_cast<size_t>(-1);
    std::vector<Line>().swap(s.lines);
  }
}

bool LineTable::Fail() {
  error_ = DosErrorNumber();
  if (error_ == 0) error_ = kErrorOther;
  return false;
}

bool LineTable::FetchAhead(int64_t offset, std::string_view& bytes) {
  if (!Fetch(offset, bytes)) return false;
  if (bytes.size() >= 4096) return true;
  // Near the end of the block held: a block from here, unless the file ends.
  file_.Drop();
  return Fetch(offset, bytes);
}

size_t LineTable::MarkOf(int64_t line) const {
  const auto after = std::upper_bound(marks_.begin(), marks_.end(), line,
                                      [](int64_t l, const Mark& m) { return l < m.line; });
  return static_cast<size_t>(after - marks_.begin()) - 1;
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
  // The lines before the last stretch that starts within the file end before it: the
  // lines of that stretch are read again from the file as it is.
  file_.Drop();
  ForgetStretches();
  const auto within = std::upper_bound(marks_.begin(), marks_.end(), size,
                                       [](int64_t s, const Mark& m) { return s < m.start; });
  const size_t k = static_cast<size_t>(within - marks_.begin()) - 1;
  Stretch kept;
  if (!ReadStretch(k, kept, size)) return change;
  // A last line that had no line end is read again whatever follows it now.
  if (last_open_ && !kept.lines.empty() &&
      marks_[k].line - 1 + static_cast<int64_t>(kept.lines.size()) == indexed_) {
    kept.end = kept.lines.back().start;
    kept.lines.pop_back();
  }
  marks_.resize(k + 1);
  Mark& mark = marks_.back();
  indexed_ = mark.line - 1 + static_cast<int64_t>(kept.lines.size());
  next_start_ = kept.end;
  mark.longest = 0;
  for (const Line& l : kept.lines) mark.longest = std::max(mark.longest, l.length);
  longest_ = 0;
  for (const Mark& m : marks_) longest_ = std::max(longest_, m.longest);
  at_end_ = false;
  last_open_ = false;
  return change;
}

int64_t LineTable::CountLines() {
  if (!file_.IsOpen()) return -1;
  // The indexed lines are known; the rest are counted (an open last line with them).
  const int64_t known = indexed_ - (last_open_ && indexed_ > 0 ? 1 : 0);
  const int64_t from = known == indexed_ ? next_start_ : Start(indexed_);
  if (error_ != 0) return -1;
  const int64_t rest = CountLinesFrom(file_, from);
  if (rest < 0) {
    Fail();
    return -1;
  }
  return known + rest;
}

void LineTable::AddLine(int64_t start, int64_t span, char last, char before_last, bool line_end) {
  const int64_t length = LineLength(span, last, before_last, line_end);
  const Mark& mark = marks_.back();
  const int64_t line = indexed_ + 1;
  if (line > mark.line && (start - mark.start >= kMarkBytes || line - mark.line >= kMarkLines))
    marks_.push_back({line, start, 0});
  indexed_ = line;
  marks_.back().longest = std::max(marks_.back().longest, length);
  longest_ = std::max(longest_, length);
  next_start_ = start + span + (line_end ? 1 : 0);
  last_open_ = !line_end;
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
    const auto n = static_cast<size_t>(lf - bytes.data());
    AddLine(start, static_cast<int64_t>(n), n >= 1 ? bytes[n - 1] : 0, n >= 2 ? bytes[n - 2] : 0,
            true);
    if (n + 1 < bytes.size()) return true;
    return PeekForMore();
  }
  // A line longer than what the block holds of it: on through the blocks.
  // The last two bytes before the line end tell the CR of a CR LF and a
  // Ctrl-Z before it, even when they lie in an earlier block.
  LongLineScan scan;
  bool line_end = false;
  for (;;) {
    if (scan.Take(bytes)) {
      line_end = true;
      break;
    }
    if (!file_.Fetch(start + scan.span, bytes)) return Fail();
    if (bytes.empty()) break;
  }
  AddLine(start, scan.span, scan.last, scan.before_last, line_end);
  if (!line_end) {
    at_end_ = true;
    return true;
  }
  return PeekForMore();
}

bool LineTable::PeekForMore() {
  std::string_view ahead;
  if (!file_.Fetch(next_start_, ahead)) return Fail();
  if (ahead.empty()) at_end_ = true;
  return true;
}

bool LineTable::IndexTo(int64_t line, const std::function<void(int64_t)>& progress) {
  line = std::min(line, limit_);
  if (line_ends_.size() < kIndexPiece) line_ends_.resize(kIndexPiece);
  while (indexed_ < line && !Complete()) {
    // The lines that end within the block at hand, their line ends found a
    // piece at a time, each line a few steps; a line that runs past the
    // block goes through IndexNext.
    std::string_view bytes;
    if (!FetchAhead(next_start_, bytes)) return false;
    if (bytes.empty()) {
      at_end_ = true;  // no further byte: no further line
      break;
    }
    const char* const block = bytes.data();
    const int64_t base = next_start_;
    size_t from = 0;  // the current line's first byte in the block
    bool ended_in_block = false;
    // AddLine, a few steps a line: the stretch's longest line is worked out only for a
    // line whose bytes are more.
    Mark mark = marks_.back();
    int64_t indexed = indexed_;
    for (size_t piece = 0; piece < bytes.size() && indexed < line; piece += kIndexPiece) {
      const size_t piece_end = std::min(bytes.size(), piece + kIndexPiece);
      const size_t found =
          bytes::Positions(block + piece, block + piece_end, '\n', line_ends_.data());
      for (size_t i = 0; i < found && indexed < line; ++i) {
        const size_t lf = piece + line_ends_[i];
        const auto n = static_cast<int64_t>(lf - from);
        const int64_t start = base + static_cast<int64_t>(from);
        ++indexed;
        if (indexed > mark.line &&
            (start - mark.start >= kMarkBytes || indexed - mark.line >= kMarkLines)) {
          marks_.back().longest = mark.longest;
          longest_ = std::max(longest_, mark.longest);
          marks_.push_back({indexed, start, 0});
          mark = marks_.back();
        }
        if (n > mark.longest)
          mark.longest = std::max(mark.longest, LineLength(n, n >= 1 ? block[lf - 1] : 0,
                                                           n >= 2 ? block[lf - 2] : 0, true));
        from = lf + 1;
        ended_in_block = true;
      }
    }
    if (ended_in_block) {
      marks_.back().longest = mark.longest;
      longest_ = std::max(longest_, mark.longest);
      indexed_ = indexed;
      next_start_ = base + static_cast<int64_t>(from);
      last_open_ = false;
      if (progress) progress(indexed_);
      if (from == bytes.size() && !PeekForMore()) return false;
      continue;
    }
    if (!IndexNext()) break;
    if (progress) progress(indexed_);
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
  if (indexed_ < line) IndexTo(line);
  return indexed_ >= line;
}

bool LineTable::ReadStretch(size_t mark, Stretch& stretch, int64_t size_limit) {
  stretch.mark = mark;
  stretch.lines.clear();
  const Mark& m = marks_[mark];
  const bool changed = size_limit >= 0;
  const bool last_stretch = mark + 1 == marks_.size();
  const int64_t last_line = last_stretch ? indexed_ : marks_[mark + 1].line - 1;
  // Where the line after the stretch starts: the end of its last line.
  const int64_t end_start = last_stretch ? next_start_ : marks_[mark + 1].start;
  int64_t pos = m.start;
  stretch.end = pos;
  for (int64_t line = m.line; line <= last_line; ++line) {
    if (!changed && line == last_line) {
      // Its end is known: only the bytes before its line end are read.
      const bool line_end = !(last_stretch && last_open_);
      const int64_t span = end_start - pos - (line_end ? 1 : 0);
      char tail[2] = {0, 0};
      for (int64_t k = std::max<int64_t>(span - 2, 0); k < span; ++k) {
        std::string_view bytes;
        if (!Fetch(pos + k, bytes)) return false;
        if (bytes.empty()) break;  // cut short since: the check will find it
        tail[k - (span - 2)] = bytes[0];
      }
      stretch.lines.push_back({pos, LineLength(span, tail[1], tail[0], line_end)});
      stretch.end = end_start;
      break;
    }
    // The other lines end within the stretch's first bytes; a file that changed is read
    // as it is now, up to its size, and a line stays only with its line end.
    LongLineScan scan;
    for (;;) {
      const int64_t at = pos + scan.span;
      std::string_view bytes;
      if (!FetchAhead(at, bytes)) return false;
      if (changed)
        bytes = bytes.substr(0, static_cast<size_t>(std::max<int64_t>(size_limit - at, 0)));
      if (bytes.empty()) return true;  // no line end: this line and the rest go
      if (scan.Take(bytes)) break;
    }
    stretch.lines.push_back({pos, LineLength(scan.span, scan.last, scan.before_last, true)});
    pos += scan.span + 1;
    stretch.end = pos;
  }
  return true;
}

bool LineTable::Locate(int64_t line, Line& out) {
  if (line < 1 || line > indexed_) return false;
  const size_t mark = MarkOf(line);
  const auto index = static_cast<size_t>(line - marks_[mark].line);
  Stretch* oldest = &stretches_[0];
  for (Stretch& s : stretches_) {
    if (s.mark == mark && index < s.lines.size()) {
      s.used = ++clock_;
      out = s.lines[index];
      return true;
    }
    if (s.used < oldest->used) oldest = &s;
  }
  if (!ReadStretch(mark, *oldest)) {
    oldest->mark = static_cast<size_t>(-1);
    return false;
  }
  oldest->used = ++clock_;
  if (index >= oldest->lines.size()) return false;
  out = oldest->lines[index];
  return true;
}

int64_t LineTable::Start(int64_t line) {
  Line l{0, 0};
  Locate(line, l);
  return l.start;
}

int64_t LineTable::Length(int64_t line) {
  Line l{0, 0};
  Locate(line, l);
  return l.length;
}

bool LineTable::ForEachPiece(int64_t line, int64_t first,
                             const std::function<bool(std::string_view)>& piece) {
  if (!Have(line)) return error_ == 0;
  Line l{0, 0};
  if (!Locate(line, l)) return error_ == 0;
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

namespace {

// Line by line, each filtered first when a filter is given (tabs change the positions).
SearchEnd FindInFilteredLines(LineTable& table, int64_t& line, int64_t& pos, int64_t last,
                              std::string_view text, bool fold,
                              const std::function<bool(int64_t)>& reached, DisplayFilter* filter) {
  while (line <= last) {
    if (reached && !reached(line)) return SearchEnd::kStopped;
    if (!table.Have(line)) break;  // past the file's last line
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
  pos = 0;
  return SearchEnd::kNotFound;
}

}  // namespace

SearchEnd FindInLines(LineTable& table, int64_t& line, int64_t& pos, int64_t last,
                      std::string_view text, bool fold, const std::function<bool(int64_t)>& reached,
                      DisplayFilter* filter) {
  if (text.empty()) return SearchEnd::kNotFound;
  last = std::min(last, table.Limit());  // no line past the limit is searched
  // A text that holds a line end's byte (no typed text does) may not be searched across
  // lines: line by line then.
  if (filter || text.find_first_of(std::string_view("\n\r\x1a", 3)) != std::string_view::npos)
    return FindInFilteredLines(table, line, pos, last, text, fold, reached, filter);
  for (;;) {
    if (line > last) {
      pos = 0;
      return SearchEnd::kNotFound;
    }
    if (!table.Have(line)) {
      if (table.Error() != 0) return SearchEnd::kFailed;
      pos = 0;
      return SearchEnd::kNotFound;  // past the file's last line
    }
    // A position at or past the line's end leaves nothing of it to search.
    if (pos == 0 || pos < table.Length(line)) break;
    ++line;
    pos = 0;
  }
  const int64_t first_line = line;
  const int64_t first_pos = pos;
  const auto m = static_cast<int64_t>(text.size());
  int64_t at_line = line;                  // the line `offset` lies in
  int64_t line_start = table.Start(line);  // where it starts
  int64_t offset = line_start + pos;
  auto not_found = [&] {
    line = std::min(at_line, last) + 1;
    pos = 0;
    return SearchEnd::kNotFound;
  };
  for (;;) {
    if (reached && !reached(at_line)) {
      line = at_line;
      // The search goes on from this line's start; its bytes before held no match.
      pos = at_line == first_line ? first_pos : 0;
      return SearchEnd::kStopped;
    }
    std::string_view bytes;
    if (!table.FetchAhead(offset, bytes)) return SearchEnd::kFailed;
    const char* const b = bytes.data();
    const char* const e = b + bytes.size();
    if (static_cast<int64_t>(bytes.size()) < m) {  // the file ends first
      at_line += bytes::Count(b, e, '\n');
      return not_found();
    }
    // A match starts within the bytes that are followed by the text's length; the last
    // m - 1 bytes are searched again with the next block.
    const bytes::FoundCounting found = bytes::FindCounting(b, e, text, '\n', bytes::kNoStop, fold);
    if (found.at != e) {
      const int64_t match_line = at_line + found.counted;
      if (match_line > last) {
        at_line = match_line;
        return not_found();
      }
      const auto* lf = static_cast<const char*>(::memrchr(b, '\n', found.at - b));
      const int64_t start = lf ? offset + (lf + 1 - b) : line_start;
      line = match_line;
      pos = offset + (found.at - b) - start + 1;
      return SearchEnd::kFound;
    }
    const int64_t step = static_cast<int64_t>(bytes.size()) - (m - 1);
    const int64_t line_ends = found.counted - bytes::Count(b + step, e, '\n');
    if (line_ends > 0) {
      const auto* lf = static_cast<const char*>(::memrchr(b, '\n', static_cast<size_t>(step)));
      line_start = offset + (lf + 1 - b);
      at_line += line_ends;
      if (at_line > last) return not_found();
    }
    offset += step;
  }
}

SearchEnd SearchWrapped(LineTable& table, WrappedSearch& search, std::string_view entered,
                        int64_t top, int64_t last_line, const std::function<bool(int64_t)>& reached,
                        DisplayFilter* filter) {
  if (entered != search.text || top != search.shown_top) {
    search.text = std::string(entered);
    search.line = top;
    search.pos = 0;
    search.wrapped = false;
    search.found_once = false;
  }
  const int64_t start = search.line;
  // Passes over the whole file: a safety net should the file change so that a text found
  // before is no longer there.
  for (int passes = 0; passes <= 2; ++passes) {
    // Without a match so far, the pass after the wrap ends at the start line.
    const int64_t last = search.wrapped && !search.found_once
                             ? std::min(std::max(search.line, start), last_line)
                             : last_line;
    const SearchEnd end =
        FindInLines(table, search.line, search.pos, last, search.text, true, reached, filter);
    if (end == SearchEnd::kFound) search.found_once = true;
    if (end != SearchEnd::kNotFound) return end;
    if (search.line > last_line || !table.Have(search.line)) {
      if (table.Error() != 0) return SearchEnd::kFailed;
      search.line = 1;
      search.pos = 0;
      search.wrapped = true;
    }
    if (search.wrapped && search.line > start && !search.found_once) break;
  }
  return SearchEnd::kNotFound;
}

}  // namespace tnvx
