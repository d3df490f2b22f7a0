// Record index: where each record of a record file starts and how many lines it has, built by
// one streaming pass over the file, saved to and loaded from an index file (.NDX).
//
// Index entry of record r (line numbers 1-based; the record number is its slot's):
//   start line  record 1: the line of its header; every later record: the line just before its
//               header line
//   end line    the line just before the next header line (at least 1); the last record: the
//               number of lines of the file
//   offset      0-based offset of the line end (the CR of a CR LF, or a lone LF) that ends the
//               start line (record 1 is always read from the start of the file)
//   position    first byte of the record's first line to read (0 for record 1); not saved: an
//               index loaded from a file gets it from FitRecordIndex, which scans the file
//
// How much of the file is indexed is the caller's limit (files/limits.h): the first 16383
// lines as the record tools have always done, or every line with --whole-files. Numbers are
// 64-bit either way.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "files/limits.h"
#include "files/streams.h"

namespace tnvx {

// Lines of a record file the tools index by default; lines past it are counted, not indexed.
inline constexpr int64_t kIndexLineLimit = kMainProgramLimits.record_lines;
inline constexpr int64_t kNoLineLimit = kNoLimit;
// Record slots of a fresh index; a scan that finds more grows it.
inline constexpr int64_t kIndexSlots = 1001;
// The line end of the files the record tools write: index, keep and select
// files.
inline constexpr std::string_view kCrLf = "\r\n";

struct IndexEntry {
  int64_t start_line = 0;
  int64_t end_line = 0;
  int64_t offset = 0;
  int64_t position = -1;
};
// The index of a whole file of millions of records is most of what the tools hold.
static_assert(sizeof(IndexEntry) == 32);

// The slots of an index, kept in chunks: an index of millions of records grows without
// copying itself and without holding room for twice its entries while it does.
class IndexSlots {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  IndexEntry& operator[](size_t i) { return chunks_[i >> kShift][i & kMask]; }
  const IndexEntry& operator[](size_t i) const { return chunks_[i >> kShift][i & kMask]; }
  IndexEntry& back() { return (*this)[size_ - 1]; }
  const IndexEntry& back() const { return (*this)[size_ - 1]; }
  void push_back(const IndexEntry& entry) {
    if ((size_ & kMask) == 0) AddChunk();
    chunks_.back().push_back(entry);
    ++size_;
  }
  // New slots are empty entries.
  void resize(size_t n);
  void assign(size_t n, const IndexEntry& entry);
  void clear();

 private:
  static constexpr size_t kShift = 15;  // 32768 entries, 1 MB a chunk
  static constexpr size_t kChunk = size_t{1} << kShift;
  static constexpr size_t kMask = kChunk - 1;
  void AddChunk();
  std::vector<std::vector<IndexEntry>> chunks_;
  size_t size_ = 0;
};

struct RecordIndex {
  IndexSlots slots;  // slot 0 is never a record
  int64_t count = 0;
  int64_t current = 0;  // the current record an index file held (0 when built)

  // A fresh index: kIndexSlots empty record slots, no record.
  void Reset();
};

// The bytes to read for one record: its first line's offset and its number of lines, and
// which of those lines is its header line (record 1 may start with empty lines).
struct RecordSpan {
  int64_t position = 0;
  int64_t lines = 0;
  int64_t header_line = 0;  // 1-based among the record's lines; 0: none to check
};
RecordSpan ReadRecordLines(const RecordIndex& index, int64_t record);

// A line holding kRecordHead (filters/capture_engine.h) anywhere, case-sensitive, starts a
// record.
bool IsRecordHeaderLine(std::string_view line);

// ---- building --------------------------------------------------------------

struct IndexScanProgress {
  int64_t lines_read = 0;       // lines counted so far
  int64_t lines_processed = 0;  // lines indexed so far (stops at the limit)
  int64_t records = 0;          // header lines found so far
  bool over_limit = false;      // the file has more lines than the limit
};
using IndexProgress = std::function<void(const IndexScanProgress&)>;

struct IndexScanResult {
  int64_t total_lines = 0;      // every line of the file
  int64_t processed_lines = 0;  // min(total, limit)
  bool over_limit = false;      // total > limit: the tools show their warning
  int error = 0;                // error number of a failed read; the index is then empty
};

// One pass over the source from its first byte: fills `index` with the records found in the
// first `line_limit` lines. When the file has `line_limit` lines or more, the last record
// found may be cut off and is dropped. A source that hands out blocks of lines is scanned a
// block at a time for line ends and header lines, at memory speed; the progress callback (may
// be empty) then runs after each block, otherwise every 128 lines, and once at the end.
IndexScanResult BuildRecordIndex(LineSource& source, RecordIndex& index,
                                 const IndexProgress& progress = {},
                                 int64_t line_limit = kIndexLineLimit);

// ---- reading records -------------------------------------------------------

// Not an error number of the file layer: the record file no longer holds a record where its
// index says (it was changed after it was indexed): the record's header line is not where
// it was, or the file ends before the record does.
inline constexpr int kRecordFileChanged = -1;

// Reads records through one source; seeks only when the source is not already at the
// record's first line, so records read in file order are read straight on. A record's lines
// are those between its start and the next record's: a record whose header line is not
// where the span says, that holds another header line, or that the file ends inside, ends
// the reading with kRecordFileChanged, so no line of another record is handed out as the
// record's.
class RecordLineReader {
 public:
  explicit RecordLineReader(LineSource& source) : source_(source) {}
  // Positions at the record's first line. False + Error() when that fails.
  bool Start(const RecordSpan& span);
  // The record's next line (valid until the next call); false after its last line, and
  // on a failure (Error() then tells it).
  bool Next(std::string_view& line);
  // 0 while nothing failed; the source's error number, or kRecordFileChanged.
  int Error() const { return source_.Error() != 0 ? source_.Error() : changed_; }

 private:
  LineSource& source_;
  int64_t left_ = 0;
  int64_t handed_ = 0;       // lines of the record handed out
  int64_t header_line_ = 0;  // from the span
  int changed_ = 0;
  bool pending_ = false;     // source_'s last line is the record's first, not yet handed out
  bool sequential_ = false;  // the previous record was read to its end
  std::string_view line_;
};

// ---- searching a file for a text ----------------------------------------------

// 1-based position of the first match of `target` at or after the 1-based `start` in the
// named file ("?" matches any byte, letters compare without regard to case); 0 when there is
// none, -1 when the file cannot be opened. The file is opened read-only at every call.
int64_t FindInFile(std::string_view file_name, std::string_view target, int64_t start);

// ---- the index file ----------------------------------------------------------

// The fixed key and step of the field scrambler.
inline constexpr std::string_view kIndexKey = "quillnib";
inline constexpr unsigned char kIndexKeyStep = 128;

// Scrambles or unscrambles `text` in place (the same call does both). A key that is empty or
// longer than 44 bytes leaves the text unchanged.
void ScrambleText(std::string& text, std::string_view key = kIndexKey);

// The index file of a record file: beside it, its base name on disk with
// kIndexExtension (OutputFileName). Names as the file system holds them.
inline constexpr std::string_view kIndexExtension = ".ndx";
std::string IndexFileName(std::string_view record_file);

// The index file's bytes: the record count, the current record, one line per record, an
// empty line; CR LF line ends. The callback sees each record number before its line.
using IndexSaveProgress = std::function<void(int64_t record)>;
bool WriteRecordIndex(ByteSink& out, const RecordIndex& index, int64_t current,
                      const IndexSaveProgress& progress = {});
// Writes the index file through a safe write (an older file stays as it was on failure).
// Returns 0 or the error number.
int SaveRecordIndex(std::string_view index_file, const RecordIndex& index, int64_t current,
                    const IndexSaveProgress& progress = {});

// Why an index file is not used.
enum class IndexRefusal {
  kNone,
  kUnreadable,       // cannot be opened or read (error number beside it)
  kTooLarge,         // far larger than any index file
  kDamaged,          // lines or fields not as an index file writes them
  kShort,            // fewer record lines than its count
  kBadCount,         // a negative or absurd record count
  kBadSlot,          // a record number outside 1 ... count, or twice
  kBadValues,        // line numbers or offsets that no record file gives
  kStale,            // does not fit the record file: a record's offset holds no header line
  kNeedsWholeFiles,  // numbers past the limits of a run without --whole-files
};
struct IndexLoad {
  IndexRefusal refusal = IndexRefusal::kNone;
  int error = 0;  // for kUnreadable and read failures of FitRecordIndex
};
// A few words for the screens, at most 34 characters.
std::string_view RefusalText(IndexRefusal refusal);

// Largest index file read within the default limits: room for kIndexLineLimit records with
// the widest fields. Under --whole-files an index file has no size limit.
inline constexpr int64_t kMaxIndexFileBytes = 2 * 1024 * 1024;

// Parses the lines of an index file. Numbers past `limits` (a record count, a line number)
// refuse it with kNeedsWholeFiles; no count larger than `max_count` is believed (the file
// cannot hold that many lines). On refusal `index` is left reset.
IndexLoad ParseRecordIndex(LineSource& lines, RecordIndex& index, const FileLimits& limits,
                           int64_t max_count);
// The same on index file bytes.
IndexLoad ParseRecordIndex(std::string_view bytes, RecordIndex& index,
                           const FileLimits& limits = kMainProgramLimits);
// Reads and parses the named index file, a line at a time.
IndexLoad LoadRecordIndex(std::string_view index_file, RecordIndex& index,
                          const FileLimits& limits = kMainProgramLimits);
// Checks a loaded index against the record file it is used for and sets each record's
// position. It fits when a scan with `line_limit` gives exactly it: the same records with
// the same lines and offsets, and after the last record the end of the file (within the
// limit) or the record the limit dropped. kStale (or kUnreadable) when not.
IndexLoad FitRecordIndex(LineSource& record_file, RecordIndex& index,
                         int64_t line_limit = kIndexLineLimit);

}  // namespace tnvx
