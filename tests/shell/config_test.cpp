// TNVX.CFG: exact bytes out, lines by position in.
#include "shell/config.h"

#include <cerrno>
#include <string>

#include "console/files.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

const std::string kHead =
    "This is your Tarnovelle VX default configuration file.\r\n"
    "\r\n"
    "Default search file extension\r\n";

TEST(FormatConfig, AllFieldsEmpty) {
  const std::string expected = kHead +
                               "\r\n"
                               "\r\n"
                               "Default types to filter to one file\r\n"
                               "           First Type\r\n"
                               "           Second Type\r\n"
                               "           Third Type\r\n"
                               "           Fourth Type\r\n"
                               "           Fifth Type\r\n"
                               "\r\n"
                               "Default types to filter to separate files\r\n"
                               "           First Type\r\n"
                               "           Second Type\r\n"
                               "           Third Type\r\n"
                               "           Fourth Type\r\n"
                               "           Fifth Type\r\n"
                               "\r\n";
  EXPECT_EQ(FormatConfig({}), expected);
}

TEST(FormatConfig, WithValues) {
  FilterDefaults d;
  d.extension = "TXT";
  d.one_file = {"L", "", "S", "", "7"};
  d.separate = {"", "", "", "", "K"};
  const std::string expected = kHead +
                               "TXT\r\n"
                               "\r\n"
                               "Default types to filter to one file\r\n"
                               "L          First Type\r\n"
                               "           Second Type\r\n"
                               "S          Third Type\r\n"
                               "           Fourth Type\r\n"
                               "7          Fifth Type\r\n"
                               "\r\n"
                               "Default types to filter to separate files\r\n"
                               "           First Type\r\n"
                               "           Second Type\r\n"
                               "           Third Type\r\n"
                               "           Fourth Type\r\n"
                               "K          Fifth Type\r\n"
                               "\r\n";
  EXPECT_EQ(FormatConfig(d), expected);
  const FilterDefaults back = ParseConfig(expected);
  EXPECT_EQ(back.extension, d.extension);
  EXPECT_EQ(back.one_file, d.one_file);
  EXPECT_EQ(back.separate, d.separate);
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
