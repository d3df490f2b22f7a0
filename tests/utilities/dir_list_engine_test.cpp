/*
 * Checks the directory list of the utility in two layers. The first tests build entries in memory
 * and look at the text columns, the size formats, the marks with their running total and the sort
 * orders. The DirListLoadTest cases then make real files, folders, links and a pipe in a temporary
 * directory and read them with Load. Entries and their shown lines are numbered from 1 and have to
 * stay in step through marking and sorting. Shown times depend on the time zone, which is set to
 * UTC before the first test runs.
 */
#include "utilities/dir_list_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

// Times are shown in local time; the tests fix it.
class UtcEnvironment : public ::testing::Environment {
 public:
  // tzset makes the C library take up the new TZ value. Without the fixed zone, the times in
  // EntryText would shift with the machine the tests run on.
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
};
// Registered while static objects are set up, which is before the tests run, so no main of its own
// is needed. The test library takes ownership of the object and deletes it.
const auto* const kUtc = ::testing::AddGlobalTestEnvironment(new UtcEnvironment);

// Takes the calendar's own numbers and converts them to what std::tm stores: years since 1900 and
// months from 0, so December 1999 becomes 99 and 11.
std::tm Tm(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

// timegm reads the fields as UTC, so with TZ set to UTC the list shows the same hour that was
// passed in.
int64_t Epoch(int year, int month, int day, int hour, int minute) {
  std::tm t = Tm(year, month, day, hour, minute);
  return static_cast<int64_t>(::timegm(&t));
}

ListEntry File(std::string name, int64_t size = 0, int64_t mtime = 0) {
  return {EntryKind::kFile, std::move(name), size, mtime, false};
}

// Entry numbers run from 1 to Count() inclusive; 0 is not an entry.
std::vector<std::string> Names(const DirectoryList& list) {
  std::vector<std::string> out;
  for (int i = 1; i <= list.Count(); ++i) out.push_back(list.Entry(i).name);
  return out;
}

TEST(DirListEngineTest, SizeColumnAlwaysFitsEightCells) {
  // Eight cells hold a plain number up to 99,999,999; beyond that, seven digits and a unit.
  // 10,239,999,999,999 bytes is ten digits in K, so it moves on to M, where 9765624.99 rounds to
  // 9765625. The largest int64_t is just under 2^23 units of 2^40, hence 8388608T.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {0, "       0"},
      {1, "       1"},
      {99'999'999, "99999999"},
      {100'000'000, "  97656K"},  // 97656.25 K
      {100'000'512, "  97657K"},  // rounded
      {10'239'999'999'999, "9765625M"},
      {int64_t{4} << 40, "4194304M"},
      {INT64_MAX, "8388608T"},
  };
  for (const auto& [size, text] : cases) {
    SCOPED_TRACE(size);
    EXPECT_EQ(SizeColumn(size), text);
    EXPECT_EQ(SizeColumn(size).size(), 8u);
  }
}

TEST(DirListEngineTest, DatesAndTwelveHourTimes) {
  struct Case {
    std::tm t;
    const char* date;
    const char* time;
  };
  // Midnight and noon are the edges: hour 0 shows as 12 with a, hour 12 as 12 with p, and hour 13
  // as 01. The year keeps its last two digits, so 2107 reads 07.
  const std::vector<Case> cases = {
      {Tm(1999, 12, 31, 23, 59), "12-31-99", "11:59p"},
      {Tm(2001, 1, 1, 0, 0), "01-01-01", "12:00a"},
      {Tm(1980, 6, 15, 12, 0), "06-15-80", "12:00p"},
      {Tm(2000, 2, 29, 12, 30), "02-29-00", "12:30p"},
      {Tm(2024, 7, 4, 1, 5), "07-04-24", "01:05a"},
      {Tm(2024, 7, 4, 11, 59), "07-04-24", "11:59a"},
      {Tm(2024, 7, 4, 13, 0), "07-04-24", "01:00p"},
      {Tm(2107, 3, 9, 9, 9), "03-09-07", "09:09a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(DateColumn(c.t), c.date);
    EXPECT_EQ(TimeColumn(c.t), c.time);
  }
}

TEST(DirListEngineTest, FileEntryColumns) {
  ListEntry e = File("Report.TXT", 1234, Epoch(2001, 1, 2, 15, 4));
  std::string text = EntryText(e);
  // The columns add up to 40: name 13, size 8, blank, date 8, blank, time 6, blank, the rule and
  // the mark.
  ASSERT_EQ(text.size(), 40u);
  EXPECT_EQ(text.substr(0, 13), "report.txt   ");
  EXPECT_EQ(text.substr(13, 8), "    1234");
  EXPECT_EQ(text.substr(21, 1), " ");
  EXPECT_EQ(text.substr(22, 8), "01-02-01");
  EXPECT_EQ(text.substr(30, 1), " ");
  EXPECT_EQ(text.substr(31, 6), "03:04p");
  EXPECT_EQ(text.substr(37, 1), " ");
  EXPECT_EQ(static_cast<uint8_t>(text[38]), kMarkRule);
  EXPECT_EQ(text[39], ' ');
  e.marked = true;
  // The mark takes the last cell, which was blank before, so marking does not move the other
  // columns.
  EXPECT_EQ(static_cast<uint8_t>(EntryText(e)[39]), kCheckMark);
}

TEST(DirListEngineTest, LongNamesAreCutInTheListAndKeptWhole) {
  DirectoryList list;
  list.Assign(
      {{EntryKind::kDirectory, "a-directory-with-a-name-longer-than-forty-cells", 0, 0, false},
       File("twelve.chars"),
       File("thirteen.char"),
       File("A Name With Blanks.txt"),
       File("Caf\xc3\xa9 \xe2\x82\xac.txt"),
       File("bad\xff.txt")});
  // A directory has the whole 40 cells for its name in capitals: 39 characters and a ~ when it is
  // longer.
  EXPECT_EQ(list.Items()[1], "A-DIRECTORY-WITH-A-NAME-LONGER-THAN-FOR~");
  EXPECT_EQ(list.Items()[2].substr(0, 13), "twelve.chars ");
  // A file name has 12 cells and a blank after them. Twelve characters fit; thirteen become the
  // first eleven and a ~.
  EXPECT_EQ(list.Items()[3].substr(0, 13), "thirteen.ch~ ");
  EXPECT_EQ(list.Items()[4].substr(0, 13), "a name with~ ");
  // The cut is for show: the entry keeps the full name with its case, which is what file
  // operations need.
  EXPECT_EQ(list.Entry(4).name, "A Name With Blanks.txt");
  // UTF-8 names show through the PC character set, one cell per letter.
  EXPECT_EQ(list.Items()[5].substr(0, 13), "caf\x82 ?.txt   ");
  // A byte that is no valid UTF-8 takes one cell as a question mark, like the euro sign above,
  // which has no place in the PC character set.
  EXPECT_EQ(list.Items()[6].substr(0, 13), "bad?.txt     ");
  EXPECT_EQ(list.Dirs(), 1);
  EXPECT_EQ(list.Files(), 5);
}

TEST(DirListEngineTest, CombinedSizeFitsTwelveCharacters) {
  // Nine digits with commas take 11 characters, and a unit makes 12. 1,000,000,000 would need 13,
  // so it becomes 976562.5 K, rounded up. 1,023,999,999,999 bytes would round to 1,000,000,000K,
  // again too long, and so goes to M.
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {1, "1"},
      {999, "999"},
      {1000, "1,000"},
      {1'234'567, "1,234,567"},
      {999'999'999, "999,999,999"},
      {1'000'000'000, "976,563K"},
      {999'999'999 * int64_t{1024}, "999,999,999K"},
      {1'023'999'999'999, "976,562M"},
      {1'024'000'000'000, "976,563M"},
      {INT64_MAX, "8,388,608T"},
  };
  for (const auto& [total, text] : cases) {
    SCOPED_TRACE(total);
    EXPECT_EQ(CombinedSizeText(total), text);
    EXPECT_LE(CombinedSizeText(total).size(), 12u);
  }
}

TEST(DirListEngineTest, MarksAndTheirTotal) {
  DirectoryList list;
  list.Assign({{EntryKind::kParent, "..", 0, 0, false},
               File("empty.txt", 0),
               File("big.bin", int64_t{5} << 32),
               File("small.txt", 10)});
  EXPECT_FALSE(list.ToggleMark(1));  // a directory entry
  EXPECT_EQ(list.MarkedTotal(), 0);
  EXPECT_TRUE(list.ToggleMark(2));
  EXPECT_EQ(list.MarkedTotal(), 1);  // an empty file counts as 1
  EXPECT_EQ(static_cast<uint8_t>(list.Items()[2][39]), kCheckMark);
  list.ToggleMark(3);
  // 5 << 32 is a multiple of 2^32, so a total kept in 32 bits would lose it entirely and still
  // read 1.
  EXPECT_EQ(list.MarkedTotal(), 1 + (int64_t{5} << 32));  // no 32-bit wrap
  list.ToggleMark(2);
  EXPECT_EQ(list.MarkedTotal(), int64_t{5} << 32);
  EXPECT_EQ(list.Items()[2][39], ' ');
  list.MarkAll();
  // MarkAll passes over the parent entry: the total is 1 for the empty file plus the two real
  // sizes.
  EXPECT_EQ(list.MarkedTotal(), 1 + (int64_t{5} << 32) + 10);
  list.ClearMarks();
  EXPECT_EQ(list.MarkedTotal(), 0);
  for (int i = 2; i <= 4; ++i) EXPECT_EQ(list.Items()[i][39], ' ');

  // Counting an empty file as 1 keeps the total above zero while something is marked.
  DirectoryList empties;
  empties.Assign({File("a", 0), File("b", 0)});
  empties.MarkAll();
  EXPECT_EQ(empties.MarkedTotal(), 2);
}

TEST(DirListEngineTest, SortOrders) {
  const int64_t t1999 = Epoch(1999, 12, 31, 23, 0);
  const int64_t t2001 = Epoch(2001, 1, 1, 1, 0);
  const int64_t noon = Epoch(2001, 1, 1, 12, 0);
  const int64_t midnight = Epoch(2001, 1, 1, 0, 0);
  std::vector<ListEntry> entries = {
      {EntryKind::kParent, "..", 0, 0, false},
      {EntryKind::kDirectory, "ZETA", 0, 0, false},
      {EntryKind::kDirectory, "alpha", 0, 0, false},
      File("notes.txt", 300, t2001),
      File("Makefile", 20, noon),
      File("archive.tar.gz", 4000, t1999),
      File("b.c", 20, midnight),
      File("a.txt", 1, midnight),
  };
  struct Case {
    SortOrder order;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {SortOrder::kName, {"a.txt", "archive.tar.gz", "b.c", "Makefile", "notes.txt"}},
      // No extension first; then by extension, then by the name before it.
      {SortOrder::kExtension, {"Makefile", "b.c", "archive.tar.gz", "a.txt", "notes.txt"}},
      // Equal sizes keep the order of the previous sort.
      {SortOrder::kSize, {"a.txt", "Makefile", "b.c", "notes.txt", "archive.tar.gz"}},
      // 1999 before 2001; 12 a is the start of the day, 12 p its middle.
      {SortOrder::kDate, {"archive.tar.gz", "a.txt", "b.c", "notes.txt", "Makefile"}},
  };
  DirectoryList list;
  list.Assign(entries);
  // The cases below build on one another, because a sort leaves equal keys in the order it finds
  // them. Reordering the table would change the expected lists.
  list.Sort(SortOrder::kName);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.order));
    list.Sort(c.order);
    std::vector<std::string> names = Names(list);
    // Sort moves files alone. The parent and the directories stay in front in the order they were
    // assigned, ZETA before alpha.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"..", "ZETA", "alpha"}));
    // Makefile and b.c are both 20 bytes and keep their places from the extension sort; by name
    // b.c would lead. In the date sort a.txt and b.c share midnight and keep the size order.
    EXPECT_EQ(std::vector<std::string>(names.begin() + 3, names.end()), c.files);
    // The shown lines must be sorted along with the entries, or the screen would name one file and
    // the operation take another.
    for (int i = 1; i <= list.Count(); ++i) EXPECT_EQ(list.Items()[i], EntryText(list.Entry(i)));
  }
}

TEST(DirListEngineTest, EqualKeysNeverSwapBetweenSorts) {
  std::vector<ListEntry> entries;
  // Sizes repeat 0, 1, 2, so about 67 files share each size and all share one date. Size 0 belongs
  // to f0, f3, f6 and so on.
  for (int i = 0; i < 200; ++i) entries.push_back(File("f" + std::to_string(i), i % 3, 0));
  DirectoryList list;
  list.Assign(entries);
  list.Sort(SortOrder::kSize);
  const std::vector<std::string> first = Names(list);
  list.Sort(SortOrder::kDate);  // all equal: nothing moves
  EXPECT_EQ(Names(list), first);
  list.Sort(SortOrder::kSize);
  EXPECT_EQ(Names(list), first);
  // Within one size the order is the order before the sort.
  EXPECT_EQ(first[0], "f0");
  EXPECT_EQ(first[1], "f3");
}

TEST(DirListEngineTest, AMillionEntries) {
  std::vector<ListEntry> entries;
  // Names run down from f1000000 to f0, so the name sort has to turn the whole list round.
  entries.reserve(1'000'001);
  for (int i = 0; i <= 1'000'000; ++i)
    entries.push_back(File("f" + std::to_string(1'000'000 - i), 3000 + i % 7, i));
  DirectoryList list;
  list.Assign(std::move(entries));
  ASSERT_EQ(list.Count(), 1'000'001);
  list.MarkAll();
  int64_t expected = 0;
  for (int i = 0; i <= 1'000'000; ++i) expected += 3000 + i % 7;
  // About 3,003,000,000 in all, from a million sizes between 3000 and 3006.
  EXPECT_EQ(list.MarkedTotal(), expected);  // past 2^31
  list.Sort(SortOrder::kName);
  EXPECT_EQ(list.Entry(1).name, "f0");
  // Names compare as text, not as numbers: f1000000 sorts near f100000, and f999999 comes last.
  EXPECT_EQ(list.Entry(1'000'001).name, "f999999");
  list.ToggleMark(1'000'001);
  // MarkAll had marked this entry, so the toggle takes the mark off and subtracts its size.
  EXPECT_EQ(list.MarkedTotal(), expected - list.Entry(1'000'001).size);
}

TEST(DirListEngineTest, MarksTravelWithTheirEntries) {
  DirectoryList list;
  list.Assign({File("c", 3), File("a", 1), File("b", 2)});
  // The mark is set by number but belongs to the entry: c goes from place 1 to place 3 and takes
  // mark and check character along.
  list.ToggleMark(1);  // "c"
  list.Sort(SortOrder::kName);
  EXPECT_EQ(list.Entry(3).name, "c");
  EXPECT_TRUE(list.Entry(3).marked);
  EXPECT_EQ(static_cast<uint8_t>(list.Items()[3][39]), kCheckMark);
  EXPECT_EQ(list.MarkedTotal(), 3);
}

// Gives each test an empty directory of its own and makes it the current one, because Load takes a
// pattern and lists the current directory.
class DirListLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::MakeTempDir("tnutil-list");
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  // The old directory is restored before the temporary one is removed, so that the process is not
  // left standing in a deleted directory.
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  static void Touch(const std::string& name, size_t size = 0) {
    std::ofstream(name, std::ios::binary) << std::string(size, 'x');
  }
  fs::path dir_;
  fs::path old_;
};

TEST_F(DirListLoadTest, DirectoriesThenMatchingFiles) {
  fs::create_directory("Sub");
  fs::create_directory("another dir");
  fs::create_directory(".hidden");
  Touch("b.txt", 5);
  Touch("A.TXT", 7);
  Touch("c.doc");
  Touch(".dot.txt");
  ::mkfifo("pipe.txt", 0600);
  fs::create_symlink("b.txt", "link.txt");
  fs::create_symlink("missing", "dangling.txt");
  fs::create_symlink("loop.txt", "loop.txt");

  DirectoryList list;
  // The pattern ignores case, so A.TXT matches. Left out are c.doc, the pipe, and the names that
  // start with a dot, .hidden among them. Folders are listed whatever the pattern says.
  ASSERT_TRUE(list.Load("*.txt"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"..", "another dir", "Sub", "A.TXT", "b.txt",
                                                   "dangling.txt", "link.txt", "loop.txt"}));
  // The parent entry counts as a directory.
  EXPECT_EQ(list.Dirs(), 3);
  EXPECT_EQ(list.Entry(4).size, 7);
  EXPECT_EQ(list.Items()[3].substr(0, 4), "SUB ");
  // Links that lead nowhere are listed as themselves: the link's own size
  // (the length of the name it holds) and an "@" before the rule; a link to
  // a file is listed as that file.
  struct Shown {
    // The number is the place in the list just loaded, so these rows hold before the sort further
    // down. Sizes 7 and 8 are the lengths of "missing" and "loop.txt"; 5 is the size of b.txt,
    // reached through its link.
    int number;
    int64_t size;
    bool broken;
  };
  for (const Shown& e : {Shown{6, 7, true}, Shown{7, 5, false}, Shown{8, 8, true}}) {
    SCOPED_TRACE(list.Entry(e.number).name);
    EXPECT_EQ(list.Entry(e.number).size, e.size);
    EXPECT_EQ(list.Entry(e.number).broken_link, e.broken);
    EXPECT_EQ(list.Items()[static_cast<size_t>(e.number)].substr(13, 8), SizeColumn(e.size));
    EXPECT_EQ(list.Items()[static_cast<size_t>(e.number)][37], e.broken ? '@' : ' ');
  }
  // By size they go by what the list shows.
  list.Sort(SortOrder::kSize);
  // Equal sizes show the stable order again: b.txt before link.txt at 5, A.TXT before dangling.txt
  // at 7.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"..", "another dir", "Sub", "b.txt", "link.txt",
                                                   "A.TXT", "dangling.txt", "loop.txt"}));
  // Entry 7 is now dangling.txt, and its mark adds the 7 bytes shown for it.
  list.ToggleMark(7);
  EXPECT_EQ(list.MarkedTotal(), 7);

  fs::create_symlink(".gone", ".gone.txt");
  // A pattern that starts with a dot brings in the dot files, but not the folder .hidden.
  ASSERT_TRUE(list.Load(".*"));
  EXPECT_EQ(Names(list),
            (std::vector<std::string>{"..", "another dir", "Sub", ".dot.txt", ".gone.txt"}));
  // A name without wildcards must find a broken link too.
  ASSERT_TRUE(list.Load(".gone.txt"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"..", "another dir", "Sub", ".gone.txt"}));
}

TEST_F(DirListLoadTest, RootHasNoParentEntry) {
  fs::current_path("/");
  DirectoryList list;
  list.Load("no-such-file-here.*");
  // The pattern matches no file, so what is counted here are the folders of the root.
  ASSERT_GT(list.Count(), 0);
  EXPECT_NE(list.Entry(1).kind, EntryKind::kParent);
  EXPECT_EQ(list.Files(), 0);
}

}  // namespace
}  // namespace tnvx
