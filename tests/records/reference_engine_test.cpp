#include "records/reference_engine.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tnvx {
namespace {

TEST(CitationKeysTest, KeysGivenBeforeGetLettersInTurn) {
  CitationKeys keys;
  // The 28th "smith1991" would be "smith1991ab", which a record titled "Ab"
  // took already: it gets the next letters that are new.
  EXPECT_EQ(keys.Next("Smith", "1991", "Ab initio"), "smith1991ab");
  std::vector<std::string> given;
  for (int i = 0; i < 30; ++i) given.emplace_back(keys.Next("Smith", "1991", ""));
  EXPECT_EQ(given[0], "smith1991");
  EXPECT_EQ(given[1], "smith1991a");
  EXPECT_EQ(given[26], "smith1991z");
  EXPECT_EQ(given[27], "smith1991aa");
  EXPECT_EQ(given[28], "smith1991ac");
  EXPECT_EQ(given[29], "smith1991ad");
  EXPECT_EQ(keys.Next("", "", ""), "anon");
  EXPECT_EQ(keys.Next("", "", ""), "anona");
}

TEST(CitationKeysTest, ManyRecordsAlikeGetKeysAllDifferent) {
  CitationKeys keys;
  std::set<std::string> seen;
  constexpr int kRecords = 20000;
  for (int i = 0; i < kRecords; ++i) seen.emplace(keys.Next("Doe", "2001", "The study"));
  EXPECT_EQ(seen.size(), static_cast<size_t>(kRecords));
  // 1 + 26 + 26 * 26 keys before the first of three letters.
  EXPECT_TRUE(seen.contains("doe2001studyaaa"));
  EXPECT_TRUE(seen.contains("doe2001studyzz"));
}

}  // namespace
}  // namespace tnvx
