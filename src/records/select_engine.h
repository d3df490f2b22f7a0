// Keyword selection: which records of a record file match three nests of terms, and the
// select file that holds them.
//
// A record is a hit when some term of nest 1 occurs in it, some term of nest 2 occurs in it
// (or nest 2 has no first term), and no term of nest 3 occurs in it; the terms may stand on
// any lines of the record. A term matches whole words, without regard to the case of a-z; a
// truncated term (typed with a trailing "*") matches every word that begins with it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/streams.h"
#include "records/index_engine.h"

namespace tnvx {

// The 32 characters that separate words.
inline constexpr std::string_view kTermDelimiters = " `~@#$%^&*()-_=+[]{};:',.<>/?\\|\"";

// The pieces of the line between delimiters, after its leading and trailing blanks are
// removed; empty pieces between adjacent delimiters included.
std::vector<std::string_view> SplitWords(std::string_view line);

inline constexpr int kNests = 3;
inline constexpr int kTermsPerNest = 3;
inline constexpr int kTermCount = kNests * kTermsPerNest;
inline constexpr int kTermWidth = 20;

struct SearchTerm {
  std::string text;        // in capitals, without the trailing "*"; empty matches nothing
  bool truncated = false;  // typed with a trailing "*": matches words beginning with it
};

// A term as typed: the trailing "*" removed and noted, the letters a-z in capitals.
SearchTerm ParseTerm(std::string_view typed);

// Terms by nest: terms[nest * 3 + k] is term k + 1 of nest nest + 1.
struct SearchTerms {
  std::array<SearchTerm, kTermCount> terms;
  const SearchTerm& at(int nest, int k) const { return terms[static_cast<size_t>(nest * 3 + k)]; }
};

// Decides one record from its lines, given one at a time.
class RecordMatcher {
 public:
  explicit RecordMatcher(const SearchTerms& terms);
  void Begin();  // clears the hit flags for a new record
  void AddLine(std::string_view line);
  // True when the record read so far can no longer be a hit (a nest-3 term occurred).
  bool Excluded() const { return nest_hit_[2]; }
  // Whether the record is written, once all its lines were added.
  bool Hit() const;

 private:
  const SearchTerms& terms_;
  bool nest2_required_;
  std::array<bool, kTermCount> searchable_{};  // not empty, and can be a word
  std::array<bool, kNests> nest_hit_{};
  bool record_hit_ = false;
};

struct SelectProgress {
  int64_t record = 0;        // record being searched
  int64_t line = 0;          // its line being searched
  int64_t hits = 0;          // records written so far
  bool writing = false;      // the record is a hit and is being written
  int64_t writing_line = 0;  // lines of it written (0 while searching)
};
using SelectProgressFn = std::function<void(const SelectProgress&)>;

struct SelectResult {
  int64_t hits = 0;
  int read_error = 0;   // error number of a failed read of the record file
  int write_error = 0;  // error number of a failed write of the select file
};

// Searches every record of the index and writes each hit record's lines, each followed by
// CR LF, to `out`. Stops at the first read or write failure. The progress callback runs after
// each record is searched (line: the lines read), and for a hit record before and after it is
// written (writing set; writing_line: 0, then the lines written).
SelectResult RunSelect(LineSource& record_file, const RecordIndex& index, const SearchTerms& terms,
                       ByteSink& out, const SelectProgressFn& progress = {});

}  // namespace tnvx
