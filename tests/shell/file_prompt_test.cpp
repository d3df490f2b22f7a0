/*
 * Checks the file name helpers and the file prompt against a scratch directory and a test screen.
 * Names are often typed in one letter case and stored in another, so a lookup has to find the
 * entry on disk. The refusal and prompt tests feed scripted keys through Run, which gives false
 * when the keys run out while the code still waits, and true when the code returns. The screen
 * then shows what was drawn last.
 */
#include "shell/file_prompt.h"

#include <filesystem>

#include "support/screen_fixture.h"

namespace tnvx {
namespace {

using FilePromptTest = testing::ScreenTest;

TEST_F(FilePromptTest, DerivedOutputKeepsTheNameOnDiskWithExtensionInCapitals) {
  std::filesystem::create_directory(dir.path() / "data");
  dir.Write("capture.txt", "x");
  dir.Write("data/cap0312", "x");
  dir.Write("Mixed.Case.log", "x");
  const struct {
    const char* typed;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"capture.txt", ".PRO", "capture.PRO"},
      {"CAPTURE.TXT", ".PRO", "capture.PRO"},         // found without regard to case
      {"DATA\\CAP0312", ".PRO", "data/cap0312.PRO"},  // no extension: appended
      {"mixed.case.log", ".BRK", "Mixed.BRK"},        // from the first "."
      {"new.txt", ".FMT", "new.FMT"},                 // not on disk: as typed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DerivedOutputName(c.typed, c.extension), c.expected) << c.typed;
  }
}

TEST_F(FilePromptTest, DisplayNamesAndCuts) {
  EXPECT_EQ(DisplayName("data/cap0312.txt"), "CAP0312.TXT");
  EXPECT_EQ(DisplayName("C:\\DATA\\cap.txt"), "CAP.TXT");
  EXPECT_EQ(DisplayName("plain"), "PLAIN");
  // The 17 characters lose their first 5, AVERY, so that 12 remain. A name of 9 characters is
  // under the limit and comes back unpadded.
  EXPECT_EQ(LastChars("AVERYLONGNAME.TXT", 12), "LONGNAME.TXT");
  EXPECT_EQ(LastChars("SHORT.TXT", 12), "SHORT.TXT");
}

TEST_F(FilePromptTest, DirectoriesAreNotMissing) {
  std::filesystem::create_directory(dir.path() / "sub");
  dir.Write("file.txt", "x");
  EXPECT_TRUE(InputPresent("FILE.TXT"));
  EXPECT_TRUE(InputPresent("sub"));
  EXPECT_FALSE(InputPresent("none.txt"));
}

TEST_F(FilePromptTest, RefusalsNameTheOperationsExtensionAndPlaceTheWildcardBox) {
  bool refused = false;
  // The extension counts in the middle of the name and in small letters too. With no keys the box
  // is still waiting, so refused is not assigned here.
  EXPECT_FALSE(Run("", [&] { refused = RefuseOwnExtension(app, "notes.brk.txt", ".BRK"); }));
  EXPECT_TRUE(HasText(12, 47, "a .BRK extension.  Tarnovelle"));
  EXPECT_TRUE(HasText(14, 47, "input file name plus .BRK for"));

  EXPECT_TRUE(Run("{Esc}", [&] { refused = RefuseWildcards(app, "a*", 14); }));
  EXPECT_TRUE(refused);
  EXPECT_TRUE(HasText(15, 47, "The wildcards * and ? do not"));
  EXPECT_TRUE(HasText(18, 47, "Press any key to continue ..."));

  // The unread x shows that no box came up: .pro is not the extension asked about.
  EXPECT_TRUE(Run("x", [&] { refused = RefuseOwnExtension(app, "notes.pro", ".BRK"); }));
  EXPECT_FALSE(refused);
  EXPECT_EQ(term.KeysLeft(), 1u);  // nothing waited for a key
}

TEST_F(FilePromptTest, PromptHandsBackAChoiceOrTheTypedName) {
  FilePromptSpec spec;
  spec.title = " Title ";
  spec.label = "File:";
  std::string field;
  bool picked = false;
  PromptOutcome outcome{};
  EXPECT_TRUE(Run("{Enter}", [&] { outcome = ReadFilePrompt(app, spec, field, picked); }));
  EXPECT_EQ(outcome, PromptOutcome::kRedraw);  // empty field
  // field and picked are shared by all the runs of this test; a typed name must leave picked
  // false.
  EXPECT_TRUE(Run("abc{Enter}", [&] { outcome = ReadFilePrompt(app, spec, field, picked); }));
  EXPECT_EQ(outcome, PromptOutcome::kName);
  EXPECT_EQ(field, "abc");
  EXPECT_FALSE(picked);
  EXPECT_TRUE(Run("{Esc}", [&] { outcome = ReadFilePrompt(app, spec, field, picked); }));
  EXPECT_EQ(outcome, PromptOutcome::kLeave);
  EXPECT_TRUE(Run("{F7}", [&] { outcome = ReadFilePrompt(app, spec, field, picked); }));
  EXPECT_EQ(outcome, PromptOutcome::kExit);
  EXPECT_TRUE(HasText(5, 44, " Title "));
  EXPECT_TRUE(HasText(7, 45, "File:"));
}

}  // namespace
}  // namespace tnvx
