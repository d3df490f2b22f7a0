// The viewers' line-start table and line reading.
//
// A viewer never holds the file: it keeps where each line starts and how long
// it is, and reads only the bytes a window shows or a search looks at, always
// through one bounded block, so a file of binary bytes or a 100 MB line with
// no line end is read in the same memory as a short text.
//
// The viewers' line rule: a LF ends a line and a CR right before it belongs
// to the line end (CR LF and lone LF read alike; any other CR is a byte of
// the line); a last line without a line end is a line; one Ctrl-Z (26) at the
// end of a line's bytes is dropped, so a Ctrl-Z after the last line end is
// one more, empty line. Nothing else is special: NUL bytes and a Ctrl-Z
// inside a line are shown like any other byte.
//
// Lines are numbered from 1, and character positions within a line from 1.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/block.h"  // BlockFile

namespace tnvx {

// The number of lines of a file by the line rule above: an empty file has 0,
// a file that cannot be read -1 (with the error number). Reads the whole
// file, in blocks.
int64_t CountViewLines(std::string_view name);

// What the utilities viewer does to a line before it shows or searches it:
// tabs become blanks up to the next multiple of 8 columns; with `strip`, bit
// 7 of every byte is cleared and every byte below 32 becomes a blank. A line
// goes through in pieces; Reset() starts the next line.
class DisplayFilter {
 public:
  explicit DisplayFilter(bool strip = false) : strip_(strip) {}
  void Reset() { column_ = 0; }
  // Appends the filtered piece to `out`.
  void Apply(std::string_view piece, std::string& out);

 private:
  bool strip_;
  int64_t column_ = 0;  // 0-based column of the expanded line so far
};

// The table of line starts, filled line by line from the start of the file
// up to a limit of lines (12500 for the main viewer, 16383 for the utilities
// viewer, none with --whole-files).
//
// It does not keep every line: the starts of lines a stretch apart (every
// 1024 lines, or 16 KB, whichever comes first) are marks, and a line asked
// for is read again from the mark before it, in one read of at most 16 KB
// and the two bytes before its line end (a line that runs past a stretch is
// always the stretch's last, whose end is the next mark). The stretches
// asked for last are held. A file of a gigabyte of short lines is indexed
// in a megabyte of marks.
class LineTable {
 public:
  explicit LineTable(int64_t limit);

  // Opens the file (read-only) with only the start of line 1 known.
  bool Open(std::string_view name);
  // Looks at the file's size. When it changed (cut short or written on under
  // the viewer), the block read before is dropped, and so are the lines that
  // no longer lie wholly within the file with their line end: they are
  // indexed again from the first of them. A failed look sets Error().
  enum class SizeChange { kNone, kShrank, kGrew };
  SizeChange CheckSize();
  // The lines of the file as it is now (the indexed ones and the rest,
  // counted); -1 and Error() on a failed read.
  int64_t CountLines();
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  int64_t Limit() const { return limit_; }

  // Lines whose start and length are known.
  int64_t Indexed() const { return indexed_; }
  // The whole file is indexed, or the limit is reached.
  bool Complete() const { return at_end_ || indexed_ >= limit_; }
  // Complete because no further byte was found (not because of the limit).
  bool AtEndOfFile() const { return at_end_; }
  // The greatest length of any line indexed so far.
  int64_t Longest() const { return longest_; }
  // 0 while nothing failed, else the error number of the failed read.
  int Error() const { return error_; }

  // Indexes one more line: reads it from its start and notes where the next
  // one starts. False when the table is complete or the read fails.
  bool IndexNext();
  // Indexes until `line` is indexed (or the table is complete), the line
  // ends of a block found together; `progress` is told the number of
  // indexed lines as it goes: after the lines of each block, and after each
  // line that runs past a block. False on failure.
  bool IndexTo(int64_t line, const std::function<void(int64_t)>& progress = {});

  // The file's bytes from `offset` on, at most one block (see BlockFile).
  bool Fetch(int64_t offset, std::string_view& bytes) {
    return file_.Fetch(offset, bytes) || Fail();
  }
  // The same, at least 4 KB of them unless the file ends first.
  bool FetchAhead(int64_t offset, std::string_view& bytes);

  // Idle-time indexing: one more line each time `key_waiting` answers
  // false, until it answers true (returns true: a key waits) or the first
  // `up_to` lines are indexed or the table is complete or a read failed
  // (returns false: the caller may now wait for a key without a timeout, or
  // report Error()).
  bool IndexWhileIdle(int64_t up_to, const std::function<bool()>& key_waiting);

  // Indexes up to `line` when needed; false when the file has no such line
  // (or it lies past the limit), or on failure.
  bool Have(int64_t line);

  // Byte offset (0-based) and length of an indexed line (0 after a failed
  // read, which sets Error()).
  int64_t Start(int64_t line);
  int64_t Length(int64_t line);

  // Up to `count` bytes of a line from character `first` on, indexing the
  // line first when needed; empty past its end or past the file's last line.
  bool Slice(int64_t line, int64_t first, size_t count, std::string& out);
  // The line's bytes from character `first` on, to `piece` in order, at most
  // one block at a time; stops early when `piece` returns false.
  bool ForEachPiece(int64_t line, int64_t first,
                    const std::function<bool(std::string_view)>& piece);

 private:
  struct Line {
    int64_t start;
    int64_t length;
  };
  // Where a stretch of lines begins, and the longest of its lines.
  struct Mark {
    int64_t line;
    int64_t start;
    int64_t longest;
  };
  // The lines of one stretch, read again.
  struct Stretch {
    size_t mark = static_cast<size_t>(-1);
    std::vector<Line> lines;
    int64_t end = 0;  // where the line after its last one starts
    uint64_t used = 0;
  };
  bool Fail();
  // Notes a line of `span` bytes up to its line end (or the end of the file).
  void AddLine(int64_t start, int64_t span, char last, char before_last, bool line_end);
  // After a line end: whether any byte follows.
  bool PeekForMore();
  // An indexed line, from the stretch that holds it. False on failure.
  bool Locate(int64_t line, Line& out);
  // Reads the lines of the stretch at `mark` again; with `size_limit`, only
  // those that still lie wholly within it, the file having changed.
  bool ReadStretch(size_t mark, Stretch& stretch, int64_t size_limit = -1);
  size_t MarkOf(int64_t line) const;
  void ForgetStretches();

  int64_t limit_;
  BlockFile file_;
  std::vector<Mark> marks_;
  int64_t indexed_ = 0;
  int64_t next_start_ = 0;  // where the line after the indexed ones starts
  int64_t size_ = 0;        // the file's size when it was last looked at
  bool at_end_ = false;
  bool last_open_ = false;  // the last indexed line ended at the end of the file, no line end
  int64_t longest_ = 0;
  int error_ = 0;
  std::array<Stretch, 4> stretches_;
  uint64_t clock_ = 0;
  std::vector<uint32_t> line_ends_;  // IndexTo's, per piece of a block
};

// The search both viewers keep while they run (F3): the text, the line and
// position of the last match, whether it has wrapped to line 1 and found
// anything, and the top line at which the last match was shown.
struct WrappedSearch {
  std::string text;  // as searched: in capitals
  int64_t line = 1;
  int64_t pos = 0;
  bool wrapped = false;
  bool found_once = false;
  int64_t shown_top = 0;  // 0: no match shown (a search starts anew)
};

// ---- reading lines as the viewers show and search them ------------------------

// What a window shows of a line: `width` characters from character `first` on
// (fewer when the line is shorter), through `filter` when given.
bool ShownPart(LineTable& table, int64_t line, int64_t first, size_t width, std::string& out,
               DisplayFilter* filter = nullptr);

// The position (from 1) of the first occurrence of `text` in a line that
// starts after position `after` (0: anywhere), or 0. With `fold`, letters a
// to z of the line are compared as A to Z (give `text` in capitals); the line
// is folded first and then filtered. Reads the line in pieces, so a match is
// found across block boundaries and a line of any length is searched in
// bounded memory. -1 on a failed read.
int64_t FindInLine(LineTable& table, int64_t line, int64_t after, std::string_view text, bool fold,
                   DisplayFilter* filter = nullptr);

enum class SearchEnd { kFound, kNotFound, kStopped, kFailed };

// Searches lines `line` to `last` for `text` as FindInLine does, the first
// line from its position `pos` + 1 on. Found: `line` and `pos` give the
// match. Not found: `line` is the line after the last one searched (`last`
// + 1, or past the file's last line) and `pos` 0. `reached`, when given, is
// told the line the search has come to, at least once per block; when it
// returns false the search stops there. Without a filter the bytes are
// searched a block at a time, lines and all, at memory speed: the text holds
// no line end, so a match lies within one line, which the line ends counted
// on the way tell; lines are not indexed for it.
SearchEnd FindInLines(LineTable& table, int64_t& line, int64_t& pos, int64_t last,
                      std::string_view text, bool fold,
                      const std::function<bool(int64_t)>& reached = {},
                      DisplayFilter* filter = nullptr);

// F3 with `entered` (in capitals) while line `top` is at the top of the
// window: a new search from `top` unless the text and the top line are those
// of the last match shown, then on after that match. It goes to line
// `last_line` (or the file's end), wraps to line 1, and ends once it has
// passed its starting line without any match; found, `search` holds the
// match (and found_once is set). The caller sets shown_top once the match is
// on the screen.
SearchEnd SearchWrapped(LineTable& table, WrappedSearch& search, std::string_view entered,
                        int64_t top, int64_t last_line,
                        const std::function<bool(int64_t)>& reached = {},
                        DisplayFilter* filter = nullptr);

}  // namespace tnvx
