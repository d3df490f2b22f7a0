// What the README tells a user, held against the program: the RIS document
// types against the table the program reads, and the commands said to take
// "-" against the built tnvx run with "-".
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/command.h"
#include "e2e/batch_run.h"
#include "support/program_copy.h"
#include "support/temp_dir.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = TNVX_SOURCE_DIR;

std::string Readme() {
  return ReadFile(kSource / "README.md");
}

// The words between backquotes in `text`.
std::vector<std::string> Quoted(const std::string& text) {
  static const std::regex kQuoted("`([^`]+)`");
  std::vector<std::string> words;
  for (std::sregex_iterator m(text.begin(), text.end(), kQuoted), end; m != end; ++m)
    words.push_back((*m)[1]);
  return words;
}

// document type as the service writes it -> RIS type
using TypeTable = std::map<std::string, std::string>;

TEST(ReadmeClaims, TheRisDocumentTypesAreThoseOfTheTable) {
  TypeTable table;
  std::istringstream map(ReadFile(kSource / "data/ris_map.txt"));
  static const std::regex kTypeLine(R"(^type\s+(\S+)\s+(.*?)\s*$)");
  for (std::string line; std::getline(map, line);) {
    std::smatch m;
    if (std::regex_match(line, m, kTypeLine)) table[m[2]] = m[1];
  }
  ASSERT_GE(table.size(), 3u);

  // "| Journal article, Journal | `JOUR` |" in the RIS section.
  const std::string readme = Readme();
  const size_t section = readme.find("## RIS export");
  ASSERT_NE(section, std::string::npos);
  const std::string ris = readme.substr(section, readme.find("\n## ", section + 1) - section);
  TypeTable told;
  static const std::regex kRow(R"(^\| ([A-Za-z][^|`]*) \| `([A-Z]{2,4})` \|$)");
  std::istringstream rows(ris);
  for (std::string line; std::getline(rows, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, kRow)) continue;
    std::istringstream words(m[1].str());
    for (std::string word; std::getline(words >> std::ws, word, ',');) told[word] = m[2];
  }
  EXPECT_EQ(told, table);
}

// How each command is run with "-" where its record file (or capture) goes.
std::vector<std::string> WithStandardInput(std::string_view command) {
  const std::map<std::string_view, std::vector<std::string>> shapes = {
      {"filter", {"-"}},
      {"select", {"-", "--nest1", "library", "-o", "sel.out"}},
      {"renumber", {"-", "-"}},
      {"breaks", {"-", "2"}},
      {"reformat", {"-"}},
      {"index", {"-"}},
      {"keep", {"-", "1", "-o", "keep.out"}},
      {"ris", {"-"}},
      {"export", {"-", "--format", "bibtex", "-o", "out.bib"}},
      {"dedup", {"-", "-o", "unique.PRO"}},
  };
  const auto shape = shapes.find(command);
  return shape == shapes.end() ? std::vector<std::string>{} : shape->second;
}

// The paragraph on "-" names the commands that take it, then, in its
// sentence on names only (when there is one), the ones that do not.
TEST(ReadmeClaims, TheCommandsSaidToTakeADashDo) {
  const std::string readme = Readme();
  const size_t at = readme.find("For every command, `-` is standard input");
  ASSERT_NE(at, std::string::npos);
  const std::string paragraph = readme.substr(at, readme.find("\n\n", at) - at);
  const size_t only = std::min(paragraph.find("by name only"), paragraph.size());
  const size_t sentence = only == paragraph.size() ? only : paragraph.rfind(". ", only);
  std::set<std::string> names;
  for (const batch::Command& c : batch::Commands()) names.insert(std::string(c.name));
  std::set<std::string> told_take, told_refuse;
  for (const std::string& word : Quoted(paragraph.substr(0, sentence)))
    if (names.count(word) != 0) told_take.insert(word);
  for (const std::string& word : Quoted(paragraph.substr(sentence, only - sentence)))
    if (names.count(word) != 0) told_refuse.insert(word);

  const fs::path work = MakeTempDir("tnvx-readme");
  const std::string capture = ReadFile(kSource / "samples/capture.txt");
  const std::string records = ReadFile(kSource / "samples/expected/capture.PRO");
  std::set<std::string> taking, refusing;
  for (const batch::Command& c : batch::Commands()) {
    std::vector<std::string> argv = WithStandardInput(c.name);
    ASSERT_FALSE(argv.empty()) << "a new command: tell this test how it takes \"-\": " << c.name;
    argv.insert(argv.begin(), {TNVX_BIN, std::string(c.name)});
    ChildOptions options;
    options.dir = work;
    options.input = c.name == "filter" ? capture : records;
    const ChildRun run = RunChild(argv, options);
    (run.status == 0 ? taking : refusing).insert(std::string(c.name));
  }
  fs::remove_all(work);
  EXPECT_EQ(told_take, taking);
  EXPECT_EQ(told_refuse, refusing);
}

}  // namespace
}  // namespace tnvx::testing
