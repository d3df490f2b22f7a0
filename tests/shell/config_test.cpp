// TNVX.CFG: exact bytes out, lines by position in.
#include "shell/config.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/config_text.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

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

class ConfigFile : public testing::ScreenTest {
 protected:
  ~ConfigFile() override { SetFaultHook({}); }
};

TEST_F(ConfigFile, ReadMissingAndPresent) {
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
  dir.Write("TNVX.CFG", FormatConfig({"TXT", {}, {}}));
  app.install_dir.clear();
  bool found = true;
  EXPECT_EQ(ReadConfig(app, &found).extension, "");
  EXPECT_FALSE(found);
  EXPECT_FALSE(WriteConfig(app, {}));
  EXPECT_EQ(DosErrorNumber(), 76);
  EXPECT_FALSE(std::filesystem::exists("/TNVX.CFG") && dir.path() != "/");
}

TEST_F(ConfigFile, FailedWriteKeepsTheOldFile) {
  struct Case {
    FileOp op;
    int err, number;
  };
  for (const Case& c : {Case{FileOp::Create, ENOSPC, 61}, Case{FileOp::Write, ENOSPC, 61},
                        Case{FileOp::Rename, EROFS, 70}, Case{FileOp::Create, EACCES, 75}}) {
    dir.Write("TNVX.CFG", "old contents\r\n");
    SetFaultHook([&](FileOp op, const std::string&) { return op == c.op ? c.err : 0; });
    EXPECT_FALSE(WriteConfig(app, {}));
    SetFaultHook({});
    EXPECT_EQ(DosErrorNumber(), c.number);
    EXPECT_EQ(dir.Read("TNVX.CFG"), "old contents\r\n");
  }
  // No temporary file is left behind.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.exists();
  EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace tnvx
