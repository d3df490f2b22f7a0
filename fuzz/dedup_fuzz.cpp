// Duplicate removal's keys on any record file and any field table (which
// names the compared fields).
//
// The first two bytes give the length of the table; the record file follows.
// A table that does not parse is replaced by the shipped one.
//
// Properties: building the keys twice gives the same keys; comparing two
// records gives the same verdict and evidence either way round, and a record
// compared with itself shows no contradiction; the file read twice over makes
// every record the finder can look up (by title, DOI or, without fields, its
// text) in the second copy a duplicate or a possible one, never new; the
// records kept are written whole, renumbered from 1, one for each record not
// removed, and with nothing removed they are what renumbering writes (of
// lines clean already, as the filters write them);
// NormalDoi gives "" or a DOI that it leaves as it is.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/dedup_engine.h"
#include "records/renumber_engine.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

bool SameKey(const RecordKey& a, const RecordKey& b) {
  const auto title = [](const TitleKey& t) {
    return std::tuple(t.full, t.main, t.subtitle, t.weak, t.kind, t.part);
  };
  return title(a.title) == title(b.title) && a.doi == b.doi && a.first_author == b.first_author &&
         a.second_author == b.second_author && a.first_initial == b.first_initial &&
         a.source == b.source && a.volume == b.volume && a.issue == b.issue &&
         a.first_page == b.first_page && a.year == b.year && a.fields == b.fields &&
         a.text == b.text && a.number == b.number;
}

// Every record's key, in order.
std::vector<RecordKey> Keys(std::string_view records, const MatchTags& tags) {
  MemoryLineSource in(records);
  std::vector<RecordKey> keys;
  const KeyScanResult scan = ScanRecordKeys(in, tags, [&](RecordKey& key) { keys.push_back(key); });
  FUZZ_CHECK(scan.read_error == 0);
  FUZZ_CHECK(scan.records == static_cast<int64_t>(keys.size()));
  return keys;
}

// The records kept, as the second pass writes them.
std::string Unique(std::string_view records, const MatchTags& tags,
                   std::span<const Decision> decisions, int64_t& written) {
  MemoryLineSource in(records);
  StringSink sink;
  BufferedSink out(sink);
  int64_t number = 0;
  const UniqueResult result = WriteUniqueRecords(
      in, tags, decisions, true, number, out, [](int64_t) { return false; },
      [](int64_t, std::string) {});
  FUZZ_CHECK(out.Flush());
  FUZZ_CHECK(result.rewrite.ok());
  FUZZ_CHECK(number == result.written);
  written = result.written;
  return sink.bytes();
}

// Lines as the filters write them: renumbering cleans every line (bit 7
// cleared, control characters blanks), duplicate removal keeps them as they
// are, so the two agree only on lines that are clean already.
bool CleanText(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const bool line_end = b == '\n' || (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if (b >= 128 || (b < 32 && !line_end)) return false;
  }
  return true;
}

bool Findable(const RecordKey& k) {
  return k.fields ? k.title.full != 0 || k.doi != 0 : k.text != 0;
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  fuzz::TableAndRecords input;
  if (!fuzz::SplitTableAndRecords(data, size, input)) return 0;
  const std::string_view records = input.records;
  const MatchTags tags = MatchTagsOf(input.table);

  const std::string doi = NormalDoi(records.substr(0, 200));
  FUZZ_CHECK(doi.empty() || doi.starts_with("10."));
  FUZZ_CHECK(NormalDoi(doi) == doi);

  const std::vector<RecordKey> keys = Keys(records, tags);
  const std::vector<RecordKey> again = Keys(records, tags);
  FUZZ_CHECK(again.size() == keys.size());
  for (size_t i = 0; i < keys.size(); ++i) FUZZ_CHECK(SameKey(keys[i], again[i]));

  const size_t compared = std::min<size_t>(keys.size(), 24);
  for (size_t i = 0; i < compared; ++i) {
    const Comparison self = Compare(keys[i], keys[i]);
    FUZZ_CHECK((self.evidence & (kOtherDoi | kOtherTitle | kOtherYear | kOtherAuthors |
                                 kOtherVolume | kOtherIssue | kOtherPages)) == 0);
    for (size_t j = i + 1; j < compared; ++j) {
      const Comparison ab = Compare(keys[i], keys[j]);
      const Comparison ba = Compare(keys[j], keys[i]);
      FUZZ_CHECK(ab.verdict == ba.verdict && ab.evidence == ba.evidence);
    }
  }

  // The file once: what is kept is written whole and renumbered.
  DuplicateFinder once;
  for (const RecordKey& k : keys) once.Add(k);
  int64_t written = 0;
  const std::string unique = Unique(records, tags, once.decisions(), written);
  FUZZ_CHECK(written == static_cast<int64_t>(keys.size()) - once.removed());
  if (once.removed() == 0 && CleanText(records)) {
    MemoryLineSource in(records);
    StringSink renumbered;
    FUZZ_CHECK(RenumberRecords(in, renumbered, {}).ok());
    FUZZ_CHECK(unique == renumbered.bytes());
  }

  // The file twice over: the second copy finds its first.
  DuplicateFinder twice;
  for (const RecordKey& k : keys) twice.Add(k);
  for (const RecordKey& k : keys) {
    const int32_t id = twice.Add(k);
    if (Findable(k))
      FUZZ_CHECK(twice.decisions()[static_cast<size_t>(id)].verdict != Verdict::kNew);
  }
  return 0;
}
