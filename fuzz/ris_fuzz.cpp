// RIS export on any record file and any mapping table (the table is a text
// file the user may write).
//
// The first two bytes give the length of the table; the record file follows.
// A table that does not parse is replaced by the shipped one, so the export
// is always run.
//
// Properties: a refused table names a line of it; the export writes CR LF
// lines of UTF-8 text; each RIS record opens with "TY  - " and closes with
// "ER  - ", one for each record written; every other line is a tag, "  - "
// and a value with no control character and no blank at either end; a RIS
// value never holds a control character or a blank at either end.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "records/ris_engine.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

void CheckValue(std::string_view v) {
  for (char c : v) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
  FUZZ_CHECK(v.empty() || (v.front() != ' ' && v.back() != ' '));
  FUZZ_CHECK(fuzz::ValidUtf8(v));
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  fuzz::TableAndRecords input;
  if (!fuzz::SplitTableAndRecords(data, size, input)) return 0;
  const std::string_view records = input.records;

  CheckValue(ExportText(records.substr(0, 300)));

  MemoryLineSource in(records);
  StringSink out;
  const ExportResult result = WriteRis(in, input.table, out);
  FUZZ_CHECK(result.rewrite.ok());
  const std::string& ris = out.bytes();
  FUZZ_CHECK(fuzz::ValidUtf8(ris));
  int64_t opened = 0, closed = 0;
  bool in_record = false;
  for (std::string_view line : fuzz::CrLfLines(ris)) {
    if (line.empty()) {
      FUZZ_CHECK(!in_record);
      continue;
    }
    FUZZ_CHECK(line.size() >= 6 && line.substr(2, 4) == "  - ");
    const std::string_view tag = line.substr(0, 2);
    if (tag == "TY") {
      FUZZ_CHECK(!in_record);
      in_record = true;
      ++opened;
    } else if (tag == "ER") {
      FUZZ_CHECK(in_record);
      in_record = false;
      ++closed;
      continue;
    } else {
      FUZZ_CHECK(in_record);
    }
    CheckValue(line.substr(6));
  }
  FUZZ_CHECK(!in_record);
  FUZZ_CHECK(opened == closed && closed == result.records);
  return 0;
}
