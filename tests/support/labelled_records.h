// Record files with known duplicate groups, for the tests and the benchmark
// of duplicate removal: works of invented papers, each found by one to three
// searches (files) and written by each in its own way (case, accents as PC
// bytes, UTF-8 or HTML entities, punctuation, a leading article, the subtitle
// dropped or after " - ", initials for given names, page ranges short or long,
// the source as a citation or in fields of its own, DOIs as links); and near
// misses that are other works: the same title another year or by other
// authors, errata, comments, replies, parts of a series, DOIs that share a
// prefix, common titles ("Editorial"), records without fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tnvx::testing {

struct LabelledRecords {
  std::vector<std::string> files;  // record files (CR LF), as the filters write them
  // The work of each record, file after file and in each file in order:
  // records of one work are duplicates of each other, all others are not.
  std::vector<int> work;
  int works = 0;
  int near_misses = 0;  // works made as near misses of another
};

// About `works` works spread over `files` files; the same seed gives the same
// files.
LabelledRecords MakeLabelledRecords(int works, int files, uint32_t seed);

// Precision and recall of a removal against the labels: `removed[i]` says
// record i (in the order of `work`) was removed as a duplicate of the record
// `of[i]`. A removal is right when both records are of one work; the
// duplicates there are to find are the records of each work after its first.
struct Accuracy {
  int64_t removed = 0;
  int64_t right = 0;
  int64_t duplicates = 0;
  double precision() const { return removed == 0 ? 1.0 : double(right) / double(removed); }
  double recall() const { return duplicates == 0 ? 1.0 : double(right) / double(duplicates); }
};
Accuracy Score(const LabelledRecords& set, const std::vector<int>& of);  // of[i] -1: kept

}  // namespace tnvx::testing
