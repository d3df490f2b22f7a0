// Hostile names: blanks, quotes, semicolons, "$(...)" and backquotes,
// backslashes, leading dashes, letters outside ASCII, bytes that are not
// UTF-8, 255-byte names and deep paths, through the operations that take a
// name. Each time the right file is read and written, nothing is run (no
// file the name's shell text would make appears) and no other file is
// touched.
#include <gtest/gtest.h>
#include <limits.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "files/files.h"
#include "filters/capture_engine.h"
#include "filters/capture_filters.h"
#include "records/index_engine.h"
#include "records/sifter.h"
#include "shell/commands.h"
#include "support/screen_fixture.h"
#include "utilities/file_operations.h"
#include "utilities/location_engine.h"
#include "utilities/utility_state.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

const std::string kCapture = "?t 1/5\r\n 1/L/1\r\nTI- A title\r\n?\r\n";
const std::string kRecordFile = "\r\nRecord - 1 \r\n\r\nTI- A title\r\n\r\n";

// Every file under the directory and its bytes.
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[fs::relative(e.path(), dir).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// What a name's shell text would leave behind if anything ran it.
void ExpectNothingRan(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_NE(e.path().filename().string(), "PWNED") << e.path();
}

class HostileNames : public testing::ScreenTest {
 protected:
  ~HostileNames() override { SetFaultHook({}); }
};

// Names typed at the main program's prompts: the record file lands beside the
// capture under the capture's base name, and a copy under the name typed.
TEST_F(HostileNames, TypedNamesReachTheirFilesAndNothingRuns) {
  fs::create_directories(dir.path() / "dir" / "sub");
  struct Case {
    std::string typed;    // as typed (PC characters; "\" for "/")
    std::string capture;  // the capture on disk
    std::string output;   // the record file it gives
  } cases[] = {
      {"my capture.txt", "my capture.txt", "my capture.PRO"},
      {"it's \"quoted\".txt", "it's \"quoted\".txt", "it's \"quoted\".PRO"},
      {"a;b;c.txt", "a;b;c.txt", "a;b;c.PRO"},
      {"$(touch PWNED).txt", "$(touch PWNED).txt", "$(touch PWNED).PRO"},
      {"`touch PWNED`.txt", "`touch PWNED`.txt", "`touch PWNED`.PRO"},
      {"x;touch PWNED;.txt", "x;touch PWNED;.txt", "x;touch PWNED;.PRO"},
      {"-rf.txt", "-rf.txt", "-rf.PRO"},
      {"--help", "--help", "--help.PRO"},
      {"caf\x82.txt", "caf\xc3\xa9.txt", "caf\xc3\xa9.PRO"},  // é typed in the PC set
      {"dir\\sub\\cap.txt", "dir/sub/cap.txt", "dir/sub/cap.PRO"},
      {"name with 40 characters, really forty.x", "name with 40 characters, really forty.x",
       "name with 40 characters, really forty.PRO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capture);
    dir.Write(c.capture, kCapture);
    auto before = Files(dir.path());
    // The prompt holds 33 characters: a longer name is typed into a longer field elsewhere.
    if (c.typed.size() <= 33) {
      EXPECT_FALSE(Run(c.typed + "{Enter}", [&] { FilterAllTypes(app); }));
      auto after = Files(dir.path());
      ASSERT_TRUE(after.contains(c.output)) << Dump();
      EXPECT_EQ(after[c.output], kRecordFile);
      after.erase(c.output);
      before.erase(c.output);  // an earlier case's record file of the same name
      EXPECT_EQ(after, before);
    }
    // F6 copies it under the typed name with "copy" in front.
    before = Files(dir.path());
    const std::string copy_typed = "copy " + c.typed;
    const fs::path copy_path =
        fs::path(c.capture).parent_path() / ("copy " + fs::path(c.capture).filename().string());
    if (copy_typed.size() <= 34 && c.typed.find('\\') == std::string::npos) {
      EXPECT_FALSE(
          Run(c.typed + "{Enter}" + copy_typed + "{Enter}", [&] { CopyFilesCommand(app); }));
      auto after = Files(dir.path());
      ASSERT_TRUE(after.contains(copy_path.string())) << Dump();
      EXPECT_EQ(after[copy_path.string()], kCapture);
      after.erase(copy_path.string());
      EXPECT_EQ(after, before);
    }
    ExpectNothingRan(dir.path());
  }
}

// Names as the disk holds them, whatever their bytes: the utilities program
// copies each marked file, and only it, and writes its name into the list
// file as it is on disk.
TEST_F(HostileNames, NamesFromTheDiskAreUsedAsTheyAre) {
  const std::string long_name = std::string(251, 'n') + ".txt";  // 255 bytes, the most there is
  const std::vector<std::string> names = {
      "bad\xff\xfe name.txt",  // not UTF-8
      "\x80\x81\x82",          // nothing but bytes above ASCII
      long_name,
      "-n",
      "$(touch PWNED)",
      "semi;colon 'quote' \"double\"",
      "tab\tand newline\nin the name",
  };
  fs::create_directory(dir.path() / "dest");
  for (const std::string& name : names) dir.Write(name, "contents of " + name);
  dir.Write("unmarked.txt", "stays where it is");
  const auto before = Files(dir.path());
  UtilityState state(con);
  state.list.Load("*.*");
  state.path = ListedPath(CurrentDirectory());
  state.location = ListedLocation(CurrentDirectory(), "*.*");
  for (int i = 1; i <= state.list.Count(); ++i)
    if (state.list.Entry(i).name != "unmarked.txt" && state.list.IsFile(i))
      state.list.SetMark(i, true);
  ASSERT_EQ(state.list.Files(), static_cast<int>(names.size()) + 1);
  EXPECT_TRUE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  auto after = Files(dir.path());
  for (const std::string& name : names) {
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_EQ(after["dest/" + name], "contents of " + name);
    after.erase("dest/" + name);
  }
  EXPECT_EQ(after, before);

  // The list file names them as on disk, one to a line.
  state.list.Load("*.*");
  for (int i = 1; i <= state.list.Count(); ++i)
    state.list.SetMark(i, state.list.IsFile(i) && state.list.Entry(i).name != "unmarked.txt");
  EXPECT_TRUE(Run("names.lst{Enter}{Pause 1}x", [&] { WriteMarkedList(state); }));
  const std::string list = dir.Read("names.lst");
  for (const std::string& name : names) {
    if (name.find('\n') != std::string::npos) continue;
    EXPECT_NE(list.find(state.path + name + "\r\n"), std::string::npos)
        << ::testing::PrintToString(name);
  }
  ExpectNothingRan(dir.path());
}

// The longest names and deepest paths the system takes, and one past them:
// the file layer reads, writes, appends and copies the former and refuses
// the latter with the error number for a bad name, creating nothing.
TEST_F(HostileNames, LongestNamesWorkAndLongerOnesAreRefused) {
  const std::string longest = std::string(255, 'L');
  const std::string too_long = std::string(256, 'L');
  std::string deep;
  while (deep.size() + 11 < PATH_MAX - 300) deep += "deep-level/";
  fs::create_directories(dir.path() / deep);
  for (const std::string& name : {longest, deep + longest}) {
    SCOPED_TRACE(name.size());
    SafeWriter w;
    ASSERT_TRUE(w.Open(name));
    ASSERT_TRUE(w.Write(kRecordFile));
    ASSERT_TRUE(w.Commit());
    EXPECT_TRUE(AppendToFile(name, "more\r\n"));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(name, bytes));
    EXPECT_EQ(bytes, kRecordFile + "more\r\n");
    LineReader reader;
    ASSERT_TRUE(reader.Open(name));
    std::string line;
    ASSERT_TRUE(reader.ReadLine(line));
    EXPECT_EQ(CopyFile(name, name.substr(0, name.size() - 1) + "C"), CopyResult::kDone);
    EXPECT_EQ(DosErrorNumber(), 0);
  }
  const auto before = Files(dir.path());
  for (const std::string& name : {too_long, deep + too_long}) {
    SCOPED_TRACE(name.size());
    SafeWriter w;
    EXPECT_FALSE(w.Open(name) && w.Write(kRecordFile) && w.Commit());
    EXPECT_EQ(DosErrorNumber(), kErrorBadName);
    EXPECT_FALSE(AppendToFile(name, "x"));
    EXPECT_EQ(DosErrorNumber(), kErrorBadName);
    EXPECT_EQ(CopyFile(longest, name), CopyResult::kPlaceFailed);
    EXPECT_EQ(DosErrorNumber(), kErrorBadName);
  }
  EXPECT_EQ(Files(dir.path()), before);
}

// A record file of the longest name, picked from the list (no field holds
// it): it is sifted, and its index saved beside it under a name as long.
TEST_F(HostileNames, TheLongestRecordFileNameIsSiftedAndIndexed) {
  const std::string base(251, 'r');
  dir.Write(base + ".PRO", kRecordFile);
  EXPECT_FALSE(Run("{AltF5}{Enter}", [&] { SiftRecords(app); }));
  EXPECT_TRUE(HasText(5, 58, "Record No. 1 of 1 ")) << Dump();
  EXPECT_FALSE(Run("{AltF5}{Enter}{F10}", [&] { SiftRecords(app); }));
  const auto files = Files(dir.path());
  EXPECT_EQ(files.size(), 2u);
  ASSERT_TRUE(files.contains(base + ".ndx"));
  RecordIndex index;
  EXPECT_EQ(ParseRecordIndex(files.at(base + ".ndx"), index).refusal, IndexRefusal::kNone);
  EXPECT_EQ(index.count, 1);
}

}  // namespace
}  // namespace tnvx
