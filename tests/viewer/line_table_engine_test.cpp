/*
 * Checks how a text file is split into lines, indexed step by step, read by column, filtered for
 * display and searched. A typical test writes exact bytes to a temporary file, opens it in a
 * LineTable with a line limit, lets the index advance and compares starts, lengths and text with
 * the expected ones. These are spelled out for small files; for the random ones RuleLines works
 * them out from the whole file in memory, apart from the table. Lines and columns count from 1 and
 * byte offsets from 0, so a search position of 0 means no match, or a start before the first
 * column.
 */
#include "viewer/line_table_engine.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/bytes.h"
#include "files/files.h"
#include "files/limits.h"
#include "support/temp_dir.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory, so the default file name can be reused from test to test. The
// destructor does the cleanup because a failed ASSERT leaves the test body early, while the
// fixture is still destroyed.
class LineTableTest : public ::testing::Test {
 protected:
  LineTableTest() : dir_(testing::MakeTempDir("line-table")) {}
  ~LineTableTest() override {
    // A hook set by a test captures that test's locals by reference, so it must not outlive the
    // test.
    SetFaultHook({});
    fs::remove_all(dir_);
  }
  // Binary mode keeps CR, LF and Ctrl-Z as given. The stream is a temporary, flushed and closed at
  // the end of its statement, so the file is complete when the path is returned. Writing the same
  // name again replaces the content.
  std::string Write(const std::string& bytes, const std::string& name = "view.txt") {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir_;
};

// Every line of the table, read back whole.
std::vector<std::string> AllLines(LineTable& table) {
  // Indexing up to the limit first makes Indexed() the final count before the loop relies on it.
  table.IndexTo(table.Limit());
  std::vector<std::string> lines;
  for (int64_t k = 1; k <= table.Indexed(); ++k) {
    std::string line;
    // Ten bytes more than the length are asked for, so a slice that ran on into the line end or
    // the next line would show up in the comparison.
    EXPECT_TRUE(table.Slice(k, 1, static_cast<size_t>(table.Length(k)) + 10, line));
    lines.push_back(line);
  }
  return lines;
}

// The number of expected lines doubles as the expected count, so each case checks both the
// counting and the indexing.
struct FileCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(LineTableTest, LinesAndCountFollowTheViewersLineRule) {
  // A literal is split after \x1a where a "b" follows, since that letter would be read as one more
  // hex digit of the escape. Strings with NUL bytes are given a length, as the plain constructor
  // would stop at the first NUL.
  const FileCase cases[] = {
      {"empty file", "", {}},
      {"lone LF", "a\nbb\nccc\n", {"a", "bb", "ccc"}},
      {"CR LF", "a\r\nbb\r\n", {"a", "bb"}},
      {"mixed line ends", "a\r\nb\nc\r\n", {"a", "b", "c"}},
      {"no final line end", "a\r\nlast", {"a", "last"}},
      {"one byte", "a", {"a"}},
      {"Ctrl-Z after the last line end is one more, empty line", "a\r\n\x1a", {"a", ""}},
      {"Ctrl-Z before a line end is dropped", "ab\x1a\r\ncd", {"ab", "cd"}},
      {"Ctrl-Z inside a line is a byte of it",
       "a\x1a"
       "b\n",
       {"a\x1a"
        "b"}},
      {"an empty line after CR LF", "a\r\n\n", {"a", ""}},
      {"only line ends", "\r\n\n\r\n", {"", "", ""}},
      {"a lone CR is a byte of the line", "a\rb\n", {"a\rb"}},
      {"a CR at the end of the file", "a\r", {"a\r"}},
      {"a CR before CR LF", "first\r\r\n", {"first\r"}},
      {"NUL bytes", std::string("a\0b\n\0", 5), {std::string("a\0b", 3), std::string(1, '\0')}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(c.bytes);
    EXPECT_EQ(CountViewLines(path), static_cast<int64_t>(c.lines.size()));
    // The limit is far above the lines of any case, so here a complete index also means that the
    // end of the file was reached.
    LineTable table(12500);
    ASSERT_TRUE(table.Open(path));
    EXPECT_EQ(AllLines(table), c.lines);
    EXPECT_TRUE(table.Complete());
    EXPECT_TRUE(table.AtEndOfFile());
    EXPECT_EQ(table.Error(), 0);
  }
}

TEST_F(LineTableTest, AFileThatChangedSizeIsIndexedAgainFromTheFirstLineItChanged) {
  // The lines start at offsets 0, 4, 14 and 18, and the file is 22 bytes long. Only the first
  // three are closed by a LF, so only they can survive a change of size: text added at the end may
  // still extend the fourth.
  const std::string before = "aa\r\nbbbbbbbb\r\ncc\r\nlast";  // no line end after the last line
  struct Case {
    const char* name;
    std::string after;  // written in place, as truncate or an appending program does
    LineTable::SizeChange change;
    int64_t kept;     // lines still indexed after the check
    // The maximum has to be worked out again when the longest line is lost: cutting into the eight
    // b's brings it down from 8 to 2.
    int64_t longest;  // of those
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"unchanged", before, LineTable::SizeChange::kNone, 4, 8, {"aa", "bbbbbbbb", "cc", "last"}},
      {"cut inside the longest line",
       "aa\r\nbbb",
       LineTable::SizeChange::kShrank,
       1,
       2,
       {"aa", "bbb"}},
      {"cut inside a CR LF", "aa\r", LineTable::SizeChange::kShrank, 0, 0, {"aa\r"}},
      {"cut right after a line end",
       "aa\r\nbbbbbbbb\r\n",
       LineTable::SizeChange::kShrank,
       2,
       8,
       {"aa", "bbbbbbbb"}},
      {"emptied", "", LineTable::SizeChange::kShrank, 0, 0, {}},
      {"the last line goes on",
       before + " line\r\nmore",
       LineTable::SizeChange::kGrew,
       3,
       8,
       {"aa", "bbbbbbbb", "cc", "last line", "more"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write(before);
    LineTable table(100);
    ASSERT_TRUE(table.Open(path));
    ASSERT_EQ(AllLines(table).size(), 4u);  // indexed, and the file's block held
    // Truncating rewrites the same file rather than replacing it, so the table's open file sees
    // the new bytes, while a block it read earlier is out of date.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.after;
    EXPECT_EQ(table.CheckSize(), c.change);
    EXPECT_EQ(table.Indexed(), c.kept);
    EXPECT_EQ(table.Longest(), c.longest);
    // Asked before the index is rebuilt, so the count must take in lines beyond Indexed().
    EXPECT_EQ(table.CountLines(), static_cast<int64_t>(c.lines.size()));
    EXPECT_EQ(AllLines(table), c.lines);
    // The earlier check took over the new size, so a second one finds nothing changed.
    EXPECT_EQ(table.CheckSize(), LineTable::SizeChange::kNone);
    EXPECT_EQ(table.Error(), 0);
  }
}

// The lines by the viewers' rule, whole, for the tests that compare.
struct RuleLine {
  // The start is a byte offset from 0; the length leaves out the line end and a dropped Ctrl-Z.
  int64_t start, length;
};
// Finds each LF, then steps back over at most one CR and after that at most one Ctrl-Z. For
// "ab\x1a\r\ncd" the LF is at 4, the end moves from 4 to 3 to 2, giving {0, 2}, and the next line
// is {5, 2}. An empty file gives no lines.
std::vector<RuleLine> RuleLines(std::string_view file) {
  std::vector<RuleLine> lines;
  size_t pos = 0;
  while (pos < file.size()) {
    const size_t lf = file.find('\n', pos);
    const bool ended = lf != std::string_view::npos;
    size_t end = ended ? lf : file.size();
    // A CR counts as part of the line end only when a LF follows. Testing end > pos keeps an empty
    // line at offset 0 from reading before the file.
    if (ended && end > pos && file[end - 1] == '\r') --end;
    // This comes after the CR step, so that a Ctrl-Z in front of CR LF is seen. It also applies to
    // a last line without a line end, which is how a lone Ctrl-Z becomes an empty line.
    if (end > pos && file[end - 1] == '\x1a') --end;
    lines.push_back({static_cast<int64_t>(pos), static_cast<int64_t>(end - pos)});
    // After a final LF this equals the file size and the loop ends, so no empty line is added
    // behind it.
    pos = ended ? lf + 1 : file.size();
  }
  return lines;
}

// Random files of a few hundred kilobytes: many stretches of lines between the table's
// marks, short and empty lines, lines past a block, CR LF and lone LF, lone CRs, Ctrl-Z.
std::string RandomLines(uint32_t& seed, size_t size) {
  // The sequence is fixed by the seed, which makes a failure repeatable, and the unsigned
  // arithmetic wraps by definition. The low eight bits are shifted out because they repeat with
  // short periods in a generator of this kind. The caller's seed advances too, so each round gets
  // another file.
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  std::string bytes;
  // The size is a minimum: the last piece may overshoot it, by up to 149999 bytes for a long run
  // of L.
  while (bytes.size() < size) {
    // The draws are percentages: 0 to 39 add a word, 40 to 54 a CR LF, 55 to 74 a LF, and so on.
    // An 87 gives the long run only one time in twenty and otherwise falls through to the
    // mixed-case needle. From 95 up, a run of as many as 2999 empty lines is added.
    const uint32_t k = next(100);
    if (k < 40)
      bytes += "word ";
    else if (k < 55)
      bytes += "\r\n";
    else if (k < 75)
      bytes += "\n";
    else if (k < 80)
      bytes += "needle";
    else if (k < 85)
      bytes += "\r";
    else if (k < 87)
      bytes += "\x1a\r\n";
    else if (k == 87 && next(20) == 0)
      bytes += std::string(next(150000), 'L');
    else if (k < 95)
      bytes += "NeEdLe x";
    else
      bytes += std::string(next(3000), '\n');
  }
  return bytes;
}

TEST_F(LineTableTest, EveryLineOfALargeFileIsTheRulesLineWhateverTheOrder) {
  uint32_t seed = 99;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    const std::string bytes = RandomLines(seed, 400000);
    const std::string path = Write(bytes);
    const std::vector<RuleLine> rule = RuleLines(bytes);
    const auto count = static_cast<int64_t>(rule.size());
    // Guards the test itself: with few lines the jumps and searches below would prove little.
    ASSERT_GT(count, 20000);
    LineTable table(kNoLimit);
    ASSERT_TRUE(table.Open(path));
    // Some lines one at a time, as idle time takes them, then the rest at once.
    for (int k = 0; k < 3000; ++k) table.IndexNext();
    // Asking for one line more than there are drives the index to the end of the file. The call
    // still succeeds, as running out of lines is not an error.
    ASSERT_TRUE(table.IndexTo(count + 1));
    EXPECT_EQ(table.Indexed(), count);
    EXPECT_TRUE(table.AtEndOfFile());
    int64_t longest = 0;
    for (const RuleLine& l : rule) longest = std::max(longest, l.length);
    EXPECT_EQ(table.Longest(), longest);
    EXPECT_EQ(table.CountLines(), count);
    // In order, and jumping about (the stretches held are few).
    for (int64_t line = 1; line <= count; ++line) {
      const RuleLine& l = rule[static_cast<size_t>(line - 1)];
      ASSERT_EQ(std::make_pair(table.Start(line), table.Length(line)),
                std::make_pair(l.start, l.length))
          << "line " << line;
    }
    for (int k = 0; k < 2000; ++k) {
      seed = seed * 1103515245u + 12345u;
      // Gives a line from 1 to count; the rule's vector counts from 0, hence the line - 1 below.
      const int64_t line = 1 + (seed >> 4) % count;
      const RuleLine& l = rule[static_cast<size_t>(line - 1)];
      std::string part;
      ASSERT_TRUE(table.Slice(line, 1, 40, part));
      ASSERT_EQ(part, bytes.substr(static_cast<size_t>(l.start),
                                   static_cast<size_t>(std::min<int64_t>(l.length, 40))))
          << "line " << line;
    }
    // Searches from anywhere to anywhere, against the lines searched one by one.
    for (int k = 0; k < 300; ++k) {
      seed = seed * 1103515245u + 12345u;
      int64_t line = 1 + (seed >> 4) % count;
      seed = seed * 1103515245u + 12345u;
      const int64_t last = std::min<int64_t>(count, line + (seed >> 4) % 40000);
      // The search begins after column pos, which is the text index pos. With pos 1, a needle in
      // column 1 of the first line is passed over.
      int64_t pos = (seed >> 2) % 3;
      // The result expected when nothing matches: the line after the last one searched, and
      // position 0.
      int64_t want_line = last + 1, want_pos = 0;
      for (int64_t n = line; n <= last && want_pos == 0; ++n) {
        const RuleLine& l = rule[static_cast<size_t>(n - 1)];
        std::string text =
            bytes.substr(static_cast<size_t>(l.start), static_cast<size_t>(l.length));
        for (char& c : text)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        // The start position applies to the first line only; later lines are searched from their
        // beginning. The line was put in upper case by hand because the needle is given in upper
        // case.
        const size_t at = text.find("NEEDLE", n == line ? static_cast<size_t>(pos) : 0);
        if (at != std::string::npos) {
          want_line = n;
          want_pos = static_cast<int64_t>(at) + 1;
        }
      }
      // Both line and pos are changed by the call, to the place of the match or to the values for
      // a miss, so they are compared afterwards.
      const SearchEnd end = FindInLines(table, line, pos, last, "NEEDLE", true);
      ASSERT_EQ(end, want_pos > 0 ? SearchEnd::kFound : SearchEnd::kNotFound);
      ASSERT_EQ(std::make_pair(line, pos), std::make_pair(want_line, want_pos));
    }
  }
}

TEST_F(LineTableTest, ALargeFileCutShortKeepsTheLinesWhollyWithinIt) {
  uint32_t seed = 5;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const std::string bytes = RandomLines(seed, 300000);
    const std::string path = Write(bytes);
    LineTable table(kNoLimit);
    ASSERT_TRUE(table.Open(path));
    ASSERT_TRUE(table.IndexTo(kNoLimit));
    seed = seed * 1103515245u + 12345u;
    // The remainder is below the file size, so each cut really makes the file shorter.
    const size_t cut = (seed >> 4) % bytes.size();
    const std::string after = bytes.substr(0, cut);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << after;
    EXPECT_EQ(table.CheckSize(), LineTable::SizeChange::kShrank);
    // The lines ended by a LF within the cut stay; the rest is indexed again.
    const std::vector<RuleLine> rule = RuleLines(after);
    // Each LF ends exactly one line, so this is the number of complete lines. The rule's list has
    // at most one more, the unended rest, which must be indexed again.
    const auto ended = static_cast<int64_t>(bytes::Count(after.data(), after.data() + cut, '\n'));
    EXPECT_EQ(table.Indexed(), ended);
    int64_t longest = 0;
    // Takes in only the kept lines; the unended rest must not count towards the maximum yet.
    for (int64_t k = 0; k < ended; ++k)
      longest = std::max(longest, rule[static_cast<size_t>(k)].length);
    EXPECT_EQ(table.Longest(), longest);
    EXPECT_EQ(table.CountLines(), static_cast<int64_t>(rule.size()));
    ASSERT_TRUE(table.IndexTo(kNoLimit));
    ASSERT_EQ(table.Indexed(), static_cast<int64_t>(rule.size()));
    for (int64_t line = 1; line <= table.Indexed(); ++line) {
      const RuleLine& l = rule[static_cast<size_t>(line - 1)];
      ASSERT_EQ(std::make_pair(table.Start(line), table.Length(line)),
                std::make_pair(l.start, l.length))
          << "line " << line;
    }
  }
}

TEST_F(LineTableTest, StartsAndLengthsAreTheBytesOnDisk) {
  LineTable table(100);
  // The bytes add up to the starts below: "ab" with CR LF takes 0 to 3, the empty line is the LF
  // at 4, "cde" with Ctrl-Z and CR LF takes 5 to 10, and "f" is at 11.
  ASSERT_TRUE(table.Open(Write("ab\r\n\ncde\x1a\r\nf")));
  // Opening indexes nothing by itself; lines are found only on request.
  EXPECT_EQ(table.Indexed(), 0);
  EXPECT_FALSE(table.Complete());
  // One line per step, as the idle-time indexing takes them.
  const std::vector<std::pair<int64_t, int64_t>> expected = {{0, 2}, {4, 0}, {5, 3}, {11, 1}};
  for (size_t k = 0; k < expected.size(); ++k) {
    ASSERT_TRUE(table.IndexNext());
    EXPECT_EQ(table.Indexed(), static_cast<int64_t>(k + 1));
    EXPECT_EQ(table.Start(table.Indexed()), expected[k].first);
    EXPECT_EQ(table.Length(table.Indexed()), expected[k].second);
  }
  EXPECT_TRUE(table.AtEndOfFile());
  EXPECT_FALSE(table.IndexNext());
  EXPECT_EQ(table.Longest(), 3);
}

// The poll is asked before each line, and a true answer stops the work at once. The return value
// tells whether a key is waiting, so false means the caller may block.
TEST_F(LineTableTest, IdleTimeIndexingTakesOneLinePerPoll) {
  LineTable table(100);
  ASSERT_TRUE(table.Open(Write("1\n2\n3\n4\n5\n6\n")));
  int polls = 0;
  // A key arrives at the fourth poll: three lines were indexed before it.
  EXPECT_TRUE(table.IndexWhileIdle(100, [&] { return ++polls == 4; }));
  EXPECT_EQ(table.Indexed(), 3);
  // No key: up to the limit given, then the caller may block.
  polls = 0;
  EXPECT_FALSE(table.IndexWhileIdle(5, [&] { return ++polls > 100; }));
  EXPECT_EQ(table.Indexed(), 5);
  EXPECT_EQ(polls, 2);
  EXPECT_FALSE(table.IndexWhileIdle(100, [&] { return false; }));
  EXPECT_TRUE(table.Complete());
  EXPECT_EQ(table.Indexed(), 6);
  // Complete: no more polls.
  polls = 0;
  EXPECT_FALSE(table.IndexWhileIdle(100, [&] { return ++polls > 0; }));
  EXPECT_EQ(polls, 0);
}

// The table must know that it is complete from the offset after the last line end, without a
// further step that finds nothing.
TEST_F(LineTableTest, CompleteAsSoonAsTheLastLineEndIsTheLastByte) {
  LineTable table(100);
  ASSERT_TRUE(table.Open(Write("a\r\nb\r\n")));
  table.IndexNext();
  EXPECT_FALSE(table.Complete());
  table.IndexNext();
  EXPECT_TRUE(table.Complete());
  EXPECT_EQ(table.Indexed(), 2);
}

TEST_F(LineTableTest, LinesLongerThanTheBuffersAndTheBlock) {
  // Line 1 is longer than 4096 bytes. Line 2 runs over three blocks: its CR
  // is the last byte of a block and its LF the first of the next, and the
  // two texts straddle the block boundaries that indexing (blocks from 0)
  // and reading from the line's start (blocks from 4096) meet.
  constexpr int64_t kBlock = BlockFile::kBlockSize;
  const std::string one = std::string(5000, 'x');
  const int64_t two_start = 5002;
  std::string two(2 * kBlock - 1 - two_start, 'y');
  // Subtracting two_start turns a file offset into an index in the text. The word covers kBlock -
  // 3 to kBlock + 2, three bytes on either side of the boundary; the next replacement does the
  // same for blocks counted from 4096.
  two.replace(kBlock - 3 - two_start, 6, "NEEDLE");
  two.replace(4096 + kBlock - 3 - two_start, 6, "PINPIN");
  const std::string bytes = one + "\r\n" + two + "\r\n" + "tail";
  ASSERT_EQ(bytes[2 * kBlock - 1], '\r');
  LineTable table(12500);
  ASSERT_TRUE(table.Open(Write(bytes)));
  ASSERT_TRUE(table.IndexTo(3));
  EXPECT_EQ(table.Length(1), 5000);
  EXPECT_EQ(table.Start(2), two_start);
  EXPECT_EQ(table.Length(2), static_cast<int64_t>(two.size()));
  EXPECT_EQ(table.Start(3), 2 * kBlock + 1);
  EXPECT_EQ(table.Longest(), static_cast<int64_t>(two.size()));

  std::string part;
  ASSERT_TRUE(table.Slice(1, 4990, 80, part));
  // Columns 4990 to 5000 are 11 bytes, and the request for 80 is cut at the line's end.
  EXPECT_EQ(part, std::string(11, 'x'));
  const int64_t needle = static_cast<int64_t>(two.find("NEEDLE")) + 1;
  const int64_t pin = static_cast<int64_t>(two.find("PINPIN")) + 1;
  EXPECT_EQ(FindInLine(table, 2, 0, "NEEDLE", false), needle);
  EXPECT_EQ(FindInLine(table, 2, 0, "PINPIN", false), pin);
  EXPECT_EQ(FindInLine(table, 2, needle, "PINPIN", true), pin);
  EXPECT_EQ(FindInLine(table, 2, pin, "PINPIN", true), 0);
  ASSERT_TRUE(ShownPart(table, 2, pin - 2, 10, part));
  EXPECT_EQ(part, "yyPINPINyy");
  ASSERT_TRUE(table.Slice(3, 1, 80, part));
  EXPECT_EQ(part, "tail");

  // A Ctrl-Z that ends a block before the CR LF that begins the next is
  // still the line's Ctrl-Z, not a byte of the line.
  const std::string zed = std::string(kBlock - 1, 'z') + "\x1a\r\nnext";
  LineTable other(12500);
  ASSERT_TRUE(other.Open(Write(zed, "zed.txt")));
  ASSERT_TRUE(other.IndexTo(2));
  EXPECT_EQ(other.Length(1), kBlock - 1);
  EXPECT_EQ(other.Longest(), kBlock - 1);
  ASSERT_TRUE(other.Slice(1, kBlock - 3, 80, part));
  EXPECT_EQ(part, "zzz");
  EXPECT_EQ(other.Start(2), kBlock + 2);
}

TEST_F(LineTableTest, TheLimitStopsTheIndexButNotTheCount) {
  std::string bytes;
  for (int k = 1; k <= 20000; ++k) bytes += "line " + std::to_string(k) + "\r\n";
  const std::string path = Write(bytes);
  EXPECT_EQ(CountViewLines(path), 20000);
  LineTable table(12500);
  ASSERT_TRUE(table.Open(path));
  int64_t reported = 0, calls = 0;
  ASSERT_TRUE(table.IndexTo(20000, [&](int64_t n) {
    reported = n;
    ++calls;
  }));
  EXPECT_EQ(table.Indexed(), 12500);
  EXPECT_EQ(reported, 12500);
  EXPECT_GE(calls, 2);  // as it goes, not only at the end
  EXPECT_LT(calls, 12500);
  // Complete means there is nothing more to index, which the limit can bring about while the file
  // still goes on.
  EXPECT_TRUE(table.Complete());
  EXPECT_FALSE(table.AtEndOfFile());
  EXPECT_FALSE(table.IndexNext());
  std::string part;
  ASSERT_TRUE(table.Slice(12500, 1, 80, part));
  EXPECT_EQ(part, "line 12500");
  // A line beyond the limit reads as empty and still succeeds, so callers can't tell it from an
  // empty line by the return value.
  ASSERT_TRUE(table.Slice(12501, 1, 80, part));
  EXPECT_EQ(part, "");
  EXPECT_EQ(FindInLine(table, 12501, 0, "LINE", true), 0);
  // A search over many lines stops at the limit too.
  int64_t line = 12490, pos = 0;
  EXPECT_EQ(FindInLines(table, line, pos, 20000, "LINE 12600", true), SearchEnd::kNotFound);
  EXPECT_EQ(line, 12501);
}

TEST_F(LineTableTest, ReadingALineIndexesUpToItFirst) {
  LineTable table(100);
  ASSERT_TRUE(table.Open(Write("one\ntwo\nthree\nfour\n")));
  std::string part;
  ASSERT_TRUE(table.Slice(3, 2, 3, part));
  EXPECT_EQ(part, "hre");
  EXPECT_EQ(table.Indexed(), 3);
  ASSERT_TRUE(table.Slice(3, 6, 3, part));  // past the line's end
  EXPECT_EQ(part, "");
  ASSERT_TRUE(table.Slice(9, 1, 3, part));  // past the file's last line
  EXPECT_EQ(part, "");
  EXPECT_TRUE(table.AtEndOfFile());
}

TEST_F(LineTableTest, FindInLineFoldsCaseAndContinuesAfterAMatch) {
  LineTable table(100);
  ASSERT_TRUE(table.Open(Write("xabcAbCabc\nRecord - 1\nrecord\n")));
  // The matches start at columns 2, 5 and 8. Passing the last match's column back in continues
  // behind it, until 0 says there are no more.
  EXPECT_EQ(FindInLine(table, 1, 0, "ABC", true), 2);
  EXPECT_EQ(FindInLine(table, 1, 2, "ABC", true), 5);
  EXPECT_EQ(FindInLine(table, 1, 5, "ABC", true), 8);
  EXPECT_EQ(FindInLine(table, 1, 8, "ABC", true), 0);
  EXPECT_EQ(FindInLine(table, 1, 0, "AbC", false), 5);
  EXPECT_EQ(FindInLine(table, 2, 0, "Record", false), 1);
  EXPECT_EQ(FindInLine(table, 3, 0, "Record", false), 0);
  EXPECT_EQ(FindInLine(table, 3, 0, "RECORD", true), 1);
  // An empty search text never matches, rather than matching at the start.
  EXPECT_EQ(FindInLine(table, 1, 0, "", true), 0);
  EXPECT_EQ(FindInLine(table, 1, 0, "XABCABCABCX", true), 0);  // longer than the line
}

TEST_F(LineTableTest, DisplayFilterExpandsTabsAndStrips) {
  struct FilterCase {
    const char* name;
    bool strip;
    std::vector<std::string> pieces;
    std::string shown;
  };
  const FilterCase cases[] = {
      {"a tab to the next multiple of 8", false, {"a\tb"}, "a       b"},
      {"a tab at column 8 is eight blanks", false, {"12345678\tx"}, "12345678        x"},
      {"tabs in a row", false, {"\t\t."}, std::string(16, ' ') + "."},
      {"the column carries over pieces", false, {"abc", "\td"}, "abc     d"},
      {"bytes above 127 kept without strip", false, {"\xe9\x01"}, "\xe9\x01"},
      {"strip clears bit 7 and blanks controls", true, {"\xe9\x01z\x7f"}, "i z\x7f"},
      {"a stripped 137 is a blank, not a tab", true, {"\x89x"}, " x"},
      {"an empty line stays empty", true, {""}, ""},
  };
  for (const FilterCase& c : cases) {
    // A new filter for each case, since the filter remembers its column from one Apply to the
    // next. That is what makes the pieces "abc" and "\td" give five blanks, from column 3 to 8.
    DisplayFilter filter(c.strip);
    std::string out;
    for (const std::string& piece : c.pieces) filter.Apply(piece, out);
    EXPECT_EQ(out, c.shown) << c.name;
  }
}

TEST_F(LineTableTest, FilteredLinesAreShownAndSearchedInExpandedColumns) {
  LineTable table(100);
  // With tabs expanded, "a" is column 1, "bcd" 9 to 11 and "efg" 17 to 19. Searches and slices
  // through the filter use these columns, not the byte positions.
  ASSERT_TRUE(table.Open(Write("a\tbcd\tefg\n\xc1\xe1x\n")));
  DisplayFilter tabs(false);
  std::string part;
  ASSERT_TRUE(ShownPart(table, 1, 8, 6, part, &tabs));
  EXPECT_EQ(part, " bcd  ");
  EXPECT_EQ(FindInLine(table, 1, 0, "EFG", true, &tabs), 17);
  EXPECT_EQ(FindInLine(table, 1, 0, "BCD", true, &tabs), 9);
  // Folded first, then stripped: 193 gives "A", 225 gives "a".
  DisplayFilter strip(true);
  // The second line is searched as "AaX": folding changes the plain x but not byte 225, which only
  // becomes a lower-case "a" when stripped. So "A" is found once and "AX" not at all.
  EXPECT_EQ(FindInLine(table, 2, 0, "A", true, &strip), 1);
  EXPECT_EQ(FindInLine(table, 2, 1, "A", true, &strip), 0);
  EXPECT_EQ(FindInLine(table, 2, 0, "AX", true, &strip), 0);
  ASSERT_TRUE(ShownPart(table, 2, 1, 80, part, &strip));
  EXPECT_EQ(part, "Aax");
}

TEST_F(LineTableTest, OpenFailuresGiveTheErrorNumber) {
  LineTable table(100);
  EXPECT_FALSE(table.Open((dir_ / "missing.txt").string()));
  EXPECT_EQ(DosErrorNumber(), 53);
  EXPECT_FALSE(table.Open(dir_.string()));  // a directory
  EXPECT_EQ(DosErrorNumber(), 75);
  EXPECT_EQ(CountViewLines(dir_.string()), -1);
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // open would hang the test.
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(table.Open(fifo));  // refused, not waited on
  EXPECT_EQ(DosErrorNumber(), kErrorNotRegularFile);
  const std::string path = Write("text\n");
  // The hook returns the errno to fail with, or 0 to let the operation go ahead. Only opening this
  // one path fails, and it does so whatever the real permissions are.
  SetFaultHook([&](FileOp op, const std::string& p) {
    return op == FileOp::Open && p == path ? EACCES : 0;
  });
  EXPECT_FALSE(table.Open(path));
  EXPECT_EQ(DosErrorNumber(), 75);
  SetFaultHook({});
  // A table whose Open failed can be used again for a later Open.
  EXPECT_TRUE(table.Open(path));
}

TEST_F(LineTableTest, NamesAreFoundWithoutRegardToCase) {
  Write("x\n", "lower.txt");
  LineTable table(100);
  EXPECT_TRUE(table.Open((dir_ / "LOWER.TXT").string()));
  EXPECT_EQ(CountViewLines((dir_ / "LOWER.TXT").string()), 1);
}

// A 100 MB file of NUL bytes without a line end: counted, indexed, shown at
// its end and searched, in a child process whose peak memory stays far below
// the file's size.
TEST_F(LineTableTest, AHundredMegabyteLineInBoundedMemory) {
  constexpr int64_t kSize = 100 * 1000 * 1000;
  const std::string path = (dir_ / "big.bin").string();
  {
    // The file is created first because a stream opened for both input and output does not create
    // one. That mode is needed below, since it leaves the existing content in place.
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, kSize);  // sparse: no disk space needed
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(kSize - 4);
    f << "TAIL";
  }
  // The work runs in a child so that the peak memory reported by wait4 is the child's own and not
  // that of the earlier tests.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Results are gathered in one flag because a failed expectation in the child would not reach
    // the parent's test results; only the exit status does.
    bool ok = CountViewLines(path) == 1;
    LineTable table(12500);
    ok = ok && table.Open(path) && table.IndexTo(1) && table.Length(1) == kSize &&
         table.Complete() && table.Longest() == kSize;
    std::string part;
    // Column kSize - 4 is offset kSize - 5, the last NUL before the text, so five bytes come back.
    // The T itself is at offset kSize - 4, thus column kSize - 3 in the search below.
    ok = ok && table.Slice(1, kSize - 4, 80, part) && part == std::string(1, '\0') + "TAIL";
    ok = ok && FindInLine(table, 1, 0, "TAIL", true) == kSize - 3;
    // Leaves without running destructors or exit handlers. Otherwise the child would remove the
    // directory the parent still uses and carry on as a second test run.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  // The exit code is meaningful only after a normal exit; a child killed by a signal fails here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Linux gives ru_maxrss in kilobytes, so the bound is 40 MB, well under the 100 MB that holding
  // the line whole would take.
  EXPECT_LT(usage.ru_maxrss, 40 * 1024) << "peak resident kilobytes";
}

}  // namespace
}  // namespace tnvx
