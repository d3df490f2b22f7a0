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
// viewer).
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
  int64_t Indexed() const { return static_cast<int64_t>(lines_.size()); }
  // The whole file is indexed, or the limit is reached.
  bool Complete() const { return at_end_ || Indexed() >= limit_; }
  // Complete because no further byte was found (not because of the limit).
  bool AtEndOfFile() const { return at_end_; }
  // The greatest length of any line indexed so far.
  int64_t Longest() const { return longest_; }
  // 0 while nothing failed, else the error number of the failed read.
  int Error() const { return error_; }

  // Indexes one more line: reads it from its start and notes where the next
  // one starts. False when the table is complete or the read fails.
  bool IndexNext();
  // Indexes until `line` is indexed (or the table is complete); `progress`
  // is told the number of indexed lines as it goes: after the lines of each
  // block, and after each line that runs past a block. False on failure.
  bool IndexTo(int64_t line, const std::function<void(int64_t)>& progress = {});

  // The file's bytes from `offset` on, at most one block (see BlockFile).
  bool Fetch(int64_t offset, std::string_view& bytes) {
    return file_.Fetch(offset, bytes) || Fail();
  }

  // Idle-time indexing: one more line each time `key_waiting` answers
  // false, until it answers true (returns true: a key waits) or the first
  // `up_to` lines are indexed or the table is complete or a read failed
  // (returns false: the caller may now wait for a key without a timeout, or
  // report Error()).
  bool IndexWhileIdle(int64_t up_to, const std::function<bool()>& key_waiting);

  // Indexes up to `line` when needed; false when the file has no such line
  // (or it lies past the limit), or on failure.
  bool Have(int64_t line);

  // Byte offset (0-based) and length of an indexed line.
  int64_t Start(int64_t line) const { return lines_[static_cast<size_t>(line - 1)].start; }
  int64_t Length(int64_t line) const { return lines_[static_cast<size_t>(line - 1)].length; }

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
  bool Fail();
  // Notes a line of `span` bytes up to its line end (or the end of the file).
  void AddLine(int64_t start, size_t span, char last, char before_last, bool line_end);
  // After a line end: whether any byte follows.
  bool PeekForMore();

  int64_t limit_;
  BlockFile file_;
  std::vector<Line> lines_;
  int64_t next_start_ = 0;  // where the line after the indexed ones starts
  int64_t size_ = 0;        // the file's size when it was last looked at
  bool at_end_ = false;
  bool last_open_ = false;  // the last indexed line ended at the end of the file, no line end
  int64_t longest_ = 0;
  int error_ = 0;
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
// match. Not found: `line` is `last` + 1 and `pos` 0. `reached`, when given,
// is told the line the search has come to, at least once per block of
// lines; when it returns false the search stops there. Lines that lie in one
// block are searched together, so a search of many short lines costs little
// more than reading them.
SearchEnd FindInLines(LineTable& table, int64_t& line, int64_t& pos, int64_t last,
                      std::string_view text, bool fold,
                      const std::function<bool(int64_t)>& reached = {},
                      DisplayFilter* filter = nullptr);

}  // namespace tnvx
