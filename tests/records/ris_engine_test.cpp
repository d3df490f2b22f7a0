/*
 * Checks how a text table of field tags is parsed and how tagged records are turned into RIS text
 * with it. The table tests parse good and bad tables directly, while the export tests build a
 * table, feed records to WriteRis from memory and compare the bytes that arrive in a string sink.
 * Most of them go through two helpers, one that parses a table and one that runs the export, so a
 * change to either reaches most tests here. The last tests swap in a sink or a source that fails,
 * to see which error field of the result carries the code.
 */
#include "records/ris_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "records/reformat_engine.h"
#include "records/rewrite_test_support.h"

namespace tnvx {
namespace {

using namespace std::string_literals;
using testing::Lines;

// Each line covers one rule of the parser: a plain mapping, "each", a trailing comment, the
// document-type tag, and a type whose words have extra blanks between them. Tag XX is left out on
// purpose by the tests that rely on unmapped fields becoming N1 notes, so mapping it here would
// change their expected output.
const char kTable[] =
    "# test table\n"
    "TI  TI\n"
    "AU  AU  each\n"
    "DE  KW  each   # descriptors\n"
    "SO  JO\n"
    "DT  TY\n"
    "type  BOOK  Book\n"
    "type  CONF  Conference   paper\n";

// A bad table fails the test with its line and reason, but the function still returns whatever was
// parsed, since a fatal assertion cannot be used in a function that returns a value.
FieldTable Table(std::string_view text = kTable) {
  FieldTable table;
  FieldTableError error;
  EXPECT_TRUE(ParseFieldTable(text, table, error)) << error.line << ": " << error.what;
  return table;
}

// Read and write errors are not checked here. A test that cares about them passes a result pointer
// and looks for itself.
std::string Ris(const std::string& records, const FieldTable& table,
                ExportResult* result = nullptr) {
  MemoryLineSource in(records);
  StringSink out;
  const ExportResult r = WriteRis(in, table, out);
  if (result != nullptr) *result = r;
  return out.bytes();
}

// Binary mode keeps the CR LF pairs, which the comparisons byte for byte depend on. A file that
// cannot be opened fails the test and yields an empty string.
std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(TNVX_SOURCE_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(RisTableTest, ReadsFieldsEachTheTypeTagAndTypes) {
  const FieldTable table = Table();
  // Four, not five: TI, AU, DE and SO. The DT line maps to TY and is held in type_tag instead of
  // among the fields.
  ASSERT_EQ(table.fields.size(), 4u);
  EXPECT_EQ(table.fields.at("TI").ris_tag, "TI");
  EXPECT_FALSE(table.fields.at("TI").each);
  EXPECT_TRUE(table.fields.at("AU").each);
  EXPECT_EQ(table.fields.at("DE").ris_tag, "KW");
  EXPECT_TRUE(table.fields.at("DE").each);  // the comment is not a word of the line
  EXPECT_EQ(table.type_tag, "DT");
  ASSERT_EQ(table.types.size(), 2u);
  EXPECT_EQ(table.types[1].value, "Conference paper");  // blanks collapsed
  EXPECT_EQ(table.types[1].ris_type, "CONF");
}

TEST(RisTableTest, RefusesABadLineWithItsNumber) {
  struct Case {
    std::string text;
    int line;
  };
  const std::vector<Case> cases = {
      {"TI TI\nti TI\n", 2},          // a tag is two capitals
      {"TI\n", 1},                    // no RIS tag
      {"TI T\n", 1},                  // a RIS tag has two characters
      {"TI t1\n", 1},                 // ... capital first
      {"TI TI\r\n\r\nTI KW\r\n", 3},  // mapped twice; CR LF lines
      {"TI TI every\n", 1},           // only "each" may follow
      {"AU AU each more\n", 1},
      {"TI ER\n", 1},                                 // ER ends records
      {"DT TY each\n", 1},                            // one document type
      {"DT TY\nXT TY\n", 2},                          // one document-type tag
      {"DT TY\nDT TI\n", 2},                          // DT mapped twice
      {"type JOUR\n", 1},                             // no words for it
      {"type journal Journal article\n", 1},          // RIS types are capitals
      {"type JOURNALS Journal\n", 1},                 // of 2 to 6
      {"type JOUR Journal\ntype BOOK journal\n", 2},  // one value, one type
      {"TITLE TI\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh table for each case, so that a tag mapped by an earlier case cannot cause the
    // refusal.
    FieldTable table;
    FieldTableError error;
    EXPECT_FALSE(ParseFieldTable(c.text, table, error));
    EXPECT_EQ(error.line, c.line);
    EXPECT_FALSE(error.what.empty());
  }
}

TEST(RisTableTest, CommentsBlankLinesAndAnEmptyTableAreFine) {
  FieldTable table;
  FieldTableError error;
  EXPECT_TRUE(ParseFieldTable("", table, error));
  EXPECT_TRUE(ParseFieldTable("# only\n\n   \n\t# indented\n", table, error));
  EXPECT_TRUE(table.fields.empty());
  EXPECT_TRUE(ParseFieldTable("CA A2\nST T2 each\n", table, error));
  EXPECT_EQ(table.fields.at("CA").ris_tag, "A2");
}

TEST(RisTableTest, TheShippedTableIsGood) {
  const FieldTable table = Table(ReadSource("data/ris_map.txt"));
  // What the exchange needs at least, as the README promises it.
  const std::vector<std::pair<std::string, std::string>> wanted = {
      {"TI", "TI"}, {"AU", "AU"}, {"SO", "JO"}, {"PY", "PY"}, {"AB", "AB"},
      {"DE", "KW"}, {"IS", "SN"}, {"LA", "LA"}, {"UR", "UR"}};
  for (const auto& [tag, ris] : wanted) {
    // This has to be fatal, because at() throws for a tag that is not in the table.
    ASSERT_TRUE(table.fields.contains(tag)) << tag;
    EXPECT_EQ(table.fields.at(tag).ris_tag, ris) << tag;
  }
  EXPECT_TRUE(table.fields.at("AU").each);
  EXPECT_TRUE(table.fields.at("DE").each);
  EXPECT_EQ(table.type_tag, "DT");
}

// The expected strings are UTF-8, one character for each byte of the PC set: code 130 becomes the
// two bytes c3 a9. Cases with a NUL need the s suffix, as a plain literal would end at it.
TEST(ExportTextTest, BlanksControlsAndThePcCharacterSet) {
  struct Case {
    std::string bytes, expected;
  };
  const std::vector<Case> cases = {
      {"  plain   text  ", "plain text"},
      {"a\0b"s, "a b"},  // the NUL the reformat makes of a bar
      {"tab\there", "tab here"},
      {"\x82t\x82", "\xc3\xa9t\xc3\xa9"},        // 130: e acute
      {"\x9b", "\xc2\xa2"},                      // 155: cent sign
      {"\x7f", "\xe2\x8c\x82"},                  // 127: the house sign the screens show
      {"x\xffy", "x y"},                         // 255 shows as a blank
      {"\xc4\xc4", "\xe2\x94\x80\xe2\x94\x80"},  // box drawing
      {"", ""},
      {" \t\0 "s, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ExportText(c.bytes), c.expected);
  }
}

// Record 1 holds the splitting cases. The indented line continues TI and is joined with one blank,
// "^" turns into a comma within a name and vanishes before "_", and "_" and "|" part the values.
// The empty pieces in "volumes||storage|" give no KW lines.
const std::string kRecords = Lines({
    "", "Record - 1 ", "", "TI- A study of", "      bound volumes", "AU- Smith^ Ann^_Jones^ Bo",
    "DE- paper|bound volumes||storage|", "XX- an unknown field", "DT- Book", "", "Record - 2 ", "",
    "DT- Report", "TI- Untyped", "",
    "just text",  // text of no field
    "XX- ",       // a field without a value gives no line
});

// DT is the last field of record 1, yet TY must open its output, so no field may go out before the
// type is known. In record 2 the table has no type for "Report": TY falls back to JOUR and the
// value survives as an N1 note.
TEST(RisEngineTest, OneRisRecordPerRecordTypeFirstAndEndLast) {
  ExportResult result;
  const std::string ris = Ris(kRecords, Table(), &result);
  EXPECT_EQ(ris, Lines({
                     "TY  - BOOK",
                     "TI  - A study of bound volumes",
                     "AU  - Smith, Ann",
                     "AU  - Jones, Bo",
                     "KW  - paper",
                     "KW  - bound volumes",
                     "KW  - storage",
                     "N1  - XX- an unknown field",
                     "ER  - ",
                     "",
                     "TY  - JOUR",
                     "N1  - DT- Report",
                     "TI  - Untyped",
                     "N1  - just text",
                     "ER  - ",
                     "",
                 }));
  EXPECT_EQ(result.records, 2);
  EXPECT_EQ(result.rewrite.counters.record_count, 2);
  EXPECT_TRUE(result.rewrite.ok());
}

TEST(RisEngineTest, TypeValuesSplitAndCompareWithoutCase) {
  const FieldTable table = Table();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"DT- conference  PAPER", "TY  - CONF"},
      {"DT- Review; Book", "TY  - BOOK"},  // the first value the table knows
      {"DT-  ", "TY  - JOUR"},
  };
  for (const auto& [field, first] : cases) {
    SCOPED_TRACE(field);
    const std::string ris = Ris(Lines({"Record - 1", "", field}), table);
    EXPECT_TRUE(ris.starts_with(first + "\r\n")) << ris;
    // Once one value of the field matches, the others are dropped without a note, as "Review" is
    // here. A blank DT leaves no note either.
    EXPECT_EQ(ris.find("N1"), std::string::npos) << ris;
  }
  // A second document type is kept as a note.
  EXPECT_NE(Ris(Lines({"Record - 1", "DT- Book", "DT- Conference paper"}), table)
                .find("N1  - DT- Conference paper\r\n"),
            std::string::npos);
}

// Text ahead of the first record header belongs to no record and is dropped, not turned into
// notes.
TEST(RisEngineTest, WithoutRecordsNothingIsWritten) {
  ExportResult result;
  EXPECT_EQ(Ris(Lines({"TI- not in a record", "", "text"}), Table(), &result), "");
  EXPECT_EQ(result.records, 0);
  EXPECT_EQ(Ris("", Table(), &result), "");
  // A record without fields is still a record.
  EXPECT_EQ(Ris(Lines({"Record - 1 "}), Table(), &result), Lines({"TY  - JOUR", "ER  - ", ""}));
  EXPECT_EQ(result.records, 1);
}

// The reformatted copy lays out the same fields differently, so the export must not depend on the
// layout of its input.
TEST(RisEngineTest, ARecordFileAndItsReformattedCopyGiveTheSameRis) {
  const FieldTable table = Table(ReadSource("data/ris_map.txt"));
  const std::string pro = ReadSource("samples/expected/tagged.PRO");
  MemoryLineSource in(pro);
  StringSink fmt;
  // Fatal, since comparing the export of a half-written copy would only hide the real failure.
  ASSERT_TRUE(ReformatRecords(in, fmt, {}).ok());
  const std::string from_pro = Ris(pro, table);
  EXPECT_EQ(Ris(fmt.bytes(), table), from_pro);
  // And what the sample ships is what the engine writes.
  EXPECT_EQ(from_pro, ReadSource("samples/expected/tagged.RIS"));
}

TEST(RisEngineTest, LongRecordsAndLinesCrossTheOutputPieces) {
  // Fields far longer than the reformat engine's pieces reach the RIS
  // writer in parts and still come out whole.
  std::string records;
  for (int r = 1; r <= 40; ++r) {
    records += Lines({"Record - " + std::to_string(r) + " ", "",
                      "AB- " + std::string(30000, static_cast<char>('a' + r % 26)),
                      "TI- title " + std::to_string(r)});
  }
  ExportResult result;
  const std::string ris = Ris(records, Table("TI TI\nAB AB\n"), &result);
  EXPECT_EQ(result.records, 40);
  // The output is read back line by line, so a field broken over several lines would show up as a
  // short AB line.
  MemoryLineSource lines(ris);
  std::string_view line;
  int abstracts = 0, titles = 0;
  while (lines.Next(line)) {
    if (line.starts_with("AB  - ")) {
      // Six characters for "AB  - " and then the whole value, 30006 in all on a single line.
      EXPECT_EQ(line.size(), 6u + 30000u);
      ++abstracts;
    }
    if (line.starts_with("TI  - title ")) ++titles;
  }
  EXPECT_EQ(abstracts, 40);
  EXPECT_EQ(titles, 40);
}

// A record gives 52 bytes of RIS: 12 for TY, 30 for TI, 8 for ER and 2 for the empty line. The
// 3000 records would come to 156000 bytes, well past the 100000 given to the sink.
TEST(RisEngineTest, StopsAtAFailedWriteAndSaysWhy) {
  std::string records;
  for (int r = 1; r <= 3000; ++r)
    records += Lines({"Record - " + std::to_string(r) + " ", "", "TI- a title of some length"});
  MemoryLineSource in(records);
  testing::FullSink out(100000, kErrorDiskFull);
  const ExportResult result = WriteRis(in, Table(), out);
  EXPECT_EQ(result.rewrite.write_error, kErrorDiskFull);
  // The input has 3 lines a record, 9000 in all. A smaller count shows that reading stopped after
  // the failed write instead of running on to the end.
  EXPECT_LT(result.rewrite.counters.line_number, 9000);
}

// The code must come back in read_error, as otherwise a broken read would look like a normal end
// of the input.
TEST(RisEngineTest, AFailedReadIsReported) {
  const std::string records = Lines({"Record - 1 ", "", "TI- one", "Record - 2 ", "TI- two"});
  testing::FailingSource in(records, 3, kErrorDeviceError);
  StringSink out;
  const ExportResult result = WriteRis(in, Table(), out);
  EXPECT_EQ(result.rewrite.read_error, kErrorDeviceError);
}

}  // namespace
}  // namespace tnvx
