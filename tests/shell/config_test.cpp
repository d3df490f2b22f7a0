// TNVX.CFG: exact bytes out, lines by position in.
#include "shell/config.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/config_text.h"
#include "support/program_copy.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

// FormatConfig is checked against a second writer, ConfigText, before its output goes back through
// ParseConfig. The round trip alone would still pass if writer and reader shared the same mistake
// about the layout.
TEST(FormatConfig, WritesNineteenLinesAndReadsThemBack) {
  const struct {
    const char* name;
    FilterDefaults defaults;
  } cases[] = {
      {"all fields empty", {}},
      {"with values", {"TXT", {"L", "", "S", "", "7"}, {"", "", "", "", "K"}}},
      {"every type", {"CAP", {"L", "M", "S", "F", "K"}, {"K", "F", "S", "M", "L"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FilterDefaults& d = c.defaults;
    const std::string bytes = FormatConfig(d);
    EXPECT_EQ(bytes, testing::ConfigText(d.extension, {d.one_file.begin(), d.one_file.end()},
                                         {d.separate.begin(), d.separate.end()}));
    const FilterDefaults back = ParseConfig(bytes);
    EXPECT_EQ(back.extension, d.extension);
    EXPECT_EQ(back.one_file, d.one_file);
    EXPECT_EQ(back.separate, d.separate);
  }
  // One exact file, spelled out, so the helper above cannot drift.
  const std::string head =
      "This is your Tarnovelle VX default configuration file.\r\n\r\n"
      "Default search file extension\r\n\r\n\r\n"
      "Default types to filter to one file\r\n"
      "           First Type\r\n";
  EXPECT_EQ(FormatConfig({}).substr(0, head.size()), head);
}

std::string Lines(int count, const std::string& fill, const char* end = "\r\n") {
  std::string out;
  for (int i = 1; i <= count; ++i)
    out += (i == 7 || i == 14 ? fill : "x" + std::to_string(i)) + end;
  return out;
}

TEST(ParseConfig, LinesByPositionWhateverTheirShape) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string extension, one_1, separate_1, separate_5;
  };
  // The explicit length keeps the NUL and the "c" after it; built from the bare literal, the
  // string would end at "ab".
  const std::string ab = std::string("ab\0c", 4);
  const Case cases[] = {
      {"type L", Lines(19, "L          First Type"), "x4", "L", "L", "x18"},
      {"empty type", Lines(19, "           First Type"), "x4", "", "", "x18"},
      {"LF only", Lines(19, "M          First Type", "\n"), "x4", "M", "M", "x18"},
      {"type is six characters", Lines(19, "ABCDEFGHIJ"), "x4", "ABCDEF", "ABCDEF", "x18"},
      {"empty file", "", "", "", "", ""},
      {"three lines", Lines(3, ""), "", "", "", ""},
      {"extension only", "a\r\nb\r\nc\r\n txt \r\n", " txt ", "", "", ""},
      {"no line end at all", "a\r\nb\r\nc\r\nCAP", "CAP", "", "", ""},
      {"cut after line 8", Lines(8, "K"), "x4", "K", "", ""},
      {"Ctrl-Z ends it", Lines(5, "") + "\x1a" + Lines(19, "L"), "x4", "", "", ""},
      {"binary", ab + "\r\n\xff\xfe\r\n\r\n" + ab + "\r\n", ab, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FilterDefaults d = ParseConfig(c.bytes);
    EXPECT_EQ(d.extension, c.extension);
    EXPECT_EQ(d.one_file[0], c.one_1);
    EXPECT_EQ(d.separate[0], c.separate_1);
    EXPECT_EQ(d.separate[4], c.separate_5);
  }
}

// Tests of ReadConfig and WriteConfig on real files. `app` and the scratch directory `dir` come
// from ScreenTest, and app.install_dir points into `dir` unless a test changes it.
class ConfigFile : public testing::ScreenTest {
 protected:
  // The fault hook is global and may refer to a test's locals, so it is removed here too, in case
  // a failed ASSERT leaves a test before its own reset.
  ~ConfigFile() override { SetFaultHook({}); }
};

TEST_F(ConfigFile, ReadMissingAndPresent) {
  // Starts as the opposite of the expected answer, so the check fails if ReadConfig leaves it
  // untouched.
  bool found = true;
  FilterDefaults d = ReadConfig(app, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(d.extension, "");

  FilterDefaults w;
  w.extension = "CAP";
  w.separate[1] = "F";
  ASSERT_TRUE(WriteConfig(app, w));
  EXPECT_EQ(dir.Read("TNVX.CFG"), FormatConfig(w));
  d = ReadConfig(app, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(d.extension, "CAP");
  EXPECT_EQ(d.separate[1], "F");
}

// ParseConfig keeps up to six characters of a type; ReadConfig cuts further, to the one letter a
// type field holds, so "LS" becomes "L" and "KK" becomes "K". The extension is cut to
// kFilePromptWidth - 1, which leaves one cell for the character DefaultFileField adds, and the
// field comes out exactly full.
TEST_F(ConfigFile, ValuesComeCutToTheFieldsTheyFill) {
  // A hand-edited file: an extension longer than the file field, types of
  // more than one letter.
  FilterDefaults w;
  w.extension = std::string(40, 'E');
  w.one_file = {"LS", "", "MMM", "", ""};
  w.separate = {"", "", "", "", "KK"};
  dir.Write("TNVX.CFG", FormatConfig(w));
  bool found = false;
  const FilterDefaults d = ReadConfig(app, &found);
  EXPECT_TRUE(found);
  EXPECT_EQ(d.extension, std::string(kFilePromptWidth - 1, 'E'));
  EXPECT_EQ(d.one_file, (std::array<std::string, 5>{"L", "", "M", "", ""}));
  EXPECT_EQ(d.separate[4], "K");
  EXPECT_EQ(DefaultFileField(d).size(), kFilePromptWidth);
  EXPECT_EQ(DefaultFileField({}), "");  // no default extension: an empty field
}

TEST_F(ConfigFile, NoInstallationDirectoryNoConfiguration) {
  // The file lies in the folder install_dir named until now, so the empty result below comes from
  // the cleared setting and not from a missing file.
  dir.Write("TNVX.CFG", FormatConfig({"TXT", {}, {}}));
  app.install_dir.clear();
  bool found = true;
  EXPECT_EQ(ReadConfig(app, &found).extension, "");
  EXPECT_FALSE(found);
  EXPECT_FALSE(WriteConfig(app, {}));
  EXPECT_EQ(DosErrorNumber(), 76);
  // An empty directory joined with the file name would give "/TNVX.CFG", a file in the root. The
  // second condition excuses a scratch directory that is itself the root.
  EXPECT_FALSE(std::filesystem::exists("/TNVX.CFG") && dir.path() != "/");
}

// Fails a save at three stages: creating the new file, writing it and renaming it over the old
// one. The old contents must survive whichever stage fails. The numbers show the errno
// translation: ENOSPC gives 61, EROFS 70 and EACCES 75.
TEST_F(ConfigFile, FailedWriteKeepsTheOldFile) {
  struct Case {
    FileOp op;
    int err, number;
  };
  for (const Case& c : {Case{FileOp::Create, ENOSPC, 61}, Case{FileOp::Write, ENOSPC, 61},
                        Case{FileOp::Rename, EROFS, 70}, Case{FileOp::Create, EACCES, 75}}) {
    dir.Write("TNVX.CFG", "old contents\r\n");
    // The hook returns the errno to fail with, or 0 to let the operation through. It holds `c` by
    // reference, so it is taken out again before the loop moves on.
    SetFaultHook([&](FileOp op, const std::string&) { return op == c.op ? c.err : 0; });
    EXPECT_FALSE(WriteConfig(app, {}));
    SetFaultHook({});
    EXPECT_EQ(DosErrorNumber(), c.number);
    EXPECT_EQ(dir.Read("TNVX.CFG"), "old contents\r\n");
  }
  // No temporary file is left behind.
  int entries = 0;
  // exists() adds 1 for an entry, so the sum is the number of files left: TNVX.CFG alone.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
  EXPECT_EQ(entries, 1);
}

// The user's folder beside the installation directory, both in the scratch
// directory: "inst" holds the programs' TNVX.CFG, "home/tnvx" the user's.
class ConfigPlacesTest : public ConfigFile {
 protected:
  // Creates "inst" but leaves "home/tnvx" missing, so a save to the user's folder has to make it.
  ConfigPlacesTest() {
    std::filesystem::create_directory(dir.path() / "inst");
    app.install_dir = dir.Join("inst");
    app.config_dir = dir.Join("home/tnvx");
  }
  std::string Shared() const { return dir.Join("inst/TNVX.CFG"); }
  std::string Own() const { return dir.Join("home/tnvx/TNVX.CFG"); }
  // Makes the folder first; create_directories accepts one that is already there.
  void WriteOwn(const FilterDefaults& d) const {
    std::filesystem::create_directories(dir.path() / "home/tnvx");
    dir.Write("home/tnvx/TNVX.CFG", FormatConfig(d));
  }
};

// The user's file replaces the shared one as a whole: once "MY" exists, the type "L" from the
// shared file is gone as well.
TEST_F(ConfigPlacesTest, ReadTheUsersOwnElseTheShared) {
  bool found = true;
  EXPECT_EQ(ReadConfig(app, &found).extension, "");
  EXPECT_FALSE(found);
  dir.Write("inst/TNVX.CFG", FormatConfig({"ALL", {"L"}, {}}));
  EXPECT_EQ(ReadConfig(app, &found).extension, "ALL");
  EXPECT_TRUE(found);
  WriteOwn({"MY", {}, {}});
  EXPECT_EQ(ReadConfig(app, &found).extension, "MY");
  EXPECT_EQ(ReadConfig(app).one_file[0], "");  // nothing is taken from the shared one
  // A folder, not a file, of that name is no configuration.
  std::filesystem::remove(Own());
  // A directory at the user's path must make ReadConfig fall back to the shared file, not report
  // an empty configuration.
  std::filesystem::create_directory(Own());
  EXPECT_EQ(ReadConfig(app).extension, "ALL");
}

TEST_F(ConfigPlacesTest, SavedWhereReadWhenItMayBeElseInTheUsersFolder) {
  struct Case {
    const char* name;
    bool shared_exists, own_exists, installed, as_nobody;
    bool saves_own;
  };
  // The user's folder is chosen when any one of three things holds: a file of the user's own
  // exists, the copy is installed, or the installation directory cannot be written. Otherwise the
  // save goes beside the programs, whether or not a file is there yet.
  const Case cases[] = {
      {"nothing yet, a copy of one's own", false, false, false, false, false},
      {"the shared one, a copy of one's own", true, false, false, false, false},
      {"the user's own was read", true, true, false, false, true},
      {"installed, even as root", true, false, true, false, true},
      {"installed, nothing yet", false, false, true, false, true},
      {"a folder the user may not write", true, false, false, true, true},
      {"nothing yet, a folder the user may not write", false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases leave files in both places, and a leftover file of the user's own would decide
    // the next case, so both are cleared first.
    std::filesystem::remove_all(dir.path() / "home");
    std::filesystem::remove(Shared());
    if (c.shared_exists) dir.Write("inst/TNVX.CFG", "shared\r\n");
    if (c.own_exists) WriteOwn({});
    app.installed = c.installed;
    const std::string expected = c.saves_own ? Own() : Shared();
    if (!c.as_nobody) {
      EXPECT_EQ(ConfigSavePath(app), expected);
      ASSERT_TRUE(WriteConfig(app, {"NEW", {}, {}}));
      EXPECT_EQ(ReadConfig(app).extension, "NEW");
      if (c.saves_own && c.shared_exists) {
        EXPECT_EQ(dir.Read("inst/TNVX.CFG"), "shared\r\n");
      }
      continue;
    }
    // The installation directory is root's; the user's folder is made by
    // the save, and only the user's file changes.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                                 std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
    // "home" is handed to user 65534 so that the child can create "tnvx" inside it. Changing the
    // owner needs root, so this part of the test has to run as root.
    std::filesystem::create_directories(dir.path() / "home");
    ASSERT_EQ(::chown((dir.path() / "home").c_str(), 65534, 65534), 0);
    // Root is given up in a child process so that the later cases keep it. A failed check inside
    // the child would not reach this test's result, so the exit code tells which step failed: 10
    // dropping root, 1 the path, 2 the save, 3 reading back.
    const int status = testing::RunInChild([&] {
      if (!testing::DropRootTo65534()) return 10;
      if (ConfigSavePath(app) != expected) return 1;
      if (!WriteConfig(app, {"NEW", {}, {}})) return 2;
      if (ReadConfig(app).extension != "NEW") return 3;
      return 0;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.Read("inst/TNVX.CFG"), c.shared_exists ? "shared\r\n" : "");
    // Read gives "" for a missing file as well as an empty one; Exists tells the two apart.
    EXPECT_EQ(dir.Exists("inst/TNVX.CFG"), c.shared_exists);
  }
}

TEST_F(ConfigPlacesTest, AFailedSaveInTheUsersFolderLeavesNothing) {
  app.installed = true;
  dir.Write("inst/TNVX.CFG", "shared\r\n");
  // MakeDirectory is tried first, while "home/tnvx" does not exist yet. The later rounds let that
  // step pass and fail further on.
  for (const FileOp op : {FileOp::MakeDirectory, FileOp::Create, FileOp::Rename}) {
    SetFaultHook([op](FileOp asked, const std::string&) { return asked == op ? EACCES : 0; });
    EXPECT_FALSE(WriteConfig(app, {"NEW", {}, {}}));
    SetFaultHook({});
    EXPECT_EQ(DosErrorNumber(), 75);
    EXPECT_FALSE(std::filesystem::exists(Own()));
    EXPECT_EQ(ReadConfig(app).extension, "");  // still the shared one ("shared" has no line 4)
  }
  // No place at all: nothing to save to.
  app.config_dir.clear();
  // An installed copy without a user folder does not fall back to the installation directory: the
  // path is empty and the save fails with 76.
  EXPECT_EQ(ConfigSavePath(app), "");
  EXPECT_FALSE(WriteConfig(app, {}));
  EXPECT_EQ(DosErrorNumber(), 76);
  EXPECT_EQ(dir.Read("inst/TNVX.CFG"), "shared\r\n");
}

}  // namespace
}  // namespace tnvx
