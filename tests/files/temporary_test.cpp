// What a safe write leaves beside its name when it is killed, and what a later
// write of the same name does with it; the name rules of the file layer; the
// appends a batch keeps together or not at all; a stream read as a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "files/files.h"
#include "support/temp_dir.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

class TemporaryTest : public ::testing::Test {
 protected:
  TemporaryTest() : dir_(testing::MakeTempDir("tnvx-temporary")), old_cwd_(fs::current_path()) {
    fs::current_path(dir_);
  }
  ~TemporaryTest() override {
    SetFaultHook({});
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  static void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }
  static std::string Get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::set<std::string> Entries() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.insert(e.path().filename());
    return out;
  }

  fs::path dir_;
  fs::path old_cwd_;
};

bool WriteFile(const std::string& name, const std::string& bytes) {
  SafeWriter w;
  return w.Open(name) && w.Write(bytes) && w.Commit();
}

// A child that writes `bytes` to `name` and, with its new file complete and
// linked beside the name, stops at the rename: killed there (kill -9), or
// telling the parent through `ready` and waiting to be killed.
pid_t WriterStoppedAtTheRename(const std::string& name, const std::string& bytes, int ready) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  SetFaultHook([ready](FileOp op, const std::string&) {
    if (op != FileOp::Rename) return 0;
    if (ready < 0) ::raise(SIGKILL);
    const char c = 'r';
    if (::write(ready, &c, 1) != 1) std::_Exit(2);
    for (;;) ::pause();
  });
  WriteFile(name, bytes);
  std::_Exit(1);
}

// A run killed between linking its new file and renaming it leaves that
// file, whole, under a hidden name. The next write of the same name removes
// it, but never the file of a run that is still alive: that one holds a lock
// on its file as long as the file has its hidden name.
TEST_F(TemporaryTest, AKilledRunsFileIsRemovedByTheNextWriteAndALiveRunsIsKept) {
  Put("same.PRO", "older\r\n");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t live = WriterStoppedAtTheRename("same.PRO", "live run\r\n", pipe_fds[1]);
  char c = 0;
  ASSERT_EQ(::read(pipe_fds[0], &c, 1), 1);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  const pid_t dead = WriterStoppedAtTheRename("same.PRO", "killed run\r\n", -1);
  int status = 0;
  ASSERT_EQ(::waitpid(dead, &status, 0), dead);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_EQ(Entries(), (std::set<std::string>{".same.PRO.tnvx-0", ".same.PRO.tnvx-1", "same.PRO"}));
  EXPECT_EQ(Get(".same.PRO.tnvx-1"), "killed run\r\n");  // complete, never partial

  // Another name is not looked at; the same name clears what the dead run left.
  ASSERT_TRUE(WriteFile("other.PRO", "other\r\n"));
  EXPECT_TRUE(fs::exists(".same.PRO.tnvx-1"));
  ASSERT_TRUE(WriteFile("same.PRO", "this run\r\n"));
  EXPECT_EQ(Get("same.PRO"), "this run\r\n");
  EXPECT_EQ(Entries(), (std::set<std::string>{".same.PRO.tnvx-0", "other.PRO", "same.PRO"}));
  EXPECT_EQ(Get(".same.PRO.tnvx-0"), "live run\r\n");

  ::kill(live, SIGKILL);
  ASSERT_EQ(::waitpid(live, &status, 0), live);
  ASSERT_TRUE(WriteFile("same.PRO", "last run\r\n"));
  EXPECT_EQ(Entries(), (std::set<std::string>{"other.PRO", "same.PRO"}));
  EXPECT_EQ(Get("same.PRO"), "last run\r\n");
}

// Only the program's own hidden files are ever removed: a file of the user's
// that looks like one, a symbolic link or a directory in a slot stay.
TEST_F(TemporaryTest, NothingButTheProgramsOwnHiddenFilesIsRemoved) {
  Put(".same.PRO.backup", "the user's\r\n");
  Put(".same.PRO.tnvx-x", "the user's too\r\n");
  Put("elsewhere", "pointed at\r\n");
  fs::create_symlink("elsewhere", ".same.PRO.tnvx-0");
  fs::create_directory(".same.PRO.tnvx-1");
  ASSERT_TRUE(WriteFile("same.PRO", "new\r\n"));
  EXPECT_EQ(Entries(),
            (std::set<std::string>{".same.PRO.backup", ".same.PRO.tnvx-0", ".same.PRO.tnvx-1",
                                   ".same.PRO.tnvx-x", "elsewhere", "same.PRO"}));
  EXPECT_EQ(Get("elsewhere"), "pointed at\r\n");
}

// Several outputs committed as one, while another run replaces one of them
// over and over: the commit never fails for it, and every file is whole.
TEST_F(TemporaryTest, CommitAllWhileAnotherRunReplacesTheSameFiles) {
  const std::string a(100000, 'a'), b(100000, 'b');
  const pid_t other = ::fork();
  if (other == 0) {
    for (int i = 0; i < 300; ++i)
      if (!WriteFile("long.PRO", b)) std::_Exit(1);
    std::_Exit(0);
  }
  int failures = 0;
  for (int i = 0; i < 300; ++i) {
    SafeWriter one, two;
    ASSERT_TRUE(one.Open("long.PRO") && one.Write(a) && two.Open("short.PRO") && two.Write(a));
    SafeWriter* both[] = {&one, &two};
    failures += SafeWriter::CommitAll(both) ? 0 : 1;
  }
  int status = 0;
  ASSERT_EQ(::waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(failures, 0) << ErrorLine(DosErrorNumber());
  EXPECT_TRUE(Get("long.PRO") == a || Get("long.PRO") == b);
  EXPECT_EQ(Get("short.PRO"), a);
  EXPECT_EQ(Entries(), (std::set<std::string>{"long.PRO", "short.PRO"}));
}

// The menus find a file named in other capitals, and take "\" for "/" and
// trailing blanks off; the command line takes every name as it is given.
TEST_F(TemporaryTest, TypedNamesAndExactNames) {
  fs::create_directory("sub");
  Put("sub/notes.txt", "mine\r\n");
  EXPECT_EQ(ResolveName("SUB\\NOTES.TXT  "), "sub/notes.txt");
  {
    ExactNames exact;
    EXPECT_EQ(CurrentNameRule(), NameRule::kExact);
    for (const char* name : {"SUB/NOTES.TXT", "sub\\notes.txt", "sub/notes.txt "}) {
      EXPECT_EQ(NormaliseName(name), name);
      EXPECT_EQ(ResolveName(name), name);
      EXPECT_FALSE(FileExists(name)) << name;
    }
    EXPECT_FALSE(SameFile("sub/NOTES.TXT", "sub/notes.txt"));
    EXPECT_EQ(OutputFileName("sub/Notes.txt", ".PRO"), "sub/Notes.PRO");
    ASSERT_TRUE(WriteFile("sub/NOTES.TXT", "new\r\n"));
    ASSERT_TRUE(WriteFile("sub/notes.txt ", "blank\r\n"));
  }
  EXPECT_EQ(CurrentNameRule(), NameRule::kTyped);
  EXPECT_EQ(Get("sub/notes.txt"), "mine\r\n");
  EXPECT_EQ(Get("sub/NOTES.TXT"), "new\r\n");
  EXPECT_EQ(Get("sub/notes.txt "), "blank\r\n");
  EXPECT_TRUE(SameFile("SUB/NOTES.TXT", "./sub/NOTES.TXT"));
}

TEST_F(TemporaryTest, FileIdentityThroughNamesLinksAndDescriptors) {
  Put("a.txt", "a");
  Put("b.txt", "b");
  fs::create_hard_link("a.txt", "hard.txt");
  fs::create_symlink("a.txt", "soft.txt");
  EXPECT_TRUE(IdentityOf("a.txt").has_value());
  EXPECT_EQ(IdentityOf("a.txt"), IdentityOf("hard.txt"));
  EXPECT_EQ(IdentityOf("a.txt"), IdentityOf("soft.txt"));
  EXPECT_NE(IdentityOf("a.txt"), IdentityOf("b.txt"));
  EXPECT_FALSE(IdentityOf("missing.txt").has_value());
  const int fd = ::open("hard.txt", O_RDONLY);
  EXPECT_EQ(IdentityOfDescriptor(fd), IdentityOf("a.txt"));
  ::close(fd);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  EXPECT_FALSE(IdentityOfDescriptor(pipe_fds[0]).has_value());  // only regular files
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

TEST_F(TemporaryTest, AnAppendRunIsUndoneAsAWhole) {
  Put("keep.txt", "before\r\n");
  AppendRun run;
  ASSERT_TRUE(run.Begin("keep.txt"));
  ASSERT_TRUE(AppendToFile("keep.txt", "one\r\n"));
  ASSERT_TRUE(AppendToFile("keep.txt", "two\r\n"));
  ASSERT_TRUE(run.Undo());
  EXPECT_EQ(Get("keep.txt"), "before\r\n");

  // A file the run made goes again; through a link, the file it points to.
  AppendRun fresh;
  ASSERT_TRUE(fresh.Begin("new.txt"));
  ASSERT_TRUE(AppendToFile("new.txt", "one\r\n"));
  ASSERT_TRUE(fresh.Undo());
  EXPECT_EQ(Entries(), std::set<std::string>{"keep.txt"});
  fs::create_symlink("keep.txt", "link.txt");
  AppendRun linked;
  ASSERT_TRUE(linked.Begin("link.txt"));
  ASSERT_TRUE(AppendToFile("link.txt", "one\r\n"));
  ASSERT_TRUE(linked.Undo());
  EXPECT_EQ(Get("keep.txt"), "before\r\n");
  EXPECT_TRUE(fs::is_symlink("link.txt"));

  // A cut-back that fails says so: the file still holds the appends.
  AppendRun failing;
  ASSERT_TRUE(failing.Begin("keep.txt"));
  ASSERT_TRUE(AppendToFile("keep.txt", "one\r\n"));
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Truncate ? EIO : 0; });
  EXPECT_FALSE(failing.Undo());
  EXPECT_EQ(DosErrorNumber(), kErrorDeviceError);
  SetFaultHook({});
  EXPECT_EQ(Get("keep.txt"), "before\r\none\r\n");
}

// A stream that cannot seek (a pipe) is read as a file, so that a record
// tool can read a record again by its offset.
TEST_F(TemporaryTest, AStreamIsReadAsAFileThatCanSeek) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string text = "one\r\ntwo\nthree";
  ASSERT_EQ(::write(pipe_fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(pipe_fds[1]);
  LineReader reader;
  ASSERT_TRUE(reader.OpenCopyOf(pipe_fds[0], "-"));
  ::close(pipe_fds[0]);
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "two");
  ASSERT_TRUE(reader.Seek(5));
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "two");
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "three");
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_EQ(Entries(), std::set<std::string>{});  // nothing beside our files

  // A failed read of the stream is its error.
  const int closed = ::open("/dev/null", O_WRONLY);
  EXPECT_FALSE(reader.OpenCopyOf(closed, "-"));
  EXPECT_NE(DosErrorNumber(), 0);
  ::close(closed);
}

}  // namespace
}  // namespace tnvx
