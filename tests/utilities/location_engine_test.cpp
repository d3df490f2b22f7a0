/*
 * Checks how a typed location is split into directory and pattern, how the two are joined again,
 * and which names resolve to a target directory. Splitting and target lookup depend on what is on
 * disk, so those tests first create entries under a scratch directory. The listing test needs no
 * files.
 */
#include "utilities/location_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/screen_fixture.h"

namespace tnvx {
namespace {

TEST(LocationEngineTest, SplitsDirectoryAndPattern) {
  testing::ScratchDir dir;
  // These must exist before the split: "Reports" and "missing" have the same form, and only the
  // disk makes one a directory and the other a pattern.
  std::filesystem::create_directories("Reports/2001");
  std::filesystem::create_directory("two words");
  struct Case {
    std::string text, directory, pattern;
  };
  const std::vector<Case> cases = {
      {"*.TXT", "", "*.TXT"},
      {"", "", "*.*"},
      {"  *.txt  ", "", "*.txt"},
      {"Reports/*.TXT", "Reports", "*.TXT"},
      {"Reports\\2001\\*.txt", "Reports/2001", "*.txt"},
      {"../*.txt", "..", "*.txt"},
      {"../../x/a?.c", "../../x", "a?.c"},
      {"/*.txt", "/", "*.txt"},
      {"/", "/", "*.*"},
      {"/usr/", "/usr", "*.*"},
      {"Reports/", "Reports", "*.*"},
      // A directory named without a pattern lists all of it.
      {"Reports", "Reports", "*.*"},
      {"reports/2001", "reports/2001", "*.*"},  // found without regard to case
      {"two words", "two words", "*.*"},
      {"..", "..", "*.*"},
      {"missing", "", "missing"},
      {"missing/*.c", "missing", "*.c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Location where = SplitLocation(c.text);
    EXPECT_EQ(where.directory, c.directory);
    EXPECT_EQ(where.pattern, c.pattern);
  }
}

TEST(LocationEngineTest, ListedNames) {
  EXPECT_EQ(ListedLocation("/home/me", "*.TXT"), "/home/me/*.TXT");
  // The root already ends in a slash, so no second one is added.
  EXPECT_EQ(ListedLocation("/", "*.*"), "/*.*");
  EXPECT_EQ(ListedPath("/"), "/");
  EXPECT_EQ(ListedPath("/data"), "/data/");
  EXPECT_EQ(ListedPath(""), "./");
  EXPECT_EQ(PatternOf("/data/*.TXT"), "*.TXT");
  // Nothing follows the last slash, so the pattern falls back to *.*.
  EXPECT_EQ(PatternOf("/data/"), "*.*");
  EXPECT_EQ(PatternOf("a*.c"), "a*.c");
}

TEST(LocationEngineTest, TargetsAreExistingDirectories) {
  testing::ScratchDir dir;
  std::filesystem::create_directory("Sub");
  dir.Write("file.txt", "x");
  EXPECT_EQ(TargetDirectory("Sub"), "Sub/");
  // The result takes the spelling on disk, while SplitLocation keeps "reports/2001" as typed.
  EXPECT_EQ(TargetDirectory("SUB/"), "Sub/");
  EXPECT_EQ(TargetDirectory(dir.Join("Sub")), dir.Join("Sub") + "/");
  EXPECT_EQ(TargetDirectory("/"), "/");
  // An existing file gives the same empty result as a missing name.
  EXPECT_EQ(TargetDirectory("file.txt"), "");
  EXPECT_EQ(TargetDirectory("missing"), "");
  EXPECT_EQ(TargetDirectory(""), "");
}

}  // namespace
}  // namespace tnvx
