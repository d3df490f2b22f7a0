/*
 * Drives the utility's copy, move, delete, list file, display and shell operations against real
 * files and checks the screen along with what is left on disk. A test writes files, calls Load,
 * marks names, and then passes keys and an operation to Run. Run gives true when the operation
 * came to its end and false when the keys ran out while it still waited, which lets a test look at
 * a prompt or message. SetFaultHook makes chosen file calls fail with a given error, and
 * SetRoomHook stands in for the free space of the target. The state carries marks, cursor and the
 * last target from one Run to the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/program_copy.h"
#include "support/screen_fixture.h"
#include "utilities/file_operations.h"
#include "utilities/location_engine.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

// Wraps the screen fixture with a utility state on the same console. The hooks are set through
// free functions and outlast a test, so they are cleared on both sides: on entry against
// leftovers, on exit because some hooks refer to locals of the test body.
class OperationsScreen : public testing::ScreenTest {
 protected:
  OperationsScreen() : state(con) {
    SetFaultHook({});
    SetRoomHook({});
    con.Cls();
  }
  ~OperationsScreen() override {
    SetFaultHook({});
    SetRoomHook({});
  }
  // Takes a snapshot of the current directory, so it has to come after the test has written its
  // files. Marks from an earlier list are gone afterwards.
  void Load() {
    state.list.Load("*.*");
    state.path = ListedPath(CurrentDirectory());
    state.location = ListedLocation(CurrentDirectory(), "*.*");
  }
  // Gives the entry's number counted from 1, or 0 when the name is not listed.
  int Number(std::string_view name) const {
    for (int i = 1; i <= state.list.Count(); ++i)
      if (state.list.Entry(i).name == name) return i;
    return 0;
  }
  // The names must be in the list: for an unlisted one Number gives 0, which is no entry.
  void Mark(std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) state.list.SetMark(Number(n), true);
  }
  bool Marked(std::string_view name) const { return state.list.Entry(Number(name)).marked; }
  std::string Status() const { return Row(con.Rows()); }
  std::string Path() const { return dir.path().string() + "/"; }

  UtilityState state;
  // Filled inside the lambdas, since the result of Run itself only tells whether the operation
  // finished.
  OperationOutcome outcome;
};

TEST_F(OperationsScreen, NothingMarkedAsksForAKey) {
  dir.Write("a.txt", "a");
  Load();
  // The plus turns each lambda into a plain function pointer. Without it the three would have
  // different types and could not share one braced list.
  for (auto op : {+[](UtilityState& s) { CopyMarkedFiles(s, TransferKind::kCopy); },
                  +[](UtilityState& s) { CopyMarkedFiles(s, TransferKind::kMove); },
                  +[](UtilityState& s) { DeleteMarkedFiles(s); }}) {
    EXPECT_FALSE(Run("", [&] { op(state); }));
    EXPECT_TRUE(HasText(25, 1, "No files marked!  Press any key to continue..."));
    EXPECT_EQ(AttrAt(25, 1), 11);
    EXPECT_TRUE(Run("x", [&] { op(state); }));
  }
  EXPECT_TRUE(dir.Exists("a.txt"));
}

TEST_F(OperationsScreen, CopyTwoMarkedFilesIntoASubfolder) {
  dir.Write("one.txt", "first file\r\n");
  dir.Write("two words.txt", "second\r\n");
  dir.Write("three.txt", "not marked");
  dir.Write("caf\xc3\xa9 \"quoted\".txt", "utf-8");
  fs::create_directory("sub");
  Load();
  Mark({"one.txt", "two words.txt", "caf\xc3\xa9 \"quoted\".txt"});
  // No keys are given, so the operation stops at the prompt and copies nothing; the marks are
  // still set for the next run.
  EXPECT_FALSE(Run("", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(HasText(2, 3, "Copy to - "));
  EXPECT_EQ(AttrAt(2, 14), 112);
  ASSERT_TRUE(Run("sub{Enter}", [&] { outcome = CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_EQ(dir.Read("sub/one.txt"), "first file\r\n");
  EXPECT_EQ(dir.Read("sub/two words.txt"), "second\r\n");
  EXPECT_EQ(dir.Read("sub/caf\xc3\xa9 \"quoted\".txt"), "utf-8");
  EXPECT_FALSE(dir.Exists("sub/three.txt"));
  EXPECT_TRUE(dir.Exists("one.txt"));
  EXPECT_FALSE(Marked("one.txt"));
  EXPECT_FALSE(Marked("two words.txt"));
  EXPECT_EQ(state.list.MarkedTotal(), 0);
  // The copies went into a subfolder, so the listed directory holds the same files as before and
  // need not be read again.
  EXPECT_FALSE(outcome.reload);
  EXPECT_TRUE(outcome.marks_changed);
  EXPECT_TRUE(outcome.new_list);
  EXPECT_EQ(state.copy_target, "sub");
  // The box shows the location again; row 4 is blank and the help box whole.
  EXPECT_TRUE(HasText(2, 3, "File Specification: "));
  EXPECT_TRUE(HasText(4, 1, "    "));
  EXPECT_EQ(con.At(4, 47).ch, 218);

  // The kept target is offered next time.
  Mark({"three.txt"});
  // The marks of the copied files are gone, so a new one is needed to reach the prompt at all.
  EXPECT_FALSE(Run("", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(HasText(2, 14, "sub "));
}

TEST_F(OperationsScreen, TargetsThatAreNoDirectoryAreAskedAgain) {
  dir.Write("a.txt", "a");
  dir.Write("file.txt", "f");
  Load();
  Mark({"a.txt"});
  // The refused name stays in the field and the operation goes on waiting at the prompt.
  EXPECT_FALSE(Run("nosuch{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(HasText(25, 1, "nosuch does not exist!"));
  EXPECT_EQ(AttrAt(25, 1), 12);
  EXPECT_TRUE(HasText(2, 3, "Copy to -  nosuch"));
  // Esc drops the operation.
  EXPECT_TRUE(Run("file.txt{Enter}{Esc}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  // An existing plain file is refused as a target like a missing name, so its contents are not
  // overwritten and the mark stays.
  EXPECT_TRUE(Marked("a.txt"));
  EXPECT_EQ(dir.Read("file.txt"), "f");
  // The listed directory itself: nothing is copied.
  EXPECT_TRUE(
      Run("{AltC}.{Enter}", [&] { outcome = CopyMarkedFiles(state, TransferKind::kMove); }));
  EXPECT_TRUE(Marked("a.txt"));
  EXPECT_FALSE(outcome.reload);
  EXPECT_EQ(dir.Read("a.txt"), "a");
  EXPECT_TRUE(
      Run("{AltC}" + Path() + "{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  // The full path with a slash at its end is recognised as the listed directory just as the dot
  // is.
  EXPECT_TRUE(Marked("a.txt"));
}

TEST_F(OperationsScreen, RoomForTwoOfThree) {
  dir.Write("a.txt", std::string(100, 'a'));
  dir.Write("b.txt", std::string(4096, 'b'));
  dir.Write("c.txt", std::string(5000, 'c'));
  dir.Write("empty.txt", "");
  fs::create_directory("dest");
  Load();
  Mark({"a.txt", "b.txt", "c.txt", "empty.txt"});
  // The hook gives the same answer whenever it is asked, so the operation itself must count down
  // what it uses. Two blocks are free: a.txt takes one for its 100 bytes, b.txt exactly fills the
  // other, and c.txt would need two.
  SetRoomHook([](std::string_view, Room& room) {
    room.block = 4096;
    room.free = 2 * 4096;
    return true;
  });
  EXPECT_FALSE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(HasText(5, 1, "c.txt        can't fit on "));
  EXPECT_EQ(AttrAt(5, 1), 12);
  EXPECT_TRUE(HasText(25, 1, "Press any key to continue..."));
  EXPECT_TRUE(dir.Exists("dest/a.txt"));
  EXPECT_TRUE(dir.Exists("dest/b.txt"));
  EXPECT_FALSE(dir.Exists("dest/c.txt"));
  EXPECT_TRUE(dir.Exists("dest/empty.txt"));  // needs no room
  EXPECT_TRUE(Marked("c.txt"));
  EXPECT_FALSE(Marked("empty.txt"));
  // What is left is c.txt alone; an empty.txt still marked would have added 1.
  EXPECT_EQ(state.list.MarkedTotal(), 5000);
}

// A move within one file system is a rename and needs no room, also beside
// a file whose name differs only in case, which stays.
TEST_F(OperationsScreen, MoveBesideAnOtherCaseTwinNeedsNoRoom) {
  dir.Write("report.txt", "moved");
  fs::create_directory("dest");
  // Needs a file system that tells names apart by case, as the usual Linux ones do.
  dir.Write("dest/REPORT.TXT", "stays");
  Load();
  Mark({"report.txt"});
  // With no free block at all, a move that asked for room would stop at a can't fit line.
  SetRoomHook([](std::string_view, Room& room) {
    room.block = 4096;
    room.free = 0;
    return true;
  });
  ASSERT_TRUE(Run("dest{Enter}", [&] { outcome = CopyMarkedFiles(state, TransferKind::kMove); }));
  EXPECT_EQ(dir.Read("dest/report.txt"), "moved");
  EXPECT_EQ(dir.Read("dest/REPORT.TXT"), "stays");
  EXPECT_FALSE(dir.Exists("report.txt"));
}

TEST_F(OperationsScreen, CantFitLinesScroll) {
  // The names run from f100 to f129, all three digits, so their order in the list is the order of
  // their numbers.
  for (int i = 0; i < 30; ++i) dir.Write("f" + std::to_string(100 + i) + ".txt", "x");
  fs::create_directory("dest");
  Load();
  state.list.MarkAll();
  SetRoomHook([](std::string_view, Room& room) {
    room.block = 512;
    room.free = 0;
    return true;
  });
  EXPECT_FALSE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  // Rows 5 to 24 hold the last 20 of them.
  EXPECT_TRUE(HasText(5, 1, "f110.txt     can't fit"));
  // Thirty lines go through twenty rows, so the first ten, f100 to f109, have scrolled away.
  EXPECT_TRUE(HasText(24, 1, "f129.txt     can't fit"));
  // One byte for each of the 30 files: those that did not fit keep their marks.
  EXPECT_EQ(state.list.MarkedTotal(), 30);
}

TEST_F(OperationsScreen, DiskFullStopsAndKeepsTheOldTarget) {
  dir.Write("a.txt", std::string(70000, 'a'));
  dir.Write("b.txt", "b");
  fs::create_directory("dest");
  dir.Write("dest/a.txt", "old");
  Load();
  Mark({"a.txt", "b.txt"});
  // The failure comes while the bytes are written, after the file could be made. That is what the
  // screen calls a full disk.
  SetFaultHook([](FileOp op, const std::string& path) {
    return op == FileOp::Write && path.ends_with("/a.txt") ? ENOSPC : 0;
  });
  EXPECT_FALSE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(HasText(4, 1, "Disk full on dest/"));
  EXPECT_TRUE(HasText(25, 1, "Press any key to continue..."));
  // A failed write must leave the earlier file of that name whole, so the new bytes may not go
  // straight into it.
  EXPECT_EQ(dir.Read("dest/a.txt"), "old");
  EXPECT_FALSE(dir.Exists("dest/b.txt"));  // the loop stopped
  EXPECT_TRUE(Marked("a.txt"));
  EXPECT_TRUE(Marked("b.txt"));
}

// A file the loop passes over gets its line in the list, as one that does
// not fit does, naming the reason in the program's error words.
TEST_F(OperationsScreen, AFileThatCannotBeCopiedIsListedWithItsReason) {
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) dir.Write(n, n);
  fs::create_directory("dest");
  Load();
  Mark({"a.txt", "b.txt", "c.txt"});
  // The full source path, so that opening dest/b.txt is not refused as well.
  const std::string refused = Path() + "b.txt";
  SetFaultHook([&](FileOp op, const std::string& path) {
    return op == FileOp::Open && path == refused ? EACCES : 0;
  });
  EXPECT_FALSE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(HasText(5, 1, "b.txt        Access denied")) << Dump();
  EXPECT_EQ(AttrAt(5, 1), 12);
  EXPECT_TRUE(HasText(25, 1, "Press any key to continue..."));
  EXPECT_TRUE(dir.Exists("dest/a.txt"));
  // Unlike a full disk, a refused source concerns one file, so the loop goes on to c.txt.
  EXPECT_TRUE(dir.Exists("dest/c.txt"));
  EXPECT_TRUE(Marked("b.txt"));
}

// The same for real: a file of mode 000, copied and moved by a user who is
// not root.
TEST_F(OperationsScreen, AFileTheUserMayNotReadIsListedWithItsReason) {
  dir.Write("secret.txt", "s");
  dir.Write("open.txt", "o");
  fs::create_directory("dest");
  ::chmod(dir.path().c_str(), 0777);
  ::chmod("dest", 0777);
  ::chmod("secret.txt", 0);
  Load();
  // Root may read a file of mode 000, so the check runs in a child process that gives up its
  // rights. Changes to the files last beyond the child; changes to state and screen do not. The
  // exit code says where it failed: 100 for the change of user, 1 or 2 for the copy, 11 or 12 for
  // the move, 50 for the files at the end.
  const int code = testing::RunInChild([&] {
    if (!testing::DropRootTo65534()) return 100;
    int check = 0;
    for (const TransferKind kind : {TransferKind::kCopy, TransferKind::kMove}) {
      // Another file system: the move is a copy, which must read the file.
      // The move's own rename of each file comes before its copy's.
      std::set<std::string> renamed;
      if (kind == TransferKind::kMove)
        SetFaultHook([&](FileOp op, const std::string& path) {
          // insert reports true the first time a path is seen, so the first rename of a path fails
          // with EXDEV and a later one of the same path goes through.
          return op == FileOp::Rename && renamed.insert(path).second ? EXDEV : 0;
        });
      Mark({"secret.txt", "open.txt"});
      Run("dest{Enter}", [&] { CopyMarkedFiles(state, kind); });
      // The screen belongs to the child, so it has to be looked at here and not after the child
      // has ended.
      if (!HasText(5, 1, "secret.txt   Access denied")) return check + 1;
      if (!Marked("secret.txt") || Marked("open.txt")) return check + 2;
      check += 10;
    }
    // The copy puts open.txt into dest and the move then takes the source away, so both conditions
    // hold only when both rounds worked.
    return dir.Exists("dest/open.txt") && !dir.Exists("open.txt") ? 0 : 50;
  });
  EXPECT_EQ(code, 0);
  ::chmod("secret.txt", 0600);
  // Readable again after the chmod above, also when the tests do not run as root.
  EXPECT_EQ(dir.Read("secret.txt"), "s");
  EXPECT_FALSE(dir.Exists("dest/secret.txt"));
}

// The disk's messages say what the system said: a file that cannot even be
// made is no room for another file (free space or not), a full disk is
// one that cannot take the bytes, and only a read-only file system is
// write-protected.
TEST_F(OperationsScreen, NoRoomForAnotherFileIsNotAFullDisk) {
  dir.Write("a.txt", "a");
  dir.Write("b.txt", "b");
  fs::create_directory("dest");
  Load();
  Mark({"a.txt", "b.txt"});
  // Free space, but no file can be made: the copy's own file is refused.
  SetFaultHook([](FileOp op, const std::string& path) {
    // The same error as for a full disk, but at Create instead of Write; the step that fails
    // decides the message.
    return op == FileOp::Create && path.ends_with("dest/a.txt") ? ENOSPC : 0;
  });
  EXPECT_FALSE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(HasText(4, 1, "No room for another file on dest/")) << Dump();
  EXPECT_TRUE(HasText(25, 1, "Press any key to continue..."));
  EXPECT_FALSE(dir.Exists("dest/b.txt"));  // the loop stopped
  EXPECT_TRUE(Marked("a.txt"));
  EXPECT_TRUE(Marked("b.txt"));
}

TEST_F(OperationsScreen, TheDriveCheckSaysWhatTheSystemSaid) {
  dir.Write("a.txt", "a");
  fs::create_directory("dest");
  Load();
  Mark({"a.txt"});
  // ENOSPC and EDQUOT share one message, since neither lets another file be made. EIO is the one
  // reported as not ready.
  const std::vector<std::pair<int, std::string>> cases = {
      {EROFS, "Disk Write Protected!!!"},
      {ENOSPC, "No Room for Another File!!!"},
      {EDQUOT, "No Room for Another File!!!"},
      {EACCES, "Access Denied!!!"},
      {EIO, "Disk Not Ready!!!"},
  };
  for (const auto& [err, text] : cases) {
    SCOPED_TRACE(text);
    // The successful retry at the end of the previous round took the mark away, and without one
    // the operation would not reach its drive check.
    Mark({"a.txt"});
    // Every file the check would make is refused.
    SetFaultHook([e = err](FileOp op, const std::string&) { return op == FileOp::Create ? e : 0; });
    EXPECT_FALSE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
    EXPECT_TRUE(HasText(25, 1, text + "   Press [Esc] to Quit, any other key to try again."))
        << Row(25);
    EXPECT_EQ(AttrAt(25, 1), 12);
    // A retry that finds the directory writable goes on.
    SetFaultHook({});
    ASSERT_TRUE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  }
  SetFaultHook({});
  EXPECT_TRUE(Run("dest{Enter}{Esc}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
}

TEST_F(OperationsScreen, BrokenLinksAreRefusedWithTheReasonAndDeleted) {
  dir.Write("a.txt", "a");
  fs::create_symlink("no-such-file", "dangling.txt");
  fs::create_symlink("loop.txt", "loop.txt");
  fs::create_directory("dest");
  Load();
  ASSERT_NE(Number("dangling.txt"), 0);
  // No room at all: a link needs none, so its line gives its reason.
  SetRoomHook([](std::string_view, Room& room) {
    // One block is free, enough for a.txt, which therefore loses its mark. The two links get the
    // reason of their failure and no can't fit line.
    room.block = 4096;
    room.free = 4096;
    return true;
  });
  // The copy leaves a.txt in place, so the second round can mark it again and move it over the
  // copy in dest.
  for (const TransferKind kind : {TransferKind::kCopy, TransferKind::kMove}) {
    Mark({"a.txt", "dangling.txt", "loop.txt"});
    EXPECT_FALSE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, kind); }));
    // The two failures differ: the first link names a file that is missing, the second leads back
    // to itself.
    EXPECT_TRUE(HasText(5, 1, "dangling.txt File not found")) << Dump();
    EXPECT_TRUE(HasText(6, 1, "loop.txt     Path not found")) << Dump();
    EXPECT_TRUE(Marked("dangling.txt"));
    EXPECT_FALSE(Marked("a.txt"));
  }
  EXPECT_FALSE(fs::is_symlink("dest/dangling.txt"));
  // The move took a.txt away, so the list is read again before the next marks are set.
  Load();
  Mark({"dangling.txt", "loop.txt"});
  // Deleting removes the link itself, so a target that cannot be reached is no obstacle.
  ASSERT_TRUE(Run("", [&] { DeleteMarkedFiles(state); }));
  EXPECT_FALSE(fs::is_symlink("dangling.txt"));
  EXPECT_FALSE(fs::is_symlink("loop.txt"));
}

TEST_F(OperationsScreen, MoveOntoAReadOnlyFile) {
  dir.Write("x.txt", "moving");
  dir.Write("y.txt", "moved");
  fs::create_directory("dest");
  dir.Write("dest/x.txt", "protected");
  Load();
  Mark({"x.txt", "y.txt"});
  // The destination refuses that one name, as a read-only file does.
  SetFaultHook([](FileOp op, const std::string& path) {
    return op == FileOp::Create && path.ends_with("dest/x.txt") ? EROFS : 0;
  });
  EXPECT_FALSE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kMove); }));
  // The name is padded to 12 cells behind the target: x.txt has 5 characters, hence 7 blanks.
  EXPECT_TRUE(
      HasText(4, 1, "dest/x.txt" + std::string(7, ' ') + " is a READ ONLY file!  Press any key."));
  // The key is read after what waits was dropped.
  ASSERT_TRUE(Run("dest{Enter}{Pause 1}{Pause 1}x{Pause 1}y",
                  [&] { outcome = CopyMarkedFiles(state, TransferKind::kMove); }));
  // The refused file stays where it was, with its mark, and after the key the loop goes on to
  // y.txt.
  EXPECT_EQ(dir.Read("x.txt"), "moving");
  EXPECT_EQ(dir.Read("dest/x.txt"), "protected");
  EXPECT_TRUE(Marked("x.txt"));
  EXPECT_EQ(dir.Read("dest/y.txt"), "moved");
  EXPECT_FALSE(dir.Exists("y.txt"));
  // y.txt has left the listed directory, so the list is out of date.
  EXPECT_TRUE(outcome.reload);
}

TEST_F(OperationsScreen, NotReadyOffersARetry) {
  dir.Write("a.txt", "a");
  fs::create_directory("dest");
  Load();
  Mark({"a.txt"});
  int failures = 1;
  SetFaultHook([&](FileOp op, const std::string& path) {
    // The counter stands last in the condition, so it goes down just for creations of a.txt. The
    // first of these fails with EIO and the next goes through.
    return op == FileOp::Create && path.ends_with("/a.txt") && failures-- > 0 ? EIO : 0;
  });
  EXPECT_FALSE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(
      HasText(4, 1, "Drive dest/ Not Ready!  Press ``R'' to retry, any other key to quit."));
  // The run above used up its one failure; this one needs its own before the r can make the retry
  // succeed.
  failures = 1;
  ASSERT_TRUE(Run("dest{Enter}{Pause 1}r", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_EQ(dir.Read("dest/a.txt"), "a");
  EXPECT_FALSE(Marked("a.txt"));
}

TEST_F(OperationsScreen, WriteProtectedDestinationCanBeGivenUp) {
  dir.Write("a.txt", "a");
  fs::create_directory("dest");
  Load();
  Mark({"a.txt"});
  // Every creation fails here, so the check of the target already stops the operation before any
  // file is tried.
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Create ? EROFS : 0; });
  EXPECT_FALSE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(
      HasText(25, 1, "Disk Write Protected!!!   Press [Esc] to Quit, any other key to try again."));
  EXPECT_EQ(AttrAt(25, 1), 12);
  EXPECT_TRUE(Run("dest{Enter}{Esc}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(Marked("a.txt"));
  // A default iterator is the end, so equality means that dest is empty: the check left no file of
  // its own behind.
  EXPECT_EQ(fs::directory_iterator("dest"), fs::directory_iterator());
}

TEST_F(OperationsScreen, EscBetweenFilesStopsTheCopy) {
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) dir.Write(n, n);
  fs::create_directory("dest");
  Load();
  // The pause in the keys below holds Esc back until a.txt has been copied. Esc is then noticed
  // before b.txt, and the files not reached keep their marks.
  Mark({"a.txt", "b.txt", "c.txt"});
  ASSERT_TRUE(
      Run("dest{Enter}{Pause 10}{Esc}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(dir.Exists("dest/a.txt"));
  EXPECT_FALSE(dir.Exists("dest/b.txt"));
  EXPECT_TRUE(Marked("b.txt"));
  EXPECT_TRUE(Marked("c.txt"));
}

// The keyboard is looked at before every entry, but the screen is not shown
// for each: a long list with few marks costs no more than its marked files.
TEST_F(OperationsScreen, KeyboardChecksBetweenEntriesDoNotShowTheScreen) {
  for (int i = 0; i < 2000; ++i) dir.Write("f" + std::to_string(1000 + i), "");
  fs::create_directory("dest");
  Load();
  Mark({"f1000"});
  // Counts how often the screen is shown. With 2000 entries and one mark, showing it once for each
  // entry would go far past the limit of 100.
  term.presents = 0;
  ASSERT_TRUE(Run("dest{Enter}", [&] { CopyMarkedFiles(state, TransferKind::kCopy); }));
  EXPECT_TRUE(dir.Exists("dest/f1000"));
  EXPECT_LT(term.presents, 100);
  // The copy cleared the mark, so it is set again for the delete. The list need not be loaded
  // anew, as the source is still there.
  Mark({"f1000"});
  term.presents = 0;
  ASSERT_TRUE(Run("", [&] { DeleteMarkedFiles(state); }));
  EXPECT_FALSE(dir.Exists("f1000"));
  EXPECT_LT(term.presents, 100);
}

TEST_F(OperationsScreen, DeleteWithOneFailingFile) {
  for (const char* n : {"a.txt", "b.txt", "c.txt", "keep.txt"}) dir.Write(n, n);
  Load();
  Mark({"a.txt", "b.txt", "c.txt"});
  SetFaultHook([](FileOp op, const std::string& path) {
    // A refusal to remove is what the user sees as a read-only file.
    return op == FileOp::Remove && path.ends_with("/b.txt") ? EACCES : 0;
  });
  EXPECT_FALSE(Run("", [&] { DeleteMarkedFiles(state); }));
  EXPECT_TRUE(HasText(25, 1, "File is marked READ ONLY!  Press any key to continue..."));
  EXPECT_EQ(AttrAt(25, 1), 12);
  // The name is padded to 12 cells here as well, which puts 7 blanks between b.txt and the closing
  // quotes.
  EXPECT_TRUE(HasText(4, 1, "Deleting ``" + Path() + "b.txt       ''"));
  // Between files a waiting Esc is looked for; the pauses let the key wait for the message.
  EXPECT_FALSE(dir.Exists("a.txt"));
  // a.txt is already gone from the disk, so a fresh list is needed before marking the rest.
  Load();
  Mark({"b.txt", "c.txt"});
  ASSERT_TRUE(Run("{Pause 1}x", [&] { outcome = DeleteMarkedFiles(state); }));
  EXPECT_FALSE(dir.Exists("a.txt"));
  EXPECT_TRUE(dir.Exists("b.txt"));
  // The failure of b.txt costs one key and does not end the loop.
  EXPECT_FALSE(dir.Exists("c.txt"));
  EXPECT_TRUE(dir.Exists("keep.txt"));
  EXPECT_TRUE(outcome.reload);
  EXPECT_TRUE(outcome.cursor_to_first);
}

TEST_F(OperationsScreen, ListFileOfMarkedNames) {
  dir.Write("Report.TXT", "r");
  dir.Write("notes.txt", "n");
  dir.Write("other.txt", "o");
  Load();
  Mark({"Report.TXT", "notes.txt"});
  // The file is written before the message waits for its key, so this run has already made
  // LIST.TXT.
  EXPECT_FALSE(Run("LIST.TXT{Enter}", [&] { WriteMarkedList(state); }));
  EXPECT_TRUE(HasText(25, 1, "File ``LIST.TXT'' Created.  Press any key to continue."));
  ASSERT_TRUE(Run("LIST.TXT{Enter}{Pause 1}x", [&] { outcome = WriteMarkedList(state); }));
  // Two lines and not four: the second run replaced the file of the first. The names are full
  // paths in list order, which ignores case, so notes.txt comes first, and the lines end in CR LF.
  EXPECT_EQ(dir.Read("LIST.TXT"), Path() + "notes.txt\r\n" + Path() + "Report.TXT\r\n");
  EXPECT_TRUE(outcome.reload);  // the new file is one of the listed ones
  EXPECT_TRUE(Marked("notes.txt"));

  // The kept name is offered; an invalid name does nothing.
  EXPECT_FALSE(Run("", [&] { WriteMarkedList(state); }));
  EXPECT_TRUE(HasText(2, 3, "Create List File: LIST.TXT"));
  // {AltC} is typed first so that the offered name does not stay in the field in front of the new
  // one.
  ASSERT_TRUE(Run("{AltC}A*B.TXT{Enter}", [&] { outcome = WriteMarkedList(state); }));
  EXPECT_FALSE(outcome.reload);
  EXPECT_FALSE(dir.Exists("A*B.TXT"));
  EXPECT_TRUE(HasText(25, 1, "     "));

  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Create ? EACCES : 0; });
  // This message does not wait for a key: the operation ends by itself and leaves the text on the
  // bottom row.
  ASSERT_TRUE(Run("{AltC}new.lst{Enter}", [&] { WriteMarkedList(state); }));
  EXPECT_TRUE(HasText(25, 1, "Unable to create file new.lst"));
  EXPECT_FALSE(dir.Exists("new.lst"));
}

TEST_F(OperationsScreen, DisplayOpensTheViewerOnAFileEntry) {
  dir.Write("show.txt", "shown in the viewer\r\n");
  fs::create_directory("sub");
  Load();
  state.cursor = Number("show.txt");
  // The viewer waits for keys, so an unfinished run shows that it was opened.
  EXPECT_FALSE(Run("", [&] { DisplayCurrentFile(state, false); }));
  EXPECT_TRUE(HasText(2, 2, "shown in the viewer"));
  EXPECT_EQ(con.At(1, 1).ch, 201);
  EXPECT_EQ(con.At(25, 80).ch, 188);  // 23 text rows: the frame covers the whole screen
  state.cursor = Number("sub");
  // Clears the viewer's frame from the first run, or the check at the end could not tell whether a
  // second one was drawn.
  con.Cls();
  EXPECT_TRUE(Run("", [&] { DisplayCurrentFile(state, false); }));
  EXPECT_EQ(con.At(1, 1).ch, ' ');
}

// A name the file layer would read as another file ("a.txt " as "a.txt")
// is not shown in its place.
TEST_F(OperationsScreen, DisplayShowsNoOtherFile) {
  dir.Write("a.txt", "the other file\r\n");
  dir.Write("a.txt ", "blank at the end\r\n");
  Load();
  state.cursor = Number("a.txt ");
  // The name ends in a blank and must be in the list as such, or the rest of the test would check
  // nothing.
  ASSERT_NE(state.cursor, 0);
  EXPECT_TRUE(Run("", [&] { DisplayCurrentFile(state, false); }));
  EXPECT_FALSE(HasText(2, 2, "the other file"));
  EXPECT_EQ(con.At(1, 1).ch, ' ');
}

TEST_F(OperationsScreen, AFailedShellCallShowsTheErrorBox) {
  dir.Write("broken.sh", "#!/no/such/interpreter\n");
  ::chmod("broken.sh", 0755);
  Load();
  state.cursor = Number("broken.sh");
  // The script may be executed but its interpreter does not exist, so starting it fails with the
  // system's file not found, which the box shows as error 53.
  EXPECT_FALSE(Run("", [&] { outcome = ShellToCurrent(state); }));
  EXPECT_TRUE(HasText(13, 47, "Error 53 occurred")) << Dump();
  EXPECT_TRUE(HasText(14, 47, "File not found"));
  EXPECT_TRUE(HasText(16, 47, "Press any key to continue ..."));
  EXPECT_EQ(con.At(12, 44).ch, 218);
  // Blank rows make the last check simple: once the key is pressed, the corner of the box must be
  // a blank again.
  con.Cls();
  ASSERT_TRUE(Run("x", [&] { outcome = ShellToCurrent(state); }));
  EXPECT_EQ(con.At(12, 44).ch, ' ');  // the rows under the box are back
}

TEST_F(OperationsScreen, ShellRunsOnlyPrograms) {
  dir.Write("notes.txt", "n");
  dir.Write("make file; rm -rf $HOME.sh", "#!/bin/sh\necho made > made.txt\n");
  ::chmod("make file; rm -rf $HOME.sh", 0755);
  Load();
  state.cursor = Number("notes.txt");
  EXPECT_TRUE(Run("", [&] { outcome = ShellToCurrent(state); }));
  // A file without execute permission does not even suspend the terminal.
  EXPECT_TRUE(term.events.empty());
  EXPECT_EQ(ProgramToRun(state), "");
  state.cursor = Number("make file; rm -rf $HOME.sh");
  // The blanks, the semicolon and the dollar sign are part of one file name. made.txt appears only
  // if the whole path is started as a single program and not split into commands.
  EXPECT_EQ(ProgramToRun(state), Path() + "make file; rm -rf $HOME.sh");
  ASSERT_TRUE(Run("", [&] { outcome = ShellToCurrent(state); }));
  // The terminal is handed over before the program starts and taken back after it ends, in this
  // order.
  EXPECT_EQ(term.events, (std::vector<std::string>{"suspend", "resume"}));
  EXPECT_EQ(dir.Read("made.txt"), "made\n");
  // The program may have changed the directory, as this one did with made.txt, so the list is read
  // again.
  EXPECT_TRUE(outcome.reload);
}

}  // namespace
}  // namespace tnvx
