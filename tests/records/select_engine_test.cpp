#include "records/select_engine.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files/text.h"
#include "records/index_engine.h"
#include "records/rewrite_test_support.h"

namespace tnvx {
namespace {

using Words = std::vector<std::string_view>;
using testing::LinesOnly;

TEST(SplitWordsTest, CutsAtTheDelimitersOnly) {
  struct Case {
    std::string line;
    Words words;
  };
  const Case cases[] = {
      {"soil erosion", {"soil", "erosion"}},
      {"  padded  ", {"padded"}},
      {"a,b", {"a", "b"}},
      {"a, b", {"a", "", "b"}},  // empty piece between adjacent delimiters
      {"end.", {"end", ""}},     // the piece after the last delimiter
      {"self-help", {"self", "help"}},
      {"x!y", {"x!y"}},              // "!" is no delimiter
      {"tab\there", {"tab\there"}},  // nor a TAB
      {"caf\xe9s", {"caf\xe9s"}},    // nor a high byte
      {"", {""}},
      {"   ", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(SplitWords(c.line), c.words);
  }
  // Every one of the 32 delimiters cuts, and nothing else below 128 does.
  ASSERT_EQ(kTermDelimiters.size(), 32u);
  EXPECT_EQ(kTermDelimiters.back(), '"');
  for (int c = 1; c < 128; ++c) {
    const std::string line = std::string("a") + static_cast<char>(c) + "b";
    const bool delimiter = kTermDelimiters.find(static_cast<char>(c)) != std::string_view::npos;
    EXPECT_EQ(SplitWords(line).size(), delimiter ? 2u : 1u) << "code " << c;
  }
}

TEST(ParseTermTest, TakesTheStarAndCapitals) {
  EXPECT_EQ(ParseTerm("tax").text, "TAX");
  EXPECT_FALSE(ParseTerm("tax").truncated);
  EXPECT_EQ(ParseTerm("Tax*").text, "TAX");
  EXPECT_TRUE(ParseTerm("Tax*").truncated);
  EXPECT_EQ(ParseTerm("*").text, "");
  EXPECT_TRUE(ParseTerm("*").truncated);
  EXPECT_EQ(ParseTerm("caf\xe9").text, "CAF\xe9");  // only a-z change
}

// One record file with a record per situation.
const std::vector<std::vector<std::string>> kRecords = {
    {"TI- Tax reform in the provinces"},         // 1
    {"TI- Taxes and Taxation"},                  // 2
    {"AB- surtax rules"},                        // 3
    {"TI- Soil erosion"},                        // 4
    {"TI- Soil quality", "AB- damage by WIND"},  // 5: terms on different lines
    {"TI- Soil survey", "DE- review"},           // 6
    {"TI- Soil erosion: a review"},              // 7
    {"TI- self-help groups"},                    // 8
    {"TI- Tax", "AB- (see Record - 12 below)"},  // 9 and 10: a cross reference
};

std::string RecordFile(std::string_view end = "\r\n") {
  std::string bytes = std::string(end) + std::string(end);  // two leading empty lines
  int n = 0;
  for (const auto& record : kRecords) {
    bytes += "Record - " + std::to_string(++n) + " " + std::string(end) + std::string(end);
    for (const std::string& line : record) bytes += line + std::string(end);
    bytes += std::string(end);
  }
  return bytes;
}

SearchTerms Terms(std::vector<std::string> nest1, std::vector<std::string> nest2 = {},
                  std::vector<std::string> nest3 = {}) {
  SearchTerms terms;
  const std::vector<std::string>* nests[] = {&nest1, &nest2, &nest3};
  for (int n = 0; n < 3; ++n)
    for (size_t k = 0; k < nests[n]->size(); ++k)
      terms.terms[static_cast<size_t>(n * 3) + k] = ParseTerm((*nests[n])[k]);
  return terms;
}

// Record numbers (from their header lines) of the hits, and the select file.
struct Selection {
  std::vector<int> hits;
  std::string bytes;
};

Selection Select(const SearchTerms& terms, const std::string& file = RecordFile()) {
  MemoryLineSource source(file);
  RecordIndex index;
  BuildRecordIndex(source, index);
  StringSink out;
  Selection s;
  const SelectResult result = RunSelect(source, index, terms, out, [&](const SelectProgress& p) {
    if (p.writing_line > 0) s.hits.push_back(static_cast<int>(p.record));
  });
  EXPECT_EQ(result.read_error, 0);
  EXPECT_EQ(result.write_error, 0);
  EXPECT_EQ(result.hits, static_cast<int64_t>(s.hits.size()));
  s.bytes = out.bytes();
  return s;
}

TEST(SelectTest, MatchesWholeWordsPrefixesAndNests) {
  struct Case {
    const char* name;
    SearchTerms terms;
    std::vector<int> hits;
  };
  const Case cases[] = {
      {"whole word, any case", Terms({"tax"}), {1, 9}},
      {"prefix", Terms({"TAX*"}), {1, 2, 9}},
      {"two terms of a nest", Terms({"taxes", "surtax"}), {2, 3}},
      {"AND nest 2, terms on any lines", Terms({"SOIL"}, {"EROSION", "WIND"}), {4, 5, 7}},
      {"NOT nest 3", Terms({"SOIL"}, {"EROSION", "WIND"}, {"REVIEW"}), {4, 5}},
      {"nest 3 alone drops", Terms({"SOIL"}, {}, {"review"}), {4, 5}},
      {"hyphenated term never found", Terms({"SELF-HELP"}), {}},
      {"its parts are words", Terms({"help"}), {8}},
      {"a star alone matches nothing", Terms({"*"}), {}},
      {"RECORD matches every record", Terms({"record"}), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"a term with a delimiter", Terms({"erosion:"}), {}},
      // Nest 2 whose first field held only "*" counts as having no first term, so its
      // other terms do not restrict: every SOIL record is a hit.
      {"nest 2 first term a star", Terms({"SOIL"}, {"*", "WIND"}), {4, 5, 6, 7}},
      {"nest 2 first term empty", Terms({"SOIL"}, {"", "WIND"}), {4, 5, 6, 7}},
      {"a prefix in nest 3", Terms({"SOIL"}, {}, {"ERO*"}), {5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Select(c.terms).hits, c.hits);
  }
}

TEST(SelectTest, WritesTheHitRecordsLinesAsReadWithCrLf) {
  // Record 1 starts with the file's leading empty lines; case is kept; LF input gives CR LF.
  for (std::string_view end : {"\r\n", "\n"}) {
    const Selection s = Select(Terms({"tax"}), RecordFile(end));
    EXPECT_EQ(s.bytes,
              "\r\n\r\nRecord - 1 \r\n\r\nTI- Tax reform in the provinces\r\n\r\n"
              "Record - 9 \r\n\r\nTI- Tax\r\n");
  }
  const Selection last = Select(Terms({"below"}));
  // The cross reference starts record 10, which runs to the end of the file.
  EXPECT_EQ(last.bytes, "AB- (see Record - 12 below)\r\n\r\n");
}

TEST(SelectTest, ReportsProgressAndStopsOnAFailedWrite) {
  const std::string file = RecordFile();
  MemoryLineSource source(file);
  RecordIndex index;
  BuildRecordIndex(source, index);
  StringSink out;
  int64_t max_record = 0, writing = 0, hits = 0;
  RunSelect(source, index, Terms({"soil"}), out, [&](const SelectProgress& p) {
    max_record = std::max(max_record, p.record);
    writing = std::max(writing, p.writing_line);
    hits = p.hits;
  });
  EXPECT_EQ(max_record, 10);
  EXPECT_EQ(writing, 5);  // record 5 and 6 have 5 lines
  EXPECT_EQ(hits, 4);

  class FullSink : public ByteSink {
   public:
    bool Write(std::string_view) override { return false; }
    int Error() const override { return 61; }
  } full;
  const SelectResult result = RunSelect(source, index, Terms({"soil"}), full);
  EXPECT_EQ(result.write_error, 61);
}

TEST(SelectTest, RecordsPassedOverInTheBytesAreThoseTheLinesWouldNotSelect) {
  // Random record files and terms: the selection when records without a term of nest 1 in
  // their bytes are passed over is the one of reading every record line by line.
  std::mt19937 random(777);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  const char* const words[] = {"soil",   "Soil",  "SOILS",  "erosion",    "wind", "review", "tax",
                               "x-soil", "soil,", "(wind)", "Record - 3", "\r",   "\x1a",   ""};
  int64_t hits = 0;
  for (int round = 0; round < 300; ++round) {
    std::string file;
    for (int line = 0, n = 5 + static_cast<int>(pick(200)); line < n; ++line) {
      if (pick(6) == 0) file += "Record - " + std::to_string(line) + " ";
      for (size_t w = pick(6); w > 0; --w) file += std::string(words[pick(std::size(words))]) + " ";
      file += pick(3) == 0 ? "\n" : "\r\n";
    }
    const char* const typed[] = {"soil", "soil*", "wind", "erosion", "review", "record", "ta*"};
    SearchTerms terms;
    for (int t = 0; t < kTermCount; ++t)
      if (pick(t < 3 ? 2 : 4) == 0) terms.terms[static_cast<size_t>(t)] = ParseTerm(typed[pick(7)]);
    MemoryLineSource source(file);
    RecordIndex index;
    BuildRecordIndex(source, index);
    StringSink by_lines, by_blocks;
    LinesOnly lines(file);
    const SelectResult expected = RunSelect(lines, index, terms, by_lines);
    const SelectResult found = RunSelect(source, index, terms, by_blocks);
    ASSERT_EQ(found.hits, expected.hits) << file;
    ASSERT_EQ(by_blocks.bytes(), by_lines.bytes()) << file;
    hits += found.hits;
  }
  EXPECT_GT(hits, 100);
}

TEST(SelectTest, SplitsOnlyLinesThatHoldATerm) {
  // A line without any term is never split: a long line of delimiters costs no words.
  SearchTerms terms = Terms({"TAX"});
  RecordMatcher matcher(terms);
  matcher.Begin();
  matcher.AddLine(std::string(100000, ','));
  EXPECT_FALSE(matcher.Hit());
  matcher.AddLine("tax,");
  EXPECT_TRUE(matcher.Hit());
  matcher.AddLine("nothing");
  EXPECT_TRUE(matcher.Hit());  // found once, found for the record
  matcher.Begin();
  EXPECT_FALSE(matcher.Hit());
}

// The matcher never cuts lines into words; it must find exactly what the words give.
TEST(SelectTest, MatchesAsTheWordsOfTheLineDo) {
  const std::string alphabet = "abzAZB xy-,.*\"\t\x80\xe9{[`@";
  std::mt19937 random(12345);
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  auto text = [&](size_t max) {
    std::string t;
    for (size_t n = pick(max + 1); n > 0; --n) t += alphabet[pick(alphabet.size())];
    return t;
  };
  int hits = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string line = text(70);
    std::string typed = text(4);
    if (pick(3) == 0) typed += "*";
    const SearchTerm term = ParseTerm(typed);
    bool expected = false;
    if (!term.text.empty()) {
      const std::string upper = ToUpper(line);
      for (std::string_view word : SplitWords(upper))
        if (term.truncated ? word.starts_with(term.text) : word == term.text) expected = true;
    }
    SearchTerms terms;
    terms.terms[0] = term;
    RecordMatcher matcher(terms);
    matcher.Begin();
    matcher.AddLine(line);
    ASSERT_EQ(matcher.Hit(), expected) << "line '" << line << "' term '" << typed << "'";
    hits += expected;
  }
  EXPECT_GT(hits, 500);  // the cases do reach both answers
}

}  // namespace
}  // namespace tnvx
