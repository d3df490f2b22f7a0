/*
 * Feeds word lists to ParseArguments against a small option table and checks the names, values and
 * flags it sorts them into, or the error text it gives. The parsing tests go through Parse, which
 * gathers the result, the filled arguments and the error in one Parsed, so a case fits in one
 * expression. SplitList is checked last and needs no table.
 */
#include "batch/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tnvx::batch {
namespace {

// The short letter is 0 where an option has none, and the last member says whether it takes a
// value. Help is absent, yet HelpIsAlwaysKnown expects it to parse.
constexpr Option kOptions[] = {
    {"output", 'o', true}, {"types", 0, true}, {"print", 0, false}, {"verbose", 'v', false}};

struct Parsed {
  bool ok;
  Arguments args;
  std::string error;
};

Parsed Parse(const std::vector<std::string>& words) {
  Parsed p;
  p.ok = ParseArguments(words, kOptions, p.args, p.error);
  return p;
}

TEST(ArgumentsTest, OptionsStandAnywhereAmongTheNames) {
  const Parsed p = Parse({"a.txt", "--types", "LS", "-o", "out.ris", "b.txt", "--print", "-v"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.args.names, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(p.args.Value("types"), "LS");
  EXPECT_EQ(p.args.Value("output"), "out.ris");
  EXPECT_TRUE(p.args.Has("print"));
  EXPECT_TRUE(p.args.Has("verbose"));
  EXPECT_FALSE(p.args.Has("help"));
}

TEST(ArgumentsTest, ValuesInEveryForm) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--output=x y"}, {"--output", "x y"}, {"-o", "x y"}, {"-ox y"}}) {
    const Parsed p = Parse(words);
    ASSERT_TRUE(p.ok) << words[0];
    EXPECT_EQ(p.args.Value("output"), "x y") << words[0];
  }
  // A value may begin with a dash, or be empty.
  EXPECT_EQ(Parse({"-o", "-"}).args.Value("output"), "-");
  // The word after -o is its value even when it spells a known option.
  EXPECT_EQ(Parse({"-o", "--print"}).args.Value("output"), "--print");
  EXPECT_EQ(Parse({"--types="}).args.Value("types"), "");
}

TEST(ArgumentsTest, DashAloneIsANameAndDoubleDashEndsTheOptions) {
  const Parsed p = Parse({"-", "--", "-v", "--types", "-o"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.args.names, (std::vector<std::string>{"-", "-v", "--types", "-o"}));
  EXPECT_FALSE(p.args.Has("verbose"));
}

TEST(ArgumentsTest, HelpIsAlwaysKnown) {
  EXPECT_TRUE(Parse({"--help"}).args.Has("help"));
  EXPECT_TRUE(Parse({"x", "-h"}).args.Has("help"));
}

TEST(ArgumentsTest, RefusalsSayWhatIsWrong) {
  // The rest of a short option's word counts as its value, so -vv is -v given "v", not the flag
  // twice. Repeats go by option, not spelling: -o then --output clash, and the message names the
  // later spelling.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--nothing"}, "unknown option --nothing"},
      {{"-x"}, "unknown option -x"},
      {{"--output"}, "--output needs a value"},
      {{"a", "-o"}, "-o needs a value"},
      {{"--print=yes"}, "--print takes no value"},
      {{"-vv"}, "-v takes no value"},
      {{"-o", "a", "--output", "b"}, "--output is given twice"},
      {{"--print", "--print"}, "--print is given twice"},
  };
  for (const auto& [words, error] : cases) {
    const Parsed p = Parse(words);
    EXPECT_FALSE(p.ok) << words[0];
    EXPECT_EQ(p.error, error);
  }
}

TEST(ArgumentsTest, ListsKeepEmptyPieces) {
  EXPECT_EQ(SplitList("L=long,S=short"), (std::vector<std::string>{"L=long", "S=short"}));
  // Three commas make four pieces, the last one empty.
  EXPECT_EQ(SplitList("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(SplitList(""), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace tnvx::batch
