// The three record-file rewriters (renumbering, page breaks, reformatting)
// and ReplaceAll on any bytes.
//
// The first byte picks the rewriter and, for page breaks, the records per
// page (0 to 99); for ReplaceAll the next bytes are the search and the
// replacement. The rest is the record file (or the text).
//
// Properties: renumbering keeps every line, writes "Record - 1", "Record - 2"
// ... for the header lines and the cleaned line for every other; page breaks
// add only form-feed lines to the cleaned lines; reformatting never grows the
// text by more than the separator marks can (each byte at most three), so no
// line grows without bound, and keeps header and empty lines; every output
// is CR LF lines; ReplaceAll is the plain left-to-right replacement, in
// place and not.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "filters/capture_engine.h"
#include "records/page_break_engine.h"
#include "records/reformat_engine.h"
#include "records/renumber_engine.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

char Fold(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string PlainReplaceAll(std::string_view text, std::string_view search,
                            std::string_view replacement) {
  if (search.empty()) return std::string(text);
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    bool match = i + search.size() <= text.size();
    for (size_t k = 0; match && k < search.size(); ++k)
      match = search[k] == '?' || Fold(text[i + k]) == Fold(search[k]);
    if (match) {
      out += replacement;
      i += search.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

void CheckReplaceAll(FuzzedDataProvider& fdp) {
  const std::string search = fdp.ConsumeRandomLengthString(8);
  const std::string replacement = fdp.ConsumeRandomLengthString(8);
  const std::string text = fdp.ConsumeRemainingBytesAsString();
  const std::string replaced = ReplaceAll(text, search, replacement);
  FUZZ_CHECK(replaced == PlainReplaceAll(text, search, replacement));
  std::string in_place = text;
  std::string scratch;
  const bool changed = ReplaceAllInPlace(in_place, search, replacement, scratch);
  FUZZ_CHECK(in_place == replaced);
  if (!changed) FUZZ_CHECK(in_place == text);
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  FuzzedDataProvider fdp(data + 1, size - 1);
  if (mode % 4 == 3) {
    CheckReplaceAll(fdp);
    return 0;
  }
  const std::string bytes = fdp.ConsumeRemainingBytesAsString();
  const std::vector<std::string> in = fuzz::MemoryLines(bytes);
  MemoryLineSource source(bytes);
  StringSink sink;
  RewriteCounters last;
  const RewriteProgress progress = [&](const RewriteCounters& c) {
    FUZZ_CHECK(c.line_number >= last.line_number && c.record_count >= last.record_count);
    last = c;
  };

  if (mode % 4 == 0) {
    const RewriteResult r = RenumberRecords(source, sink, progress);
    FUZZ_CHECK(r.ok());
    const std::vector<std::string_view> out = fuzz::CrLfLines(sink.bytes());
    FUZZ_CHECK(out.size() == in.size());
    int64_t number = 0;
    for (size_t i = 0; i < in.size(); ++i) {
      const std::string cleaned = CleanCaptureLine(in[i]);
      FUZZ_CHECK(out[i] == (HasRecordMark(cleaned) ? RenumberedHeader(++number) : cleaned));
    }
    FUZZ_CHECK(r.counters.record_count == number);
    FUZZ_CHECK(r.counters.line_number == static_cast<int64_t>(in.size()));
  } else if (mode % 4 == 1) {
    const int per_page = (mode >> 2) % 100;
    const RewriteResult r = InsertPageBreaks(source, sink, per_page, progress);
    FUZZ_CHECK(r.ok());
    std::vector<std::string_view> without_breaks;
    for (std::string_view line : fuzz::CrLfLines(sink.bytes()))
      if (line != "\f") without_breaks.push_back(line);
    FUZZ_CHECK(without_breaks.size() == in.size());
    for (size_t i = 0; i < in.size(); ++i) FUZZ_CHECK(without_breaks[i] == CleanCaptureLine(in[i]));
  } else {
    const RewriteResult r = ReformatRecords(source, sink, progress);
    FUZZ_CHECK(r.ok());
    FUZZ_CHECK(r.counters.line_number == static_cast<int64_t>(in.size()));
    const std::vector<std::string_view> out = fuzz::CrLfLines(sink.bytes());
    size_t input_bytes = 0;
    size_t empty_in = 0;
    int64_t headers = 0;
    for (const std::string& line : in) {
      input_bytes += line.size();
      empty_in += line.empty();
    }
    size_t output_bytes = 0;
    size_t empty_out = 0;
    for (std::string_view line : out) {
      FUZZ_CHECK(line.size() <= 3 * input_bytes);
      output_bytes += line.size();
      empty_out += line.empty();
      headers += line.starts_with(kRecordMark);
    }
    FUZZ_CHECK(output_bytes <= 3 * input_bytes);
    FUZZ_CHECK(out.size() <= in.size());
    FUZZ_CHECK(empty_out >= empty_in);
    // Every header line opens a line of its own; joined lines may make more.
    FUZZ_CHECK(headers >= r.counters.record_count);
  }
  return 0;
}
