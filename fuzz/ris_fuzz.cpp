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

#include <fstream>
#include <iterator>
#include <string>

#include "records/ris_engine.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

void CheckValue(std::string_view v) {
  for (char c : v) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
  FUZZ_CHECK(v.empty() || (v.front() != ' ' && v.back() != ' '));
  FUZZ_CHECK(ValidUtf8(v));
}

const FieldTable& ShippedTable() {
  static const FieldTable table = [] {
    std::ifstream in(std::string(TNVX_SOURCE_DIR) + "/data/ris_map.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    FieldTable t;
    FieldTableError error;
    if (!ParseFieldTable(text, t, error)) std::abort();
    return t;
  }();
  return table;
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  if (size < 2) return 0;
  const size_t table_length = std::min<size_t>(size - 2, data[0] | size_t{data[1]} << 8);
  const std::string_view table_text = fuzz::AsText(data + 2, table_length);
  const std::string_view records = fuzz::AsText(data + 2 + table_length, size - 2 - table_length);

  CheckValue(ExportText(records.substr(0, 300)));

  FieldTable table;
  FieldTableError error;
  const bool parsed = ParseFieldTable(table_text, table, error);
  if (!parsed) {
    size_t lines = 1;
    for (char c : table_text) lines += c == '\n';
    FUZZ_CHECK(error.line >= 1 && static_cast<size_t>(error.line) <= lines);
    FUZZ_CHECK(!error.what.empty());
  }
  MemoryLineSource in(records);
  StringSink out;
  const ExportResult result = WriteRis(in, parsed ? table : ShippedTable(), out);
  FUZZ_CHECK(result.rewrite.ok());
  const std::string& ris = out.bytes();
  FUZZ_CHECK(ValidUtf8(ris));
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
