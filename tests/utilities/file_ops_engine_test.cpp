/*
 * Exercises file copy, move, delete, the drive check, free room and the program check on real
 * files in a scratch directory, then compares both the returned codes and what is left on disk.
 * Sources are named relative to the working directory, and targets go by full path into its "dest"
 * subdirectory. Failures that are hard to bring about come from a fault hook, which gets an
 * operation and a path and returns an errno, or 0 to let the operation go ahead. The hook stays
 * set between calls and often captures locals by reference, so it has to be cleared before those
 * locals end. Checks that depend on permissions or process limits run in a child process, which
 * reports by exit code.
 */
#include "utilities/file_ops_engine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/program_copy.h"
#include "support/screen_fixture.h"
#include "support/temp_dir.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

// Follows links. A failed stat is ignored and leaves the zeroed struct, so a missing file reads as
// mode 0, inode 0 and time 0 rather than stopping the test.
struct stat Stat(const std::string& name) {
  struct stat st {};
  ::stat(name.c_str(), &st);
  return st;
}

// Sets access and modification time alike, with zero nanoseconds, so comparing whole seconds
// afterwards loses nothing.
void SetMtime(const std::string& name, time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, name.c_str(), times, 0);
}

// A child process that has given up root, so read-only files are read-only.
// Returns the child's exit code; the check runs only in the child.
int AsUnprivilegedUser(const std::function<int()>& check) {
  // 100 lies outside the codes the checks return themselves (0 to 3), so a failure to give up root
  // shows as its own result and cannot pass for success.
  return testing::RunInChild([&] { return testing::DropRootTo65534() ? check() : 100; });
}

// Gives each test an empty "dest" and no fault hook. The hook is cleared again in TearDown because
// an ASSERT can leave a test early, and a hook left behind would refer to that test's dead locals.
class FileOpsTest : public ::testing::Test {
 protected:
  // The scratch directory is a member and so exists before SetUp runs; the relative "dest" made
  // here is the same directory that Dest() names in full.
  void SetUp() override {
    SetFaultHook({});
    fs::create_directory("dest");
  }
  void TearDown() override { SetFaultHook({}); }
  // The trailing slash marks the target as a directory and lets a test append a file name
  // directly.
  std::string Dest() const { return dir.Join("dest") + "/"; }

  testing::ScratchDir dir;
};

TEST_F(FileOpsTest, CopyKeepsContentTimeAndPermissionBits) {
  // The CRLF line ends are there to show that the bytes pass through unchanged.
  dir.Write("report.txt", "line one\r\nline two\r\n");
  ::chmod("report.txt", 0750);
  SetMtime("report.txt", 946684800);  // 2000-01-01
  // The old target has 38 bytes and the new content 20, so writing over it without cutting it
  // would leave a visible tail. Its mode differs too, which shows whose permission bits win.
  dir.Write("dest/report.txt", "an older, longer file that is replaced");
  ::chmod("dest/report.txt", 0666);

  const TransferResult r = TransferFile(TransferKind::kCopy, "report.txt", Dest());
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(dir.Read("dest/report.txt"), "line one\r\nline two\r\n");
  EXPECT_EQ(Stat("dest/report.txt").st_mode & 0777, 0750u);
  EXPECT_EQ(Stat("dest/report.txt").st_mtim.tv_sec, 946684800);
  EXPECT_EQ(dir.Read("report.txt"), "line one\r\nline two\r\n");
  // The exact listing also proves that no temporary file stays beside the finished copy.
  EXPECT_EQ(testing::DirEntries(dir.path() / "dest"), (std::set<std::string>{"report.txt"}));
}

TEST_F(FileOpsTest, FailedCopyLeavesTheOldTargetAndNoPartialFile) {
  // 1 MiB is large enough that the copy needs more than one write; done in a single write, the
  // fault below would never fire.
  dir.Write("big.bin", std::string(1 << 20, 'b'));
  dir.Write("dest/big.bin", "old");
  int writes = 0;
  // Counts only writes, since && stops at any other operation. The first write succeeds and the
  // second fails, so some data is already written when the error arrives.
  SetFaultHook([&](FileOp op, const std::string&) {
    return op == FileOp::Write && ++writes == 2 ? ENOSPC : 0;
  });
  const TransferResult r = TransferFile(TransferKind::kCopy, "big.bin", Dest());
  SetFaultHook({});
  EXPECT_EQ(r.error, 61);
  EXPECT_EQ(ClassifyTransferError(r), TransferFailure::kDiskFull);
  EXPECT_EQ(dir.Read("dest/big.bin"), "old");
  EXPECT_EQ(testing::DirEntries(dir.path() / "dest"), (std::set<std::string>{"big.bin"}));
}

// A file system that cannot make another file (no free inode, an inode
// quota, tmpfs out of inodes for a new name) answers a new file or name with
// ENOSPC while its space may be free: that is no room for another file (67),
// not a full disk, for the copy's file, its name and a move's new name alike.
TEST_F(FileOpsTest, NoRoomForAnotherFileIsNoFullDisk) {
  dir.Write("a.txt", "a");
  const struct {
    TransferKind kind;
    FileOp op;
    int error;
  } cases[] = {
      {TransferKind::kCopy, FileOp::Create, 67},
      {TransferKind::kCopy, FileOp::Rename, 67},  // the complete copy's name
      {TransferKind::kMove, FileOp::Rename, 67},
      {TransferKind::kCopy, FileOp::Write, 61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    // The same ENOSPC is returned for every case; only the operation it hits decides between 67
    // and 61.
    SetFaultHook([&](FileOp op, const std::string&) { return op == c.op ? ENOSPC : 0; });
    const TransferResult r = TransferFile(c.kind, "a.txt", Dest());
    SetFaultHook({});
    EXPECT_EQ(r.error, c.error);
    // The trouble lies with the target, so the result must not blame the source.
    EXPECT_FALSE(r.at_source);
    EXPECT_EQ(dir.Read("a.txt"), "a");
    // An empty directory is also what the next pass starts from, since all cases share "dest".
    EXPECT_EQ(testing::DirEntries(dir.path() / "dest"), std::set<std::string>{});
  }
}

// A real short write: the child's file size limit is below the file's size.
TEST_F(FileOpsTest, RealFileSizeLimitLeavesTheOldTarget) {
  dir.Write("big.bin", std::string(200000, 'b'));
  dir.Write("dest/big.bin", "old");
  const std::string dest = Dest();
  // The limit is set in a child because it holds for a whole process, and a lowered hard limit
  // cannot be raised again without privilege.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past 100000 bytes fails with an error instead of killing the
    // child.
    struct rlimit limit = {100000, 100000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    // The target exists, so the move has to write a copy and meets the limit; a bare rename would
    // write nothing. The exit codes are 10 for no limit set, 11 for a move that wrongly succeeded
    // and 12 for the wrong class of failure. _exit skips the fixture's cleanup, which belongs to
    // the parent.
    const TransferResult r = TransferFile(TransferKind::kMove, "big.bin", dest);
    ::_exit(r.error == 0 ? 11 : ClassifyTransferError(r) == TransferFailure::kDiskFull ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code to read, so that case ends the test here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("dest/big.bin"), "old");
  EXPECT_EQ(fs::file_size("big.bin"), 200000u);  // a failed move keeps its source
  EXPECT_EQ(testing::DirEntries(dir.path() / "dest"), (std::set<std::string>{"big.bin"}));
}

TEST_F(FileOpsTest, NeverOntoItself) {
  dir.Write("same.txt", "keep me");
  // dest/loop leads back to the scratch directory, so dest/loop/same.txt is the source under
  // another path. Comparing the two names as text would not notice.
  fs::create_directory_symlink(dir.path(), "dest/loop");
  for (const TransferKind kind : {TransferKind::kCopy, TransferKind::kMove}) {
    for (const std::string& target : {dir.Join(""), Dest() + "loop/"}) {
      SCOPED_TRACE(target);
      const TransferResult r = TransferFile(kind, "same.txt", target);
      EXPECT_EQ(r.error, 58);
      EXPECT_EQ(dir.Read("same.txt"), "keep me");
    }
  }
  // Now the target name itself is a link to the source. Carrying out the move could destroy the
  // only copy of the data.
  fs::create_symlink(dir.Join("same.txt"), "dest/same.txt");
  EXPECT_EQ(TransferFile(TransferKind::kMove, "same.txt", Dest()).error, 58);
  EXPECT_EQ(dir.Read("same.txt"), "keep me");
}

TEST_F(FileOpsTest, MoveWithinOneFileSystemIsARename) {
  dir.Write("a name with 'quotes'.txt", "moved");
  // Read before the move, as the old name is gone afterwards. The same inode under the new name
  // shows that the file was renamed and not copied.
  const ino_t inode = Stat("a name with 'quotes'.txt").st_ino;
  const TransferResult r = TransferFile(TransferKind::kMove, "a name with 'quotes'.txt", Dest());
  EXPECT_EQ(r.error, 0);
  EXPECT_FALSE(fs::exists("a name with 'quotes'.txt"));
  EXPECT_EQ(Stat("dest/a name with 'quotes'.txt").st_ino, inode);

  // Onto an existing file: replaced by a complete copy, then the source goes.
  dir.Write("b.txt", "new b");
  dir.Write("dest/b.txt", "old b");
  EXPECT_EQ(TransferFile(TransferKind::kMove, "b.txt", Dest()).error, 0);
  EXPECT_EQ(dir.Read("dest/b.txt"), "new b");
  EXPECT_FALSE(fs::exists("b.txt"));
}

TEST_F(FileOpsTest, MoveAcrossFileSystemsCopiesThenDeletes) {
  dir.Write("c.txt", "across");
  ::chmod("c.txt", 0640);
  SetMtime("c.txt", 978307200);  // 2001-01-01
  // Another file system as the rename sees it; the copy's own rename into
  // place (the second) works.
  int renames = 0;
  // Only the first rename fails with EXDEV, which sends the move down its copy path; failing every
  // rename would also stop the finished copy from getting its name.
  SetFaultHook([&](FileOp op, const std::string&) {
    return op == FileOp::Rename && ++renames == 1 ? EXDEV : 0;
  });
  const TransferResult r = TransferFile(TransferKind::kMove, "c.txt", Dest());
  SetFaultHook({});
  EXPECT_EQ(r.error, 0);
  EXPECT_FALSE(fs::exists("c.txt"));
  EXPECT_EQ(dir.Read("dest/c.txt"), "across");
  // The copy is a new file, so mode and time arrive only if they are carried over explicitly.
  EXPECT_EQ(Stat("dest/c.txt").st_mode & 0777, 0640u);
  EXPECT_EQ(Stat("dest/c.txt").st_mtim.tv_sec, 978307200);

  // A source that cannot be deleted stays, and so does its complete copy.
  dir.Write("d.txt", "stays");
  // The count stands at 2 after the first move. Without the reset it would never be 1 again and
  // EXDEV would not be returned.
  renames = 0;
  SetFaultHook([&](FileOp op, const std::string&) {
    if (op == FileOp::Rename && ++renames == 1) return EXDEV;
    return op == FileOp::Remove ? EACCES : 0;
  });
  const TransferResult kept = TransferFile(TransferKind::kMove, "d.txt", Dest());
  SetFaultHook({});
  // The data is complete in both places, yet the move is not reported as done: the error is set
  // and source_kept tells this case apart from a failed copy.
  EXPECT_NE(kept.error, 0);
  EXPECT_TRUE(kept.source_kept);
  EXPECT_EQ(ClassifyTransferError(kept), TransferFailure::kOther);
  EXPECT_EQ(dir.Read("d.txt"), "stays");
  EXPECT_EQ(dir.Read("dest/d.txt"), "stays");

  // A copy that fails keeps the source.
  dir.Write("e.txt", "whole");
  renames = 0;
  // The rename is refused first and then every write, so the copy that stands in for the rename
  // fails as well.
  SetFaultHook([&](FileOp op, const std::string&) {
    if (op == FileOp::Rename && ++renames == 1) return EXDEV;
    return op == FileOp::Write ? ENOSPC : 0;
  });
  EXPECT_EQ(TransferFile(TransferKind::kMove, "e.txt", Dest()).error, 61);
  SetFaultHook({});
  EXPECT_EQ(dir.Read("e.txt"), "whole");
  EXPECT_FALSE(fs::exists("dest/e.txt"));
}

TEST_F(FileOpsTest, MoveToARealOtherFileSystem) {
  const fs::path shm = "/dev/shm";
  // Equal device numbers mean one file system, where the move would be a plain rename and prove
  // nothing here.
  if (!fs::is_directory(shm) || Stat(shm).st_dev == Stat(dir.path()).st_dev)
    GTEST_SKIP() << "no second file system";
  const fs::path other = testing::MakeTempDir("tnutil-shm");
  dir.Write("f.txt", std::string(100000, 'f'));
  const TransferResult r = TransferFile(TransferKind::kMove, "f.txt", other.string() + "/");
  EXPECT_EQ(r.error, 0);
  EXPECT_FALSE(fs::exists("f.txt"));
  EXPECT_EQ(fs::file_size(other / "f.txt"), 100000u);
  // This directory lies outside the fixture's scratch directory and has to be removed by hand. The
  // checks above are EXPECTs, so a failure still gets here.
  fs::remove_all(other);
}

// A listed name is the file's own: never another file whose name differs
// only in case, in trailing blanks or in "\\" for "/".
TEST_F(FileOpsTest, ListedNamesAreAddressedExactly) {
  struct Twin {
    TransferKind kind;
    std::string name, twin;
    bool other_file_system;  // the move is a copy, into the same name
  };
  const std::vector<Twin> twins = {
      {TransferKind::kCopy, "report.txt", "Report.txt", false},
      {TransferKind::kMove, "notes.txt", "NOTES.TXT", false},
      {TransferKind::kMove, "far.txt", "Far.txt", true},
  };
  // Collects the names expected in "dest" over all passes, because the directory is not emptied
  // between them.
  std::set<std::string> in_dest;
  for (const Twin& t : twins) {
    SCOPED_TRACE(t.name);
    dir.Write(t.name, "listed");
    dir.Write("dest/" + t.twin, "twin");
    int renames = 0;
    // For the "far.txt" case alone the first rename reports another file system, so the exact name
    // is also checked on the copy path of a move.
    SetFaultHook([&](FileOp op, const std::string&) {
      return t.other_file_system && op == FileOp::Rename && ++renames == 1 ? EXDEV : 0;
    });
    EXPECT_EQ(TransferFile(t.kind, t.name, Dest()).error, 0);
    SetFaultHook({});
    EXPECT_EQ(dir.Read("dest/" + t.twin), "twin");
    EXPECT_EQ(dir.Read("dest/" + t.name), "listed");
    EXPECT_EQ(fs::exists(t.name), t.kind == TransferKind::kCopy);
    in_dest.insert({t.name, t.twin});
  }
  // A copy that cannot be put in place leaves nothing behind.
  dir.Write("late.txt", "late");
  dir.Write("dest/LATE.txt", "kept");
  // Picks the fault by path: only the rename to the final name fails, after the copy has been
  // written.
  SetFaultHook([&](FileOp op, const std::string& path) {
    return op == FileOp::Rename && path == Dest() + "late.txt" ? EACCES : 0;
  });
  EXPECT_NE(TransferFile(TransferKind::kCopy, "late.txt", Dest()).error, 0);
  SetFaultHook({});
  EXPECT_EQ(dir.Read("dest/LATE.txt"), "kept");
  in_dest.insert("LATE.txt");
  // Compares the whole directory, so a temporary file left by any of the passes above would show
  // up here.
  EXPECT_EQ(testing::DirEntries(dir.path() / "dest"), in_dest);

  // Trailing blanks and backslashes are part of a name on disk.
  fs::create_directory("x");
  // "x\\y.txt" is one name in the scratch directory itself, while "x/y.txt" is a file inside the
  // directory x. Both exist, so treating the backslash as a separator would delete the wrong one.
  for (const auto& [listed, other] : {std::pair{"a.txt ", "a.txt"}, {"x\\y.txt", "x/y.txt"}}) {
    dir.Write(other, "other");
    dir.Write(listed, "listed");
    EXPECT_EQ(DeleteListedFile(listed), 0);
    EXPECT_EQ(dir.Read(other), "other");
    EXPECT_FALSE(fs::exists(listed));
  }
  dir.Write("b.txt", "keep b");
  dir.Write("b.txt ", "blank b");
  // The same kind of name can be moved within one file system, since a rename takes the name as it
  // is and reads no content.
  EXPECT_EQ(TransferFile(TransferKind::kMove, "b.txt ", Dest()).error, 0);
  EXPECT_EQ(dir.Read("b.txt"), "keep b");
  EXPECT_EQ(dir.Read("dest/b.txt "), "blank b");
  // A copy through the file layer would read another file: refused.
  dir.Write("c.txt", "keep c");
  dir.Write("c.txt ", "blank c");
  EXPECT_EQ(TransferFile(TransferKind::kCopy, "c.txt ", Dest()).error, 64);
  EXPECT_FALSE(fs::exists("dest/c.txt"));

  // A listed file that is gone is not replaced by its other-case twin.
  dir.Write("GONE.TXT", "twin");
  // 53 is expected although a file exists under the other case, for delete, copy and move alike.
  EXPECT_EQ(DeleteListedFile("gone.txt"), 53);
  EXPECT_EQ(TransferFile(TransferKind::kCopy, "gone.txt", Dest()).error, 53);
  EXPECT_EQ(TransferFile(TransferKind::kMove, "gone.txt", Dest()).error, 53);
  EXPECT_EQ(dir.Read("GONE.TXT"), "twin");
  EXPECT_FALSE(fs::exists("dest/gone.txt"));
  EXPECT_FALSE(fs::exists("dest/GONE.TXT"));
}

// A link that leads nowhere has nothing to copy or move: refused with the
// reason, at the source, and left as it is; delete takes the link, never
// what a link leads to.
TEST_F(FileOpsTest, BrokenLinksAreRefusedWithTheReasonAndDeletedAsLinks) {
  fs::create_symlink("no-such-file", "dangling.txt");
  fs::create_symlink("loop.txt", "loop.txt");
  // 53 stands for a link whose target is missing, 76 for one that leads back to itself.
  const std::vector<std::pair<std::string, int>> links = {{"dangling.txt", 53}, {"loop.txt", 76}};
  for (const auto& [link, error] : links) {
    for (const TransferKind kind : {TransferKind::kCopy, TransferKind::kMove}) {
      SCOPED_TRACE(link);
      const TransferResult r = TransferFile(kind, link, Dest());
      EXPECT_EQ(r.error, error);
      EXPECT_TRUE(r.at_source);
      // At the target, 76 would be classed as kPathNotFound; at_source turns it into kOther, so
      // the target path is not blamed for a bad link.
      EXPECT_EQ(ClassifyTransferError(r), TransferFailure::kOther);
      EXPECT_TRUE(fs::is_symlink(link));
    }
  }
  EXPECT_EQ(testing::DirEntries(dir.path() / "dest"), std::set<std::string>{});

  dir.Write("target.txt", "kept");
  fs::create_symlink("target.txt", "link.txt");
  for (const char* link : {"dangling.txt", "loop.txt", "link.txt"}) {
    EXPECT_EQ(DeleteListedFile(link), 0) << link;
    // Asks about the link itself. fs::exists follows links and would be false for the dangling one
    // even before it was deleted.
    EXPECT_FALSE(fs::is_symlink(link));
  }
  EXPECT_EQ(dir.Read("target.txt"), "kept");
}

TEST_F(FileOpsTest, ReadOnlyTargetsAndFiles) {
  dir.Write("src.txt", "source");
  dir.Write("dest/src.txt", "read-only target");
  dir.Write("ro.txt", "read-only");
  ::chmod(dir.path().c_str(), 0777);
  ::chmod("dest", 0777);
  ::chmod("dest/src.txt", 0444);
  ::chmod("ro.txt", 0444);
  // The directories are open to everyone, so the system itself would allow a rename over
  // dest/src.txt or the removal of ro.txt. The refusals below therefore have to come from the
  // files' own 0444 mode.
  const std::string dest = Dest();
  // Each step returns its own number, so the exit code names the first one that went wrong.
  const int code = AsUnprivilegedUser([&] {
    TransferResult r = TransferFile(TransferKind::kMove, "src.txt", dest);
    if (r.error != 87 || ClassifyTransferError(r) != TransferFailure::kReadOnly) return 1;
    r = TransferFile(TransferKind::kCopy, "src.txt", dest);
    if (r.error != 87) return 2;
    if (DeleteListedFile("ro.txt") != 87) return 3;
    return 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dir.Read("src.txt"), "source");
  EXPECT_EQ(dir.Read("dest/src.txt"), "read-only target");
  EXPECT_EQ(dir.Read("ro.txt"), "read-only");
}

TEST_F(FileOpsTest, Delete) {
  dir.Write("gone.txt", "x");
  EXPECT_EQ(DeleteListedFile("gone.txt"), 0);
  EXPECT_FALSE(fs::exists("gone.txt"));
  dir.Write("held.txt", "x");
  // A refused removal gives 75, unlike the 87 that a read-only file gives.
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Remove ? EACCES : 0; });
  EXPECT_EQ(DeleteListedFile("held.txt"), 75);
  SetFaultHook({});
  EXPECT_TRUE(fs::exists("held.txt"));
}

TEST_F(FileOpsTest, DriveCheckLeavesNothingBehind) {
  // The second argument asks whether the drive can be written to as well. Even then the check must
  // leave no file, which the listing below confirms.
  EXPECT_EQ(TestDrive(dir.Join("dest"), true), DriveState::kReady);
  EXPECT_EQ(TestDrive(dir.Join("dest") + "/", false), DriveState::kReady);
  EXPECT_EQ(TestDrive(dir.Join("missing"), false), DriveState::kNotReady);
  EXPECT_EQ(testing::DirEntries(dir.path() / "dest"), std::set<std::string>{});

  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Create ? EROFS : 0; });
  EXPECT_EQ(TestDrive(dir.Join("dest"), true), DriveState::kWriteProtected);
  // The fault hits Create only, so kReady here shows that the check without writing does not
  // depend on creating a file.
  EXPECT_EQ(TestDrive(dir.Join("dest"), false), DriveState::kReady);
  SetFaultHook({});

  ::chmod(dir.path().c_str(), 0777);
  ::chmod("dest", 0555);
  // Mode 0555 does not hold root back, so this check too needs the unprivileged child; the scratch
  // directory is opened so that the child can reach "dest".
  const std::string dest = dir.Join("dest");
  // A directory the user may not write in is no read-only file system.
  EXPECT_EQ(AsUnprivilegedUser(
                [&] { return TestDrive(dest, true) == DriveState::kAccessDenied ? 0 : 1; }),
            0);
  EXPECT_EQ(testing::DirEntries(dir.path() / "dest"), std::set<std::string>{});
}

TEST_F(FileOpsTest, Room) {
  // Sizes are rounded up to whole blocks: 4096 bytes fill one block exactly, and 4097 need two,
  // 8192. The 5 << 32 case exceeds 32 bits, and with a block size of 0 the size comes back
  // unrounded.
  const std::vector<std::tuple<int64_t, int64_t, int64_t>> cases = {
      {0, 4096, 0},       {1, 4096, 4096}, {4096, 4096, 4096},
      {4097, 4096, 8192}, {10, 1, 10},     {int64_t{5} << 32, 4096, int64_t{5} << 32},
      {7, 0, 7},
  };
  for (const auto& [size, block, needed] : cases) EXPECT_EQ(RoomNeeded(size, block), needed);
  Room room;
  ASSERT_TRUE(ReadRoom(dir.Join("dest"), room));
  EXPECT_GT(room.block, 0);
  EXPECT_GE(room.free, 0);
  // Free room is expected in whole blocks, so that it compares directly with what RoomNeeded
  // returns.
  EXPECT_EQ(room.free % room.block, 0);
  EXPECT_FALSE(ReadRoom(dir.Join("missing"), room));
}

TEST_F(FileOpsTest, ErrorClasses) {
  // Codes are classed as target failures here, since at_source keeps its default. 61 and 67 stay
  // apart, so a full disk is not confused with having no room for another file.
  const std::vector<std::pair<int, TransferFailure>> cases = {
      {0, TransferFailure::kNone},          {76, TransferFailure::kPathNotFound},
      {64, TransferFailure::kPathNotFound}, {75, TransferFailure::kPathNotFound},
      {61, TransferFailure::kDiskFull},     {67, TransferFailure::kNoRoom},
      {87, TransferFailure::kReadOnly},     {70, TransferFailure::kReadOnly},
      {71, TransferFailure::kNotReady},     {57, TransferFailure::kNotReady},
      {25, TransferFailure::kNotReady},     {58, TransferFailure::kOther},
      {127, TransferFailure::kOther},
  };
  for (const auto& [error, kind] : cases) {
    TransferResult r;
    r.error = error;
    EXPECT_EQ(ClassifyTransferError(r), kind) << error;
  }
  // The same 75 gave kPathNotFound in the table; with at_source set it becomes kOther.
  TransferResult source;
  source.error = 75;
  source.at_source = true;
  EXPECT_EQ(ClassifyTransferError(source), TransferFailure::kOther);
}

TEST_F(FileOpsTest, ProgramsAreExecutableRegularFiles) {
  // The blank, the semicolon and the $ would all be altered or split by a shell, so the name has
  // to be used literally.
  dir.Write("run me; now $HOME.sh", "#!/bin/sh\n");
  ::chmod("run me; now $HOME.sh", 0755);
  // Has the extension of a program but no execute bit: the mode decides, not the name.
  dir.Write("plain.exe", "not executable");
  fs::create_symlink("run me; now $HOME.sh", "link");
  ::mkfifo("fifo", 0777);
  EXPECT_TRUE(IsProgram("run me; now $HOME.sh"));
  EXPECT_TRUE(IsProgram("link"));
  EXPECT_FALSE(IsProgram("plain.exe"));
  // Directories and fifos can carry execute bits too, so the mode alone is not enough and the file
  // type has to be checked.
  EXPECT_FALSE(IsProgram("dest"));
  EXPECT_FALSE(IsProgram("fifo"));
  EXPECT_FALSE(IsProgram("missing"));
}

}  // namespace
}  // namespace tnvx
