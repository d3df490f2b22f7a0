/*
 * Checks the list file engine in three steps: which names it accepts, how names become text, and
 * how that text reaches the disk. The first two compare return values only, while the last works
 * on real files in a scratch directory and makes a write fail through the fault hook.
 */
#include "utilities/list_file_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

TEST(ListFileEngineTest, NameRules) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"LIST.TXT", true},
      {"list", true},
      {"sub/list.txt", true},
      {"/tmp/list.txt", true},
      {"../list.txt", false},  // "." straight after "/" or first
      {".list", false},
      {"sub/.list", false},
      {"a.b.c", false},  // two dots in one part
      {"a.b/c.d", true},
      {"a//b", false},
      {"sub/", false},
      {"", false},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"A*B.TXT", false},
      {"a b", false},
      {"tab\there", false},
      {"c:list.txt", false},  // no drive letters here
      {"list:", false},
  };
  for (const auto& [name, valid] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(IsValidListFileName(name), valid);
  }
  // Each character sits between two valid letters, so it alone can cause the refusal.
  for (const char c : std::string("\"[]*?|<>+=;,")) {
    SCOPED_TRACE(c);
    EXPECT_FALSE(IsValidListFileName(std::string("a") + c + "b"));
  }
}

TEST(ListFileEngineTest, OneLinePerNameWithCrLf) {
  // The directory is put before each name as given, so it must already end in a slash; blanks are
  // not quoted.
  EXPECT_EQ(ListFileText("/data/", {"report.txt", "Two Words.DOC"}),
            "/data/report.txt\r\n/data/Two Words.DOC\r\n");
  EXPECT_EQ(ListFileText("/", {}), "");
}

TEST(ListFileEngineTest, WriteReplacesWholeOrNotAtAll) {
  testing::ScratchDir dir;
  dir.Write("list.txt", "old\r\n");
  ASSERT_TRUE(WriteListFile("list.txt", "new\r\n"));
  EXPECT_EQ(dir.Read("list.txt"), "new\r\n");

  // Returning 0 lets an operation proceed, so only writes fail here, with ENOSPC, which must
  // surface as DOS error 61.
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Write ? ENOSPC : 0; });
  EXPECT_FALSE(WriteListFile("list.txt", "newer\r\n"));
  EXPECT_EQ(DosErrorNumber(), 61);
  // The hook outlives the call that set it, so it is cleared before the file is read back.
  SetFaultHook({});
  EXPECT_EQ(dir.Read("list.txt"), "new\r\n");
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries += !e.is_directory();
  EXPECT_EQ(entries, 1);  // no temporary file left
}

}  // namespace
}  // namespace tnvx
