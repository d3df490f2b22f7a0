/*
 * Sends command keys to DispatchKey on a virtual terminal and checks the screen, the files on disk
 * and the answer: 0 for a key that is no command, 1 for one that was handled, 2 for leaving. The
 * context number stands for the screen the key was pressed at and decides which list, box or
 * action follows, while `data` carries a chosen name back to the caller. Many tests press a key
 * twice, first with a script that runs dry so that the waiting screen can be read, then with the
 * keys that finish the command. The screen, `data`, the fault hook and the rename fields persist
 * from one press to the next, so tests reset them where an earlier run would show through.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>

#include "files/files.h"
#include "files/text.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "support/program_copy.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

// Holds what DispatchKey gives back, so a test can look at `result` and `data` after a press.
class DispatchTest : public testing::ScreenTest {
 protected:
  // The names typed into Rename Files outlive the command, so they are cleared before and after a
  // test to keep one test's names out of the next.
  DispatchTest() { ResetRenameFields(); }
  ~DispatchTest() override {
    SetFaultHook({});
    ResetRenameFields();
  }

  // Presses `key_name` at a screen of `context` and feeds the keys; false
  // when the script ran dry (the screen then shows where it waits).
  bool Press(const std::string& key_name, int context, std::string_view keys = "") {
    // The assignment to `result` happens when DispatchKey returns. If the keys run out first,
    // `result` keeps its value from the press before.
    const bool returned = Run(keys, [&] {
      result = static_cast<int>(DispatchKey(app, key_name, static_cast<Context>(context), data));
    });
    // A command that returned must have used the whole script; leftover keys would mean it ended
    // earlier than the test assumes.
    if (returned) {
      EXPECT_EQ(term.KeysLeft(), 0u) << key_name << " " << keys;
    }
    return returned;
  }

  // Sorted because a directory is listed in no fixed order. The listing takes in every name, so a
  // forgotten temporary file shows up in a comparison.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Starts at a value that none of the tests expect, so a call that never returned cannot pass for
  // a real answer.
  int result = -1;
  // A marker that tells "left alone" from "set to empty"; both occur, depending on key and
  // context.
  std::string data = "unchanged";
};

TEST_F(DispatchTest, OtherKeyNamesAreLeftAlone) {
  for (const char* name : {"", "F1", "Shft-F9", "Shft-F10", "F3"}) {
    for (int context : {10, 12, 20, 73}) {
      // The empty script also proves that such a key waits for nothing.
      ASSERT_TRUE(Press(name, context)) << name;
      EXPECT_EQ(result, 0) << name << " in " << context;
      EXPECT_EQ(data, "unchanged");
    }
  }
}

// Names must match exactly: "f2" is no command although "F2" is, and neither is a shifted or Ctrl
// form that is not listed.
TEST(DispatchCommands, EightKeysHaveACommand) {
  for (const char* command : {"F2", "F5", "Alt-F5", "F6", "Shft-F6", "F7", "F9", "Ctrl-F1"})
    EXPECT_TRUE(HasCommand(command)) << command;
  for (const char* not_command : {"", "F1", "F3", "Shft-F9", "Shft-F10", "f2", "Ctrl-F2"})
    EXPECT_FALSE(HasCommand(not_command)) << not_command;
}

// In contexts 12 to 14 a command key is swallowed: the answer is 1, as if handled, but nothing
// happens. The checks after the loop cover what F7, F2 and the program starters would otherwise
// change.
TEST_F(DispatchTest, SetUpDefaultsSwitchesEveryCommandOff) {
  app.current_record_file = "A.PRO";
  const std::string cwd = CurrentDirectory();
  for (const char* name : {"F2", "F5", "Alt-F5", "F6", "Shft-F6", "F7", "F9", "Ctrl-F1"}) {
    for (int context : {12, 13, 14}) {
      ASSERT_TRUE(Press(name, context)) << name;  // no key is read
      EXPECT_EQ(result, 1) << name << " in " << context;
    }
  }
  EXPECT_EQ(app.current_record_file, "A.PRO");
  EXPECT_EQ(CurrentDirectory(), cwd);
  EXPECT_TRUE(term.events.empty());
}

// Result 2 tells the caller to leave the screen, and the current record file is cleared in the
// same step.
TEST_F(DispatchTest, F7LeavesAndForgetsTheRecordFile) {
  for (int context : {10, 11, 20, 70, 80}) {
    app.current_record_file = "A.PRO";
    ASSERT_TRUE(Press("F7", context));
    EXPECT_EQ(result, 2) << context;
    EXPECT_EQ(app.current_record_file, "");
  }
}

TEST_F(DispatchTest, ChangeDirectory) {
  fs::create_directory(dir.path() / "sub");
  const std::string cwd = CurrentDirectory();
  ASSERT_TRUE(Press("F2", 20, "{Esc}"));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(CurrentDirectory(), cwd);

  // A name that does not exist leaves the user in the window with error 76; the script stops there
  // so the box can be read.
  ASSERT_FALSE(Press("F2", 10, "nosuch{Enter}"));
  EXPECT_TRUE(HasText(7, 5, " Change Directory "));
  EXPECT_TRUE(HasText(13, 6, "Error 76 occurred"));
  EXPECT_TRUE(HasText(14, 6, "Path not found"));
  EXPECT_TRUE(HasText(16, 6, "Press any key to continue ..."));

  // After the error the field is empty again and the next name is taken.
  ASSERT_TRUE(Press("F2", 10, "nosuch{Enter}xsub{Enter}"));
  // The "x" dismissed the error box and did not end up in the name, or "xsub" would have failed
  // too.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(CurrentDirectory(), (fs::path(cwd) / "sub").string());
}

// Covers the box shown when a list would be empty. The wording, the position and what `data` holds
// afterwards differ by key and context.
TEST_F(DispatchTest, NoFilesBoxes) {
  struct Case {
    const char* key;
    int context;
    // Keys needed before the box appears, such as an extension typed at the Alt-F5 prompt.
    const char* keys;
    int top, left;
    const char* first_line;
    const char* press;
    const char* data;  // after the box
  };
  // "pro" fills the three-cell extension field and needs no Enter, while "x" does. Contexts 70 and
  // 73 bring their own extension, .PRO and .NDX, so even Alt-F5 asks for nothing there. At 73 the
  // caller gets "goto indexbegin" in place of a file name.
  const Case cases[] = {
      {"F5", 10, "", 11, 45, "No files in the current", "Press any key to continue ...",
       "unchanged"},
      {"Alt-F5", 11, "pro", 11, 45, "No .PRO files in the current", "Press any key to continue ...",
       "unchanged"},
      {"F5", 70, "", 11, 45, "No .PRO files in the current", "Press any key to continue ...",
       "unchanged"},
      {"Alt-F5", 70, "", 11, 45, "No .PRO files in the current", "Press any key to continue ...",
       ""},
      {"F5", 20, "", 10, 45, "No files in the current", "Press any key to continue ...", ""},
      {"Alt-F5", 80, "x{Enter}", 10, 45, "No .X files in the current",
       "Press any key to continue ...", ""},
      {"F5", 73, "", 17, 46, "No .NDX files in this", "Press any key to continue.",
       "goto indexbegin"},
      {"Alt-F5", 73, "", 17, 46, "No .NDX files in this", "Press any key to continue.",
       "goto indexbegin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " in context " + std::to_string(c.context));
    data = "unchanged";
    con.Cls();
    // The first run stops inside the box to inspect it; the one further down repeats the command
    // and adds the key that closes it.
    ASSERT_FALSE(Press(c.key, c.context, c.keys));  // waits in the box
    EXPECT_EQ(con.At(c.top, c.left).ch, 218);
    // 218 and 192 are the top left and bottom left corners of a single-line frame, so the box is
    // six rows high.
    EXPECT_EQ(con.At(c.top + 5, c.left).ch, 192);
    EXPECT_EQ(AttrAt(c.top, c.left), 11);
    EXPECT_TRUE(HasText(c.top + 1, c.left + 2, c.first_line));
    EXPECT_TRUE(HasText(c.top + 2, c.left + 2, "subdirectory."));
    EXPECT_TRUE(HasText(c.top + 4, c.left + 2, c.press));
    EXPECT_FALSE(con.cursor.visible);
    ASSERT_TRUE(Press(c.key, c.context, std::string(c.keys) + "x"));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(data, c.data);
  }
}

TEST_F(DispatchTest, ListsAtFilePromptsHandTheChoiceBack) {
  dir.Write("a.txt", "a");
  dir.Write("b.dat", "b");
  dir.Write("averyverylongname.txt", "c");
  struct Case {
    const char* key;
    int context;
    const char* keys;
    const char* data;
  };
  // The list is sorted, so a.txt comes first, then the long name, then b.dat. A short name comes
  // back padded to 12 characters, "a.txt" with seven blanks; a longer one comes back whole and
  // unpadded. Esc in the F5 list empties `data`, but Esc at the extension prompt of Alt-F5 leaves
  // it alone.
  const Case cases[] = {
      {"F5", 20, "{Down}{Down}{Enter}", "b.dat       "},
      {"F5", 80, "{End}{Enter}", "b.dat       "},
      {"F5", 40, "{Esc}", ""},
      {"F5", 20, "{Enter}", "a.txt       "},
      {"F5", 20, "{Down}{Enter}", "averyverylongname.txt"},  // listed cut, handed back whole
      {"Alt-F5", 50, "{Enter}{Down}{Down}{Enter}", "b.dat       "},  // empty extension: all
      {"Alt-F5", 60, "dat{Enter}", "b.dat       "},
      {"Alt-F5", 20, "{Esc}", "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.keys);
    data = "unchanged";
    ASSERT_TRUE(Press(c.key, c.context, c.keys));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(data, c.data);
  }
  // The list and the extension prompt stand where the prompts expect them.
  ASSERT_FALSE(Press("Alt-F5", 20));
  EXPECT_TRUE(HasText(11, 45, "Choose a file extention:  ."));
  EXPECT_EQ(AttrAt(11, 72), 112);
  ASSERT_FALSE(Press("F5", 20, "{Down}"));
  EXPECT_TRUE(HasText(12, 47, "a.txt"));
  // Eleven letters and a "~" fill the 12 columns of a name. The mark is for display, since the
  // full name is what gets handed back.
  EXPECT_TRUE(HasText(13, 47, "averyverylo~"));
  EXPECT_EQ(AttrAt(13, 47), 113);
}

// Matching ignores case, so two.PRO is listed with one.pro and keeps its own spelling when chosen.
// At the index prompt the two keys differ: Alt-F5 offers a list to pick from, F5 shows the
// full-screen listing, and Esc from that changes nothing in `data`.
TEST_F(DispatchTest, TypedListsAtRecordAndIndexPrompts) {
  dir.Write("one.pro", "x");
  dir.Write("two.PRO", "x");
  dir.Write("keys.ndx", "x");
  dir.Write("other.txt", "x");
  ASSERT_TRUE(Press("Alt-F5", 70, "{Down}{Enter}"));
  EXPECT_EQ(data, "two.PRO     ");
  ASSERT_TRUE(Press("Alt-F5", 73, "{Enter}"));
  EXPECT_EQ(data, "keys.ndx    ");
  data = "unchanged";
  ASSERT_FALSE(Press("F5", 73));
  EXPECT_TRUE(HasText(2, 1, "keys.ndx          "));
  ASSERT_TRUE(Press("F5", 73, "{Esc}"));
  EXPECT_EQ(data, "unchanged");
}

TEST_F(DispatchTest, FullScreenListing) {
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  dir.Write("c.txt", "c");
  dir.Write("d.txt", "d");
  dir.Write("averyverylongname.txt", "e");
  fs::create_directory(dir.path() / "sub");
  ASSERT_FALSE(Press("F5", 10, "x"));  // only Esc returns
  // The listing is a heading with the directory, then the names four to a row in columns of 18
  // characters, the free space, a blank row and the prompt. Six entries therefore take rows 2 and
  // 3.
  EXPECT_TRUE(HasText(1, 1, CurrentDirectory()));
  EXPECT_TRUE(
      HasText(2, 1, "a.txt             averyverylo~      b.txt             c.txt             "));
  EXPECT_TRUE(HasText(3, 1, "d.txt             sub         <DIR> "));
  // Other tests write meanwhile, so the figure itself can move: check its form.
  EXPECT_TRUE(std::regex_match(Row(4), std::regex(R"( [0-9]+ Bytes free *)"))) << Row(4);
  EXPECT_EQ(Row(5).find_first_not_of(' '), std::string::npos);
  EXPECT_TRUE(HasText(6, 1, "To return, press <esc> "));
  EXPECT_EQ(AttrAt(2, 1), 11);
  ASSERT_TRUE(Press("F5", 10, "x{Esc}"));
  EXPECT_EQ(result, 1);

  // The three letters fill the extension field, and TXT in capitals finds the .txt files.
  ASSERT_FALSE(Press("Alt-F5", 11, "TXT"));
  EXPECT_TRUE(HasText(3, 1, "d.txt "));
  EXPECT_EQ(Row(3).find("sub"), std::string::npos);  // only the extension asked for

  // A directory longer than the screen is wide shows its end on one row.
  const fs::path deep = dir.path() / std::string(60, 'd') / std::string(40, 'e');
  fs::create_directories(deep);
  ASSERT_TRUE(ChangeDir(deep.string()));
  dir.Write(std::string(60, 'd') + "/" + std::string(40, 'e') + "/f.txt", "f");
  ASSERT_FALSE(Press("F5", 10));
  // The heading keeps the last 79 characters of the path and leaves the 80th column blank.
  EXPECT_TRUE(HasText(1, 1, deep.string().substr(deep.string().size() - 79) + " "));
  EXPECT_TRUE(HasText(2, 1, "f.txt "));
  ASSERT_TRUE(ChangeDir(dir.path().string()));
}

// A listing longer than an 80x24 terminal: its last 24 lines, on the rows
// the terminal shows.
TEST_F(DispatchTest, FullScreenListingOnAnEightyByTwentyFourTerminal) {
  term.SetSize(24);
  // 120 names at four a row make 30 rows, and with the heading, the free space, the blank row and
  // the prompt that is more than the terminal can show.
  for (int i = 0; i < 120; ++i) dir.Write("f" + std::to_string(1000 + i) + ".txt", "x");
  ASSERT_FALSE(Press("F5", 10));
  // The console still has 25 rows, and the prompt is on its last one. Row 23 is kept empty and not
  // shown, so row 24 appears as the terminal's 23rd.
  EXPECT_TRUE(HasText(25, 1, "To return, press <esc> "));
  EXPECT_EQ(ShownRow(23).find_first_not_of(' '), std::string::npos);
  EXPECT_TRUE(std::regex_match(ShownRow(22), std::regex(R"( [0-9]+ Bytes free *)")))
      << ShownRow(22);
  EXPECT_EQ(Row(23).find_first_not_of(' '), std::string::npos);  // the row left out
  // f1116 begins the last row of names, at row 21. Twenty rows higher, at four names each, row 1
  // begins with f1036. The 21 rows of names, the free space, the blank row and the prompt make the
  // 24 lines.
  EXPECT_TRUE(HasText(21, 1, "f1116.txt"));
  EXPECT_TRUE(HasText(1, 1, "f1036.txt"));
}

TEST_F(DispatchTest, CopyFiles) {
  dir.Write("a.txt", "alpha\r\n");
  // Some 400 days back, so a copy that merely got the current time could not match by chance.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(dir.path() / "a.txt", old_time);

  // After a copy the command asks for the next file, hence the closing Esc.
  ASSERT_TRUE(Press("F6", 20, "a.txt{Enter}c.txt{Enter}{Esc}"));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(dir.Read("c.txt"), "alpha\r\n");
  EXPECT_EQ(fs::last_write_time(dir.path() / "c.txt"), old_time);

  // A name from the F5 list goes into the field.
  ASSERT_TRUE(Press("F6", 10, "{F5}{Enter}{Enter}d.txt{Enter}{Esc}"));
  EXPECT_EQ(dir.Read("d.txt"), "alpha\r\n");

  // An empty target name is refused with error 64, unlike Rename Files, which asks again.
  ASSERT_FALSE(Press("F6", 10, "a.txt{Enter}{Enter}"));
  EXPECT_TRUE(HasText(7, 5, " Copy files "));
  EXPECT_TRUE(HasText(17, 6, "Error 64 occurred"));
  EXPECT_TRUE(HasText(18, 6, "Bad file name"));
  EXPECT_TRUE(HasText(20, 6, "Press any key to continue ..."));

  // The wildcard box opens below the field at fault: at row 15 for the source, two rows lower for
  // the target.
  ASSERT_FALSE(Press("F6", 10, "*.txt{Enter}"));
  EXPECT_TRUE(HasText(15, 8, "The wildcards * and ? do not"));
  ASSERT_FALSE(Press("F6", 10, "a.txt{Enter}e?.txt{Enter}"));
  EXPECT_TRUE(HasText(17, 8, "The wildcards * and ? do not"));
  EXPECT_TRUE(HasText(20, 8, "Press any key to continue ..."));
}

TEST_F(DispatchTest, CopyOntoAFullDiskLeavesNoPartialFile) {
  // Large enough to need more than one write, so the failure comes when part of the copy is
  // already on disk.
  dir.Write("a.txt", std::string(10000, 'x'));
  dir.Write("old.txt", "keep");
  int writes = 0;
  // Lets the first write through and fails those after it. The count runs on into the second copy,
  // which therefore fails at its very first write.
  SetFaultHook([&](FileOp op, const std::string&) {
    return op == FileOp::Write && ++writes > 1 ? ENOSPC : 0;
  });
  const auto before = Names();
  ASSERT_FALSE(Press("F6", 20, "a.txt{Enter}c.txt{Enter}"));
  EXPECT_TRUE(HasText(17, 6, "Error 61 occurred"));
  EXPECT_TRUE(HasText(18, 6, "Disk is full"));
  EXPECT_EQ(Names(), before);
  ASSERT_FALSE(Press("F6", 20, "a.txt{Enter}old.txt{Enter}"));
  EXPECT_TRUE(HasText(17, 6, "Error 61 occurred"));
  // A failed copy onto an existing file leaves that file as it was, and the unchanged list of
  // names shows that no partial or temporary file stays behind.
  EXPECT_EQ(dir.Read("old.txt"), "keep");
  EXPECT_EQ(Names(), before);
}

TEST_F(DispatchTest, CopyFromAFifoShowsTheErrorBox) {
  // Opening a pipe for reading normally waits until someone writes to it, and nobody does here.
  // Copy must therefore refuse it as not a regular file, or the test would hang.
  ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  ASSERT_FALSE(Press("F6", 20, "pipe{Enter}c.txt{Enter}"));  // does not block
  EXPECT_TRUE(HasText(17, 6, "Error 54 occurred"));
  EXPECT_TRUE(HasText(18, 6, "Not a regular file"));
  EXPECT_FALSE(fs::exists(dir.path() / "c.txt"));
}

// Names on disk are UTF-8: the lists show their PC letters, typed PC letters
// reach them.
TEST_F(DispatchTest, NamesWithLettersOutsideAscii) {
  // The two bytes are the UTF-8 form of é, which the PC character set has as the single byte 82
  // hex. The test types the one and expects the other on disk.
  fs::create_directory(dir.path() / "caf\xc3\xa9");
  // The literal is split because "b" and "e" are hex digits and would otherwise be read as part of
  // the escape before them.
  dir.Write(
      "\xc3\xbc"
      "ber.txt",
      "u");  // über.txt
  const std::string cwd = CurrentDirectory();
  ASSERT_TRUE(Press("F2", 20, "caf\x82{Enter}"));
  EXPECT_EQ(CurrentDirectory(), cwd + "/caf\xc3\xa9");
  ASSERT_TRUE(ChangeDir(cwd));

  // The full-screen listing and the pick list.
  ASSERT_FALSE(Press("F5", 10));
  EXPECT_TRUE(HasText(2, 1, "caf\x82"));
  // Column 19 is the second column of the listing. The name before it counts as four characters,
  // although é takes two bytes on disk.
  EXPECT_TRUE(HasText(2, 19,
                      "\x81"
                      "ber.txt"));
  // Emptied first so that the name below can only come from this choice.
  data.clear();
  ASSERT_TRUE(Press("F5", 20, "{End}{Enter}"));
  // The padding counts PC letters: eight for the name and four blanks, although the name has nine
  // bytes on disk.
  EXPECT_EQ(data,
            "\x81"
            "ber.txt    ");  // padded to 12
  // Copied by its typed PC name onto another.
  ASSERT_TRUE(Press("F6", 20,
                    "\x81"
                    "ber.txt{Enter}\x81"
                    "ber2.txt{Enter}{Esc}"));
  // The new name was typed in PC letters too and is stored as UTF-8.
  EXPECT_EQ(dir.Read("\xc3\xbc"
                     "ber2.txt"),
            "u");
}

TEST_F(DispatchTest, CopyF5WithoutFilesEndsTheCommand) {
  ASSERT_FALSE(Press("F6", 20, "{F5}"));
  EXPECT_TRUE(HasText(11, 47, "No files in the current"));
  EXPECT_TRUE(HasText(12, 47, "subdirectory"));
  EXPECT_EQ(AttrAt(10, 45), 1);
  // One key closes the box and the whole command with it; no Esc is needed.
  ASSERT_TRUE(Press("F6", 20, "{F5}x"));
  EXPECT_EQ(result, 1);
}

TEST_F(DispatchTest, RenameFiles) {
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  // A plain rename on this system would silently replace b.txt, so an existing target has to be
  // refused beforehand, here with error 58. Both files must keep their contents.
  ASSERT_FALSE(Press("Shft-F6", 20, "a.txt{Enter}b.txt{Enter}"));
  EXPECT_TRUE(HasText(7, 5, " Rename Files "));
  EXPECT_TRUE(HasText(11, 6, "File to rename:"));
  EXPECT_TRUE(HasText(14, 6, "New file name:"));
  EXPECT_TRUE(HasText(17, 6, "Error 58 occurred"));
  EXPECT_TRUE(HasText(18, 6, "File/path already exists"));
  EXPECT_EQ(dir.Read("a.txt"), "a");
  EXPECT_EQ(dir.Read("b.txt"), "b");

  ResetRenameFields();  // the run above stopped inside the command
  // An empty new name is asked again; then the rename is made.
  ASSERT_TRUE(Press("Shft-F6", 20, "a.txt{Enter}{Enter}c.txt{Enter}{Esc}"));
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(dir.Exists("a.txt"));
  EXPECT_EQ(dir.Read("c.txt"), "a");
}

// The system itself refuses the rename: a user who is not root, in a folder
// only root may write. The window shows the error, the file keeps its name.
TEST_F(DispatchTest, RenameTheSystemRefusesShowsTheErrorAndKeepsTheFile) {
  dir.Write("a.txt", "a");
  // Mode 0755 lets the other user enter and list the folder but not change it, so the rename is
  // refused by the system and not by the fault hook.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  // Root is given up in a child process because the test needs it back afterwards. The exit code
  // carries the outcome: 100 when root could not be dropped, 1 for the wrong error, 2 for a
  // missing prompt. The script ends at the error box, so the answer of Press is not looked at.
  const int failed_check = testing::RunInChild([&] {
    if (!testing::DropRootTo65534()) return 100;
    Press("Shft-F6", 20, "a.txt{Enter}b.txt{Enter}");
    if (!HasText(17, 6, "Error 75 occurred") || !HasText(18, 6, "Access denied")) return 1;
    if (!HasText(20, 6, "Press any key to continue ...")) return 2;
    return 0;
  });
  EXPECT_EQ(failed_check, 0);
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(dir.Read("a.txt"), "a");
  EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
}

TEST_F(DispatchTest, RenameKeepsTheOldNameAfterEscInTheExtensionPrompt) {
  dir.Write("a.txt", "a");
  // F5 and Enter put a.txt into the field, Alt-F5 opens the extension prompt and a single Esc
  // there ends the whole command. The name stays behind for the next call.
  ASSERT_TRUE(Press("Shft-F6", 20, "{F5}{Enter}{AltF5}{Esc}"));
  // No keys at all: the script stops at once, so the screen shows what the field starts with.
  ASSERT_FALSE(Press("Shft-F6", 20));
  EXPECT_TRUE(HasText(12, 6, "a.txt "));
  // Esc in a field empties it for the next time.
  ASSERT_TRUE(Press("Shft-F6", 20, "{Esc}"));
  ASSERT_FALSE(Press("Shft-F6", 20));
  EXPECT_TRUE(HasText(12, 6, std::string(34, ' ')));
  // Without files the box is cleared and the old name is asked again.
  fs::remove(dir.path() / "a.txt");
  // Here Rename Files goes on after the box is closed, where Copy files would have ended.
  ASSERT_FALSE(Press("Shft-F6", 20, "{F5}x"));
  EXPECT_TRUE(HasText(7, 5, " Rename Files "));
  EXPECT_EQ(AttrAt(10, 45), 11);
  // The corner of the box is a blank again, so the window was cleaned up behind it.
  EXPECT_EQ(con.At(10, 45).ch, ' ');
}

TEST_F(DispatchTest, DosShellRunsTheUsersShell) {
  const char* saved = std::getenv("SHELL");
  // Copied at once, since the pointer from getenv may no longer be valid after setenv changes the
  // variable.
  const std::string old = saved ? saved : "";
  ::setenv("SHELL", "/bin/true", 1);
  // The answer is kept and asserted after SHELL is restored; an ASSERT at this point could leave
  // the test with the changed variable in place.
  const bool returned = Press("Ctrl-F1", 10);
  if (saved)
    ::setenv("SHELL", old.c_str(), 1);
  else
    ::unsetenv("SHELL");
  ASSERT_TRUE(returned);
  EXPECT_EQ(result, 1);
  // The terminal is handed over before the shell starts and taken back after it ends, in that
  // order and once.
  EXPECT_EQ(term.events, (std::vector<std::string>{"suspend", "resume"}));
  EXPECT_TRUE(HasText(1, 1, "To return to Tarnovelle VX when done at"));
  EXPECT_TRUE(HasText(2, 1, "DOS, type \"exit\" and press <enter>."));
}

TEST_F(DispatchTest, DosUtilitiesRunsTnutilBesideTheProgram) {
  // There is no tnutil in the installation directory yet, so error 53 appears, and the terminal is
  // not suspended for a program that cannot be found.
  ASSERT_FALSE(Press("F9", 10));
  EXPECT_TRUE(HasText(12, 47, "Error 53 occurred"));
  EXPECT_TRUE(HasText(13, 47, "File not found"));
  EXPECT_TRUE(HasText(15, 47, "Press any key to continue ..."));
  EXPECT_EQ(con.At(11, 45).ch, 218);
  EXPECT_TRUE(term.events.empty());
  ASSERT_TRUE(Press("F9", 10, "x"));
  EXPECT_EQ(result, 1);

  // A script that exits at once stands for the program; it needs the execute bit to be started.
  dir.Write("tnutil", "#!/bin/sh\nexit 0\n");
  ::chmod(dir.Join("tnutil").c_str(), 0755);
  ASSERT_TRUE(Press("F9", 20));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(term.events, (std::vector<std::string>{"suspend", "resume"}));
}

// A tnutil that cannot be started: the box names the file looked for, its
// end kept where the path is too long, inside the frame.
TEST_F(DispatchTest, DosUtilitiesNamesTheProgramItLookedFor) {
  // The first directory exists without a tnutil, the second does not exist at all and is too long
  // for the box. Both must give the same error.
  for (const std::string& install_dir : {dir.path().string(), dir.Join(std::string(60, 'd'))}) {
    SCOPED_TRACE(install_dir);
    app.install_dir = install_dir;
    ASSERT_FALSE(Press("F9", 10));
    EXPECT_TRUE(HasText(12, 47, "Error 53 occurred"));
    // Reads the 30 columns from 47 to 76, up to the frame at 77, and the next step drops the
    // blanks after the name.
    std::string looked_for = TextAt(14, 47, 30);
    looked_for.erase(looked_for.find_last_not_of(' ') + 1);
    EXPECT_TRUE(looked_for.ends_with("/tnutil")) << Dump();
    // What is shown must be the true end of the path, cut at the front if at all. The check before
    // it rules out an empty row, which would pass here.
    EXPECT_TRUE((install_dir + "/tnutil").ends_with(looked_for)) << Dump();
    EXPECT_EQ(AttrAt(14, 47), kErrorName);
    EXPECT_EQ(con.At(14, 77).ch, 179);
  }
}

}  // namespace
}  // namespace tnvx
