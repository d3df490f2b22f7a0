// Field text and the names on the system.
#include "ui/field_names.h"

#include <gtest/gtest.h>

namespace tnvx {
namespace {

TEST(FieldNames, PcLettersBecomeUtf8AndBack) {
  const struct {
    const char* file_name;
    const char* field_text;
  } cases[] = {
      {"plain.txt", "plain.txt"},
      {"caf\xc3\xa9.txt", "caf\x82.txt"},  // é is 130
      {"\xc3\x9c"
       "ber.PRO",
       "\x9a"
       "ber.PRO"},  // Ü is 154
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_name);
    EXPECT_EQ(FieldText(c.file_name), c.field_text);
    EXPECT_EQ(NameOnScreen(c.file_name), c.field_text);
    EXPECT_EQ(FileSystemName(c.field_text), c.file_name);
  }
}

TEST(FieldNames, ANameThePcSetCannotShowStillReachesItsFile) {
  const std::string name = "\xe6\x97\xa5\xe6\x9c\xac.txt";  // two CJK letters
  const std::string text = FieldText(name);
  EXPECT_EQ(text, std::string(2, kStandIn) + ".txt");
  EXPECT_EQ(FileSystemName(text), name);
  // An edited text is typed text again.
  EXPECT_EQ(FileSystemName(text + "x"), "\xe2\x96\xa0\xe2\x96\xa0.txtx");
}

}  // namespace
}  // namespace tnvx
