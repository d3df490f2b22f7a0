// The shared pieces of every file operation: output naming, the refusals,
// reading a field, the prompt/refuse/run loop and the files of a run.
#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>

#include "shell/file_names.h"
#include "shell/file_operation.h"
#include "shell/name_checks.h"
#include "shell/read_field.h"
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
  EXPECT_FALSE(Run("", [&] { refused = RefuseOwnExtension(app, "notes.brk.txt", ".BRK"); }));
  EXPECT_TRUE(HasText(12, 47, "a .BRK extension.  Tarnovelle"));
  EXPECT_TRUE(HasText(14, 47, "input file name plus .BRK for"));

  EXPECT_TRUE(Run("{Esc}", [&] { refused = RefuseWildcards(app, "a*", 14); }));
  EXPECT_TRUE(refused);
  EXPECT_TRUE(HasText(15, 47, "The wildcards * and ? do not"));
  EXPECT_TRUE(HasText(18, 47, "Press any key to continue ..."));

  EXPECT_TRUE(Run("x", [&] { refused = RefuseOwnExtension(app, "notes.pro", ".BRK"); }));
  EXPECT_FALSE(refused);
  EXPECT_EQ(term.KeysLeft(), 1u);  // nothing waited for a key
}

TEST_F(FilePromptTest, ReadFieldTellsWhatHappened) {
  dir.Write("pick.txt", "x");
  const FieldKeys keys{HelpTopic::kFilterAllTypes, Context::kFilePrompt};
  const Field field{9, 45, 33};
  const struct {
    const char* keys;
    FieldOutcome outcome;
    const char* text;
    const char* key;
  } cases[] = {
      {"abc{Enter}", FieldOutcome::kText, "abc", ""},
      {"{Enter}", FieldOutcome::kText, "", ""},
      {"ab{ShiftTab}", FieldOutcome::kBack, "ab", ""},
      {"abc{Esc}", FieldOutcome::kEscape, "abc", ""},
      {"{F7}", FieldOutcome::kLeave, "", "F7"},
      {"{F1}{Esc}", FieldOutcome::kRedraw, "", "F1"},      // help, then Esc closes it
      {"{F2}{Esc}", FieldOutcome::kRedraw, "", "F2"},      // a command ran
      {"ab{F2}{Esc}", FieldOutcome::kRedraw, "ab", "F2"},  // and what was typed stays
      {"ab{F1}{Esc}", FieldOutcome::kRedraw, "", "F1"},    // help: the text of the call
      {"{F5}{Enter}", FieldOutcome::kPicked, "pick.txt", "F5"},
      {"ab{F5}{Enter}", FieldOutcome::kPicked, "pick.txt", "F5"},
      {"ab{F5}{Esc}", FieldOutcome::kRedraw, "ab", "F5"},    // the list was left
      {"x{ShiftF10}", FieldOutcome::kText, "", "Shft-F10"},  // no command: like Enter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string text;
    FieldResult result{};
    ASSERT_TRUE(Run(c.keys, [&] { result = ReadField(app, text, field, keys); }));
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(result.key, c.key);
    EXPECT_EQ(term.KeysLeft(), 0u);
  }
}

TEST_F(FilePromptTest, ReadFieldKeyRulesOfScreensWithTheirOwn) {
  const Field field{9, 45, 10};
  std::string text;
  FieldResult result{};
  // Function keys only read the field again; help comes back to the field.
  const FieldKeys ignore{HelpTopic::kMainMenu, Context::kFilePrompt, FunctionKeys::kIgnore,
                         AfterHelp::kReadAgain};
  ASSERT_TRUE(
      Run("{F2}{F7}{F1}{Esc}ok{Enter}", [&] { result = ReadField(app, text, field, ignore); }));
  EXPECT_EQ(result.outcome, FieldOutcome::kText);
  EXPECT_EQ(text, "ok");
  EXPECT_TRUE(term.events.empty());  // no command ran
  text.clear();
  ASSERT_TRUE(Run("ok{F9}{End}!{Enter}", [&] { result = ReadField(app, text, field, ignore); }));
  EXPECT_EQ(text, "ok!");  // read again with what was typed

  // The selector's terms: F7 leaves, other function keys end the field like Enter.
  const FieldKeys like_enter{HelpTopic::kNone, Context::kRecordFile, FunctionKeys::kLikeEnter};
  text.clear();
  ASSERT_TRUE(Run("cat{F2}", [&] { result = ReadField(app, text, field, like_enter); }));
  EXPECT_EQ(result.outcome, FieldOutcome::kText);
  EXPECT_EQ(result.key, "F2");
  ASSERT_TRUE(Run("{F7}", [&] { result = ReadField(app, text, field, like_enter); }));
  EXPECT_EQ(result.outcome, FieldOutcome::kLeave);

  // The saved-index prompt without index files.
  const FieldKeys index{HelpTopic::kSiftIndexName, Context::kSavedIndex};
  text.clear();
  ASSERT_TRUE(Run("{F5}x", [&] { result = ReadField(app, text, field, index); }));
  EXPECT_EQ(result.outcome, FieldOutcome::kNoIndexFiles);
}

TEST_F(FilePromptTest, ReadFieldNeverReturnsWithoutAKey) {
  // A text longer than its field is cut to it and waits for a key.
  std::string text(40, 'x');
  FieldResult result{};
  const FieldKeys keys{HelpTopic::kNone, Context::kFilePrompt};
  EXPECT_FALSE(Run("", [&] { result = ReadField(app, text, Field{9, 45, 33}, keys); }));
  EXPECT_EQ(text, std::string(33, 'x'));

  // A picked name comes back whole, even when the field cannot hold it.
  const std::string long_name(40, 'n');
  dir.Write(long_name, "x");
  text.clear();
  ASSERT_TRUE(Run("{F5}{Enter}", [&] { result = ReadField(app, text, Field{9, 45, 2}, keys); }));
  EXPECT_EQ(result.outcome, FieldOutcome::kPicked);
  EXPECT_EQ(text, long_name);
}

// An operation that records what the loop asks of it.
class ProbeOperation final : public FileOperation {
 public:
  explicit ProbeOperation(App& app) : app_(app) {}
  const FilePromptLayout& Layout() const override { return layout; }
  void BeforePrompt(std::string& field, bool picked) override {
    ++prompts;
    if (field.empty() && !picked) field = prefill;
    picked_seen = picked_seen || picked;
  }
  void AfterWildcards(int runs) override { runs_seen.push_back(runs); }
  RunOutcome Run(std::string& field) override {
    names.push_back(field);
    app_.con.PrintAt("report", 11, 45, kText);
    return outcomes.empty() ? RunOutcome::kDone : outcomes[names.size() - 1];
  }
  void Leave(LeaveReason reason) override { left = reason; }

  FilePromptLayout layout{.title = " Probe ",
                          .label = "File to probe:",
                          .help = HelpTopic::kRenumber,
                          .own_extension = ".BRK",
                          .report_bottom = 19};
  std::string prefill;
  std::vector<RunOutcome> outcomes;
  int prompts = 0;
  bool picked_seen = false;
  std::vector<int> runs_seen;
  std::vector<std::string> names;
  std::optional<LeaveReason> left;

 private:
  App& app_;
};

TEST_F(FilePromptTest, OperationLoopChecksRunsAndLeaves) {
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  ProbeOperation op(app);
  // Two runs, then a refusal of each kind, then Esc.
  ASSERT_TRUE(
      Run("a.txt{Enter}b.txt{Enter}x*{Enter}k{Enter}a.brk{Enter}k{Enter}"
          "none{Enter}k{Esc}",
          [&] { RunFileOperation(app, op); }));
  EXPECT_EQ(op.names, (std::vector<std::string>{"a.txt", "b.txt"}));
  // The wildcard refusal comes before AfterWildcards; the others after it.
  EXPECT_EQ(op.runs_seen, (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(op.left, LeaveReason::kEscape);
  EXPECT_TRUE(HasText(5, 44, " Probe "));
  EXPECT_TRUE(HasText(7, 45, "File to probe:"));
  EXPECT_EQ(con.At(5, 42).ch, 218);
  EXPECT_EQ(con.At(20, 80).ch, 217);
}

TEST_F(FilePromptTest, OperationLoopClearsTheReportOnlyAfterARun) {
  dir.Write("a.txt", "a");
  ProbeOperation op(app);
  ASSERT_FALSE(Run("a.txt{Enter}", [&] { RunFileOperation(app, op); }));
  EXPECT_TRUE(HasText(11, 45, "report"));  // stays at the next prompt
  ASSERT_TRUE(Run("{Esc}", [&] { RunFileOperation(app, op); }));
  ProbeOperation again(app);
  ASSERT_TRUE(Run("a.txt{Enter}a.txt{Enter}{F7}", [&] { RunFileOperation(app, again); }));
  EXPECT_EQ(again.left, LeaveReason::kExit);
}

TEST_F(FilePromptTest, OperationLoopActsOnWhatTheRunSays) {
  dir.Write("a.txt", "a");
  const struct {
    RunOutcome outcome;
    int prompts;  // after "a.txt{Enter}" and one more prompt
    bool leaves;
  } cases[] = {
      {RunOutcome::kDone, 2, false},      {RunOutcome::kNothing, 2, false},
      {RunOutcome::kStartOver, 2, false}, {RunOutcome::kRedraw, 2, false},
      {RunOutcome::kEscape, 1, true},     {RunOutcome::kLeave, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.outcome));
    ProbeOperation op(app);
    op.outcomes = {c.outcome};
    const bool returned = Run("a.txt{Enter}", [&] { RunFileOperation(app, op); });
    EXPECT_EQ(returned, c.leaves);
    EXPECT_EQ(op.prompts, c.prompts);
    if (c.outcome == RunOutcome::kEscape) {
      EXPECT_EQ(op.left, LeaveReason::kEscape);
    }
    if (c.outcome == RunOutcome::kLeave) {
      EXPECT_EQ(op.left, LeaveReason::kExit);
    }
  }
  // kRedraw keeps the field, kStartOver empties it.
  ProbeOperation keep(app);
  keep.outcomes = {RunOutcome::kRedraw, RunOutcome::kDone};
  ASSERT_FALSE(Run("a.txt{Enter}{Enter}", [&] { RunFileOperation(app, keep); }));
  EXPECT_EQ(keep.names, (std::vector<std::string>{"a.txt", "a.txt"}));
  ProbeOperation empty(app);
  empty.outcomes = {RunOutcome::kStartOver, RunOutcome::kDone};
  ASSERT_FALSE(Run("a.txt{Enter}{Enter}", [&] { RunFileOperation(app, empty); }));
  EXPECT_EQ(empty.names, (std::vector<std::string>{"a.txt"}));
}

TEST_F(FilePromptTest, OperationLoopKeepsWhatWasTypedOverThePrefillAcrossACommand) {
  // As the filters do: the field is pre-filled from the configuration at every prompt.
  class Prefilling final : public FileOperation {
   public:
    const FilePromptLayout& Layout() const override { return layout; }
    void BeforePrompt(std::string& field, bool /*picked*/) override { field = ".TXT"; }
    RunOutcome Run(std::string& field) override {
      names.push_back(field);
      return RunOutcome::kDone;
    }
    FilePromptLayout layout{.title = " Probe ", .label = "File to probe:", .own_extension = {}};
    std::vector<std::string> names;
  };
  dir.Write("abc.txt", "x");
  Prefilling op;
  ASSERT_FALSE(Run("{AltC}abc{F2}{Esc}", [&] { RunFileOperation(app, op); }));
  EXPECT_TRUE(HasText(9, 45, "abc "));
  ASSERT_FALSE(Run("{AltC}abc{F2}{Esc}{End}.txt{Enter}", [&] { RunFileOperation(app, op); }));
  EXPECT_EQ(op.names, (std::vector<std::string>{"abc.txt"}));
  // Nothing typed: the pre-fill is made again.
  ASSERT_FALSE(Run("{F2}{Esc}", [&] { RunFileOperation(app, op); }));
  EXPECT_TRUE(HasText(9, 45, ".TXT "));
}

TEST_F(FilePromptTest, OperationLoopOffersAPickedName) {
  dir.Write("a.txt", "a");
  ProbeOperation op(app);
  op.prefill = ".TXT";
  ASSERT_FALSE(Run("{F5}{Enter}{Enter}", [&] { RunFileOperation(app, op); }));
  EXPECT_TRUE(op.picked_seen);
  EXPECT_EQ(op.names, (std::vector<std::string>{"a.txt"}));

  // A name longer than the field is used at once, whole: the field could
  // only show it cut, and a cut name would be another file.
  const std::string long_name = std::string(40, 'n') + ".txt";
  std::filesystem::remove(dir.path() / "a.txt");
  dir.Write(long_name, "x");
  ProbeOperation whole(app);
  ASSERT_FALSE(Run("{F5}{Enter}", [&] { RunFileOperation(app, whole); }));
  EXPECT_EQ(whole.names, (std::vector<std::string>{long_name}));
}

class RunFilesTest : public testing::ScreenTest {
 protected:
  ~RunFilesTest() override { SetFaultHook({}); }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.insert(e.path().filename().string());
    return names;
  }
};

TEST_F(RunFilesTest, NothingIsReplacedUnlessEveryOutputIsComplete) {
  dir.Write("in.txt", "line\r\n");
  dir.Write("one.PRO", "old one");
  dir.Write("two.PRO", "old two");
  // The second output cannot be written: the box names it, both old files stay.
  SetFaultHook([](FileOp op, const std::string& path) {
    return op == FileOp::Write && path.ends_with("two.PRO") ? ENOSPC : 0;
  });
  bool committed = true;
  const auto run = [&] {
    RunFiles files(app);
    ASSERT_TRUE(files.OpenInput("in.txt"));
    ASSERT_TRUE(files.AddOutput("one.PRO"));
    ASSERT_TRUE(files.AddOutput("two.PRO"));
    files.Output(0).Write("new one");
    files.Output(1).Write(std::string(100000, 'x'));
    committed = files.Check() && files.CommitAll();
  };
  ASSERT_FALSE(Run("", run));  // waits in the error box
  EXPECT_TRUE(HasText(13, 47, "Error 61 occurred"));
  EXPECT_TRUE(HasText(14, 47, "Disk is full"));
  EXPECT_TRUE(HasText(15, 47, "TWO.PRO"));
  EXPECT_TRUE(HasText(16, 47, "Press any key to continue ..."));
  ASSERT_TRUE(Run("x", run));
  EXPECT_FALSE(committed);
  EXPECT_EQ(dir.Read("one.PRO"), "old one");
  EXPECT_EQ(dir.Read("two.PRO"), "old two");
  EXPECT_EQ(Files(), (std::set<std::string>{"in.txt", "one.PRO", "two.PRO"}));
}

}  // namespace
}  // namespace tnvx
