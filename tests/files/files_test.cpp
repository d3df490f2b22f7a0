#include "files/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_copy.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh temporary directory that is also the current
// directory, so names can be given as typed.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tnvx-files-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
    SetFaultHook({});
    SetDosError(0);
  }
  void TearDown() override {
    SetFaultHook({});
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  static void Put(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string Get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Every entry of the test directory, hidden ones included.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string dir_;
  fs::path old_cwd_;
};

// Fails the nth call of one operation with err.
FaultHook FailNth(FileOp which, int nth, int err) {
  auto count = std::make_shared<int>(0);
  return [=](FileOp op, const std::string&) { return op == which && ++*count == nth ? err : 0; };
}

// Counts the system write calls, failing none.
FaultHook CountWrites(int& count) {
  return [&count](FileOp op, const std::string&) {
    count += op == FileOp::Write;
    return 0;
  };
}

// Children of these tests end after 20 s if they block.
int RunInChild(const std::function<int()>& body) {
  return testing::RunInChild(body, 20);
}

TEST_F(FilesTest, MissingDirectoryIsPathNotFound) {
  EXPECT_EQ(ErrnoToDosError(ENOENT, "nodir/a.txt"), 76);
  EXPECT_EQ(ErrnoToDosError(ENOENT, "a.txt"), 53);
  EXPECT_EQ(OpenHandle("nodir/a.txt"), -1);
  EXPECT_EQ(DosErrorNumber(), 76);
  EXPECT_EQ(OpenHandle("a.txt"), -1);
  EXPECT_EQ(DosErrorNumber(), 53);
  EXPECT_FALSE(ChangeDir("nodir"));
  EXPECT_EQ(DosErrorNumber(), 76);
}

TEST(Names, NormaliseAndParts) {
  EXPECT_EQ(NormaliseName("SUB\\CAPTURE.TXT   "), "SUB/CAPTURE.TXT");
  EXPECT_EQ(NormaliseName(" a b "), " a b");
  EXPECT_EQ(DirectoryPart("a/b/c.txt"), "a/b/");
  EXPECT_EQ(DirectoryPart("c.txt"), "");
  EXPECT_EQ(DirectoryPart("/c.txt"), "/");
  EXPECT_EQ(FileNamePart("a/b/c.txt"), "c.txt");
  EXPECT_EQ(FileNamePart("c.txt"), "c.txt");
  EXPECT_TRUE(HasWildcards("*.PRO"));
  EXPECT_TRUE(HasWildcards("A?.TXT"));
  EXPECT_FALSE(HasWildcards("A.TXT"));
}

TEST(Names, WildcardMatch) {
  struct Case {
    const char* pattern;
    const char* name;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"*.*", "capture.txt", true},   {"*.*", "README", true},
      {"*.PRO", "capture.pro", true}, {"*.PRO", "capture.txt", false},
      {"CAP*.*", "capture", true},    {"?.txt", "a.TXT", true},
      {"?.txt", "ab.txt", false},     {"*", "x.y.z", true},
      {"a*b*c", "aXXbYYc", true},     {"a*b*c", "aXXbYY", false},
      {"*.NDX", "a.ndx.bak", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.expected) << c.pattern << " " << c.name;
  }
}

TEST_F(FilesTest, FileExistsNamesAndErrors) {
  fs::create_directory("Sub");
  Put("capture.txt", "x");
  Put("Sub/record.pro", "y");
  const std::string long_name(120, 'n');  // long names are ordinary here
  Put(long_name, "z");

  struct Case {
    std::string name;
    bool exists;
    int error;
  };
  const std::vector<Case> cases = {
      {"", false, 64},
      {"    ", false, 64},
      {"missing.txt", false, 0},
      {"capture.txt", true, 0},
      {"CAPTURE.TXT", true, 0},      // case-insensitive fallback
      {"capture.txt    ", true, 0},  // padded name from a pick list
      {"SUB\\RECORD.PRO", true, 0},  // backslash and directory without case
      {"sub/*.PRO", true, 0},
      {"*.PRO", false, 0},
      {"Sub", false, 0},  // directories never match
      {"*", true, 0},
      {long_name, true, 0},
      {"nodir/a.txt", false, 76},
      {std::string(PATH_MAX + 10, 'x'), false, 64},
  };
  for (const Case& c : cases) {
    SetDosError(99);  // must be cleared by the call
    EXPECT_EQ(FileExists(c.name), c.exists) << "'" << c.name.substr(0, 40) << "'";
    EXPECT_EQ(DosErrorNumber(), c.error) << "'" << c.name.substr(0, 40) << "'";
  }
}

TEST_F(FilesTest, FallbackNameIsUsedToOpen) {
  Put("capture.txt", "line\r\n");
  EXPECT_EQ(ResolveName("CAPTURE.TXT"), "capture.txt");
  EXPECT_EQ(ResolveName("NEW.TXT"), "NEW.TXT");  // nothing found: as typed
  int h = OpenHandle("CAPTURE.TXT  ");
  ASSERT_GE(h, 5);
  EXPECT_EQ(ReadHandleLine(h, 100), "line");
  EXPECT_TRUE(CloseHandle(h));
  LineReader reader;
  ASSERT_TRUE(reader.Open("Capture.Txt"));

  // A new file in an existing directory typed in other case keeps the
  // directory as on disk and the name as typed.
  fs::create_directory("data");
  EXPECT_EQ(ResolveName("DATA\\New.TXT"), "data/New.TXT");
  ASSERT_TRUE(CreateEmptyFile("DATA\\New.TXT"));
  EXPECT_TRUE(fs::exists("data/New.TXT"));
}

TEST_F(FilesTest, CountsNamesAndListings) {
  fs::create_directory("zdir.pro");
  Put("b.PRO", "12345");
  Put("a.pro", "1");
  Put("C.txt", "");
  Put(".hidden.pro", "");  // such as a writer's temporary file

  SetDosError(99);
  EXPECT_EQ(FileCount("*.pro"), 2);
  EXPECT_EQ(DosErrorNumber(), 0);
  EXPECT_EQ(FileCount("*.NDX"), 0);
  EXPECT_EQ(DosErrorNumber(), 0);
  EXPECT_EQ(ReadNames("*.PRO"), (std::vector<std::string>{"a.pro", "b.PRO"}));
  EXPECT_EQ(ReadNames("*.*"), (std::vector<std::string>{"a.pro", "b.PRO", "C.txt"}));

  fs::create_directory("sub");
  Put("sub/x.pro", "");
  EXPECT_EQ(ReadNames("sub\\*.PRO"), (std::vector<std::string>{"x.pro"}));  // bare names

  std::vector<DirEntry> list = ListDirectory("*.PRO");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "a.pro");
  EXPECT_EQ(list[1].name, "b.PRO");
  EXPECT_EQ(list[1].size, 5);
  EXPECT_FALSE(list[1].is_dir);
  EXPECT_EQ(list[2].name, "zdir.pro");
  EXPECT_TRUE(list[2].is_dir);

  EXPECT_EQ(SizeOfFile("B.PRO"), 5);
  EXPECT_EQ(SizeOfFile("*.pro"), 1);  // the first match
  EXPECT_EQ(SizeOfFile("none.txt"), -1);
  EXPECT_EQ(DosErrorNumber(), 53);
}

TEST_F(FilesTest, CountFileLines) {
  const std::vector<std::pair<std::string, int64_t>> cases = {
      {"", 0},        {"a", 1},        {"a\r\n", 1},           {"a\r\nb", 2},
      {"a\r\n\n", 1}, {"\r\n\r\n", 2}, {"a\r\nb\r\nc\r\n", 3},
  };
  for (const auto& [bytes, lines] : cases) {
    Put("f.txt", bytes);
    EXPECT_EQ(CountFileLines("f.txt", 256), lines) << "'" << bytes << "'";
    EXPECT_EQ(DosErrorNumber(), 0);
  }
  // Block boundaries do not matter: CR LF split across two blocks.
  Put("big.txt", std::string(255, 'x') + "\r\n" + std::string(300, 'y'));
  EXPECT_EQ(CountFileLines("big.txt", 256), 2);

  EXPECT_EQ(CountFileLines("f.txt", 255), -1);
  EXPECT_EQ(DosErrorNumber(), 83);
  EXPECT_EQ(CountFileLines("none.txt"), -1);
  EXPECT_EQ(DosErrorNumber(), 53);
}

TEST_F(FilesTest, LineReaderEndings) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},            // lone LF; last line without an end
      {"a\r\n\r\nb", {"a", "", "b"}},  // empty line kept
      {"a\r\nb\x1A"
       "c\r\n",
       {"a", "b"}},  // Ctrl-Z ends the input
      {"a\r\n\x1A", {"a"}},
      {"a\rb\n", {"a\rb"}},  // a CR inside a line is not a line end
  };
  for (const Case& c : cases) {
    Put("f.txt", c.bytes);
    LineReader reader;
    ASSERT_TRUE(reader.Open("f.txt"));
    std::vector<std::string> got;
    std::string line;
    while (reader.ReadLine(line)) got.push_back(line);
    EXPECT_EQ(DosErrorNumber(), 62);
    EXPECT_EQ(got, c.lines) << "'" << c.bytes << "'";
  }
}

TEST_F(FilesTest, LineReaderLongLinesAndOffsets) {
  // A line longer than the read block, and a CR LF split across blocks.
  const std::string long_line(200000, 'q');
  const std::string second(65536 - 1, 'r');  // its CR ends one block, the LF starts the next
  Put("f.txt", long_line + "\r\n" + second + "\r\nend");
  LineReader reader;
  ASSERT_TRUE(reader.Open("f.txt"));
  std::string line;
  EXPECT_EQ(reader.Offset(), 0);
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, long_line);
  EXPECT_EQ(reader.Offset(), 200002);
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, second);
  EXPECT_EQ(reader.Offset(), 200002 + 65537);
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "end");
  EXPECT_FALSE(reader.ReadLine(line));

  EXPECT_FALSE(reader.Open("none.txt"));
  EXPECT_EQ(DosErrorNumber(), 53);
  EXPECT_FALSE(reader.IsOpen());
}

TEST_F(FilesTest, ReadHandleLine) {
  Put("f.txt", "one\r\ntwo\x1A\r\nthree");
  int h = OpenHandle("f.txt");
  ASSERT_GE(h, 5);
  EXPECT_EQ(ReadHandleLine(h, 64), "one");
  EXPECT_EQ(DosErrorNumber(), 0);
  EXPECT_EQ(ReadHandleLine(h, 64), "two");    // trailing Ctrl-Z dropped
  EXPECT_EQ(ReadHandleLine(h, 64), "three");  // last line without CR LF: no error
  EXPECT_EQ(DosErrorNumber(), 0);
  EXPECT_EQ(ReadHandleLine(h, 64), "");
  EXPECT_EQ(DosErrorNumber(), 62);

  ASSERT_TRUE(SeekHandle(h, 0));
  EXPECT_EQ(ReadHandleLine(h, 2), "on");  // no CR within a full buffer
  EXPECT_EQ(DosErrorNumber(), 83);
  EXPECT_EQ(ReadHandleLine(h, 0), "");
  EXPECT_EQ(DosErrorNumber(), 83);
  EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FilesTest, HandlePrimitives) {
  Put("f.txt", "abcdef");
  int h = OpenHandle("f.txt");
  ASSERT_GE(h, 5);
  EXPECT_EQ(HandleLength(h), 6);
  EXPECT_FALSE(HandleAtEnd(h));

  std::string block(4, ' ');
  EXPECT_TRUE(ReadBlock(h, block));
  EXPECT_EQ(block, "abcd");
  std::string rest(4, ' ');
  EXPECT_FALSE(ReadBlock(h, rest));
  EXPECT_EQ(DosErrorNumber(), 62);
  EXPECT_EQ(rest, "ef");
  EXPECT_TRUE(HandleAtEnd(h));
  std::string empty;
  EXPECT_FALSE(ReadBlock(h, empty));
  EXPECT_EQ(DosErrorNumber(), 83);

  EXPECT_FALSE(WriteBlock(h, ""));
  EXPECT_EQ(DosErrorNumber(), 83);
  EXPECT_TRUE(WriteBlock(h, "gh"));
  EXPECT_EQ(HandleLength(h), 8);

  SetFaultHook(FailNth(FileOp::Write, 1, ENOSPC));
  EXPECT_FALSE(WriteBlock(h, "ij"));
  EXPECT_EQ(DosErrorNumber(), 61);
  SetFaultHook({});

  EXPECT_FALSE(SeekHandle(0, 0));
  EXPECT_EQ(DosErrorNumber(), 52);
  for (int standard : {0, 1, 2, 3, 4}) {
    EXPECT_FALSE(CloseHandle(standard));
    EXPECT_EQ(DosErrorNumber(), 52);
  }
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));  // already closed: refused by the system
  EXPECT_EQ(DosErrorNumber(), 52);
  EXPECT_EQ(HandleLength(h), -1);
  EXPECT_TRUE(HandleAtEnd(h));
  EXPECT_EQ(Get("f.txt"), "abcdefgh");
}

TEST_F(FilesTest, SafeWriterReplacesOnCommitOnly) {
  Put("out.pro", "old");
  ::chmod("out.pro", 0640);
  {
    SafeWriter w;
    ASSERT_TRUE(w.Open("OUT.PRO"));  // the existing file, found without case
    EXPECT_EQ(w.Name(), "out.pro");
    ASSERT_TRUE(w.Write("new "));
    ASSERT_TRUE(w.Write("text"));
    EXPECT_EQ(Get("out.pro"), "old");  // nothing replaced before Commit
    ASSERT_TRUE(w.Commit());
  }
  EXPECT_EQ(Get("out.pro"), "new text");
  EXPECT_EQ(fs::status("out.pro").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.pro"}));

  {
    SafeWriter w;
    ASSERT_TRUE(w.Open("out.pro"));
    ASSERT_TRUE(w.Write("abandoned"));
  }  // never committed
  EXPECT_EQ(Get("out.pro"), "new text");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.pro"}));

  // A new file gets the usual mode of a created file.
  mode_t mask = ::umask(022);
  SafeWriter w;
  ASSERT_TRUE(w.Open("fresh.txt"));
  ASSERT_TRUE(w.Commit());
  ::umask(mask);
  struct stat st;
  ASSERT_EQ(::stat("fresh.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Counts the system writes to the temporary file of "out.pro" and the ones
// that would not start at a block boundary of the file.
FaultHook CountWritesAndMisplaced(int& count, int& misplaced, size_t block) {
  return [&count, &misplaced, block](FileOp op, const std::string&) {
    if (op != FileOp::Write) return 0;
    ++count;
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.path().filename().string().starts_with(".out.pro."))
        misplaced += entry.file_size() % block != 0;
    return 0;
  };
}

// Small writes are gathered into blocks; the whole blocks of a large write go
// to the file at once instead of through the buffer. Every system write
// starts at a block boundary of the file. The bytes come out the same.
TEST_F(FilesTest, SafeWriterGathersSmallWritesAndPassesLargeOnes) {
  constexpr size_t kBlock = 64 * 1024;
  const std::vector<std::vector<size_t>> patterns = {
      {},
      {1, 2, 3},
      {kBlock - 1, 1, 1},
      {kBlock, kBlock},
      {10, kBlock + 5, 7},
      {3, 5 * kBlock, kBlock - 3, 2 * kBlock + 1},
  };
  for (const std::vector<size_t>& sizes : patterns) {
    std::string expected;
    int system_writes = 0;
    int misplaced = 0;
    SetFaultHook(CountWritesAndMisplaced(system_writes, misplaced, kBlock));
    SafeWriter w;
    ASSERT_TRUE(w.Open("out.pro"));
    char next = 'a';
    for (size_t size : sizes) {
      const std::string bytes(size, next++);
      ASSERT_TRUE(w.Write(bytes));
      expected += bytes;
    }
    ASSERT_TRUE(w.Commit());
    SetFaultHook({});
    EXPECT_EQ(Get("out.pro"), expected) << sizes.size();
    // At most one write per block, plus one for each large write.
    EXPECT_LE(system_writes, static_cast<int>(expected.size() / kBlock + 1 + sizes.size()))
        << sizes.size();
    EXPECT_EQ(misplaced, 0) << sizes.size();
  }
  // Ten large writes are ten system writes, not one per block.
  int system_writes = 0;
  SetFaultHook(CountWrites(system_writes));
  SafeWriter w;
  ASSERT_TRUE(w.Open("big.pro"));
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(w.Write(std::string(1024 * 1024, 'b')));
  ASSERT_TRUE(w.Commit());
  SetFaultHook({});
  EXPECT_LE(system_writes, 11);
  EXPECT_EQ(fs::file_size("big.pro"), 10u * 1024 * 1024);
}

TEST_F(FilesTest, FatalSignalCleanupRemovesTemporaryFiles) {
  Put("out.pro", "old");
  SafeWriter w;
  ASSERT_TRUE(w.Open("out.pro"));
  ASSERT_TRUE(w.Write(std::string(100000, 'x')));  // past the buffer: the temp file exists
  // (with a name only where the file system cannot make files without one)
  ASSERT_LE(Entries().size(), 2u);
  RemoveTemporaryFiles();  // what the fatal-signal handler calls
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.pro"}));
  EXPECT_EQ(Get("out.pro"), "old");
}

TEST_F(FilesTest, AppendCutsBackOnFailure) {
  Put("keep.txt", "first\r\n");
  ASSERT_TRUE(AppendToFile("KEEP.TXT", "second\r\n"));
  EXPECT_EQ(Get("keep.txt"), "first\r\nsecond\r\n");
  // A real part-way failure (some bytes written) is in RealDiskFullInChild.
  struct Case {
    const char* what;
    FaultHook hook;
    int error;
    std::string left;  // the file afterwards
  };
  const std::string before = "first\r\nsecond\r\n";
  const std::vector<Case> cases = {
      {"disk full", FailNth(FileOp::Write, 1, ENOSPC), 61, before},
      {"sync fails", FailNth(FileOp::Sync, 1, EIO), 57, before},
      // The cut-back itself fails: the file holds the append, and the error
      // number says the cut-back failed.
      {"cut-back fails",
       [](FileOp op, const std::string&) {
         return op == FileOp::Sync ? ENOSPC : op == FileOp::Truncate ? EIO : 0;
       },
       57, before + "third\r\n"},
  };
  for (const Case& c : cases) {
    Put("keep.txt", before);
    SetFaultHook(c.hook);
    EXPECT_FALSE(AppendToFile("keep.txt", "third\r\n")) << c.what;
    EXPECT_EQ(DosErrorNumber(), c.error) << c.what;
    SetFaultHook({});
    EXPECT_EQ(Get("keep.txt"), c.left) << c.what;
  }

  SetFaultHook(FailNth(FileOp::Write, 1, ENOSPC));
  EXPECT_FALSE(AppendToFile("new.txt", "x"));
  SetFaultHook({});
  EXPECT_FALSE(fs::exists("new.txt"));  // not left behind empty
}

// What a copy came to, step by step; every failure leaves only the source.
TEST_F(FilesTest, CopyFileSaysWhereItStopped) {
  Put("src.txt", std::string(10000, 's'));
  const struct {
    const char* what;
    std::string source, destination;
    int buffer;
    FaultHook fault;
    CopyResult result;
    int error;
  } cases[] = {
      {"buffer of 64", "src.txt", "dst.txt", 64, {}, CopyResult::kBufferTooSmall, 83},
      {"no source", "none.txt", "dst.txt", 4096, {}, CopyResult::kSourceFailed, 53},
      {"empty source name", "", "dst.txt", 4096, {}, CopyResult::kSourceFailed, 64},
      {"source unreadable", "src.txt", "dst.txt", 4096, FailNth(FileOp::Read, 2, EIO),
       CopyResult::kSourceFailed, 57},
      {"empty destination", "src.txt", "", 4096, {}, CopyResult::kTargetRefused, 64},
      {"no such directory", "src.txt", "nodir/dst.txt", 4096, {}, CopyResult::kCreateFailed, 76},
      {"no room for a file", "src.txt", "dst.txt", 4096, FailNth(FileOp::Create, 1, ENOSPC),
       CopyResult::kCreateFailed, 61},
      {"disk full", "src.txt", "dst.txt", 4096, FailNth(FileOp::Write, 2, ENOSPC),
       CopyResult::kWriteFailed, 61},
      {"sync", "src.txt", "dst.txt", 4096, FailNth(FileOp::Sync, 1, EIO), CopyResult::kPlaceFailed,
       57},
      {"rename", "src.txt", "dst.txt", 4096, FailNth(FileOp::Rename, 1, EACCES),
       CopyResult::kPlaceFailed, 75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetFaultHook(c.fault);
    EXPECT_EQ(CopyFile(c.source, c.destination, c.buffer), c.result);
    EXPECT_EQ(DosErrorNumber(), c.error);
    SetFaultHook({});
    EXPECT_EQ(Entries(), (std::vector<std::string>{"src.txt"}));
  }
  // The directory's sync comes after the rename: the copy is whole and in place.
  SetFaultHook(FailNth(FileOp::Sync, 2, EIO));
  EXPECT_EQ(CopyFile("src.txt", "dst.txt"), CopyResult::kDirectorySyncFailed);
  EXPECT_EQ(DosErrorNumber(), 57);
  SetFaultHook({});
  EXPECT_EQ(Get("dst.txt"), std::string(10000, 's'));
}

TEST_F(FilesTest, CopyFileKeepsTimeAndContent) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  Put("src.txt", bytes);
  struct timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "src.txt", times, 0), 0);
  Put("dst.txt", "old and longer than nothing");

  EXPECT_EQ(CopyFile("SRC.TXT   ", "DST.TXT", 100), CopyResult::kDone);  // many blocks
  EXPECT_EQ(DosErrorNumber(), 0);
  EXPECT_EQ(Get("dst.txt"), bytes);
  struct stat st;
  ASSERT_EQ(::stat("dst.txt", &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dst.txt", "src.txt"}));

  // Onto itself, in the same or another case: the file survives whole.
  EXPECT_EQ(CopyFile("src.txt", "src.txt", 4096), CopyResult::kDone);
  EXPECT_EQ(DosErrorNumber(), 0);
  EXPECT_EQ(CopyFile("src.txt", "SRC.TXT", 4096), CopyResult::kDone);
  EXPECT_EQ(Get("src.txt"), bytes);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dst.txt", "src.txt"}));
}

// The ways a file is written anew. Each replaces "out.pro" with `bytes`
// (through "src.txt" for the copy) and reports success.
struct Replacer {
  const char* name;
  std::function<bool(const std::string& dest, const std::string& bytes)> write;
};

const std::vector<Replacer>& Replacers() {
  static const std::vector<Replacer> replacers = {
      {"SafeWriter",
       [](const std::string& dest, const std::string& bytes) {
         SafeWriter w;
         if (!w.Open(dest)) return false;
         for (size_t at = 0; at < bytes.size(); at += 30000) {  // several writes
           if (!w.Write(std::string_view(bytes).substr(at, 30000))) return false;
         }
         return w.Commit();
       }},
      {"CopyFile",
       [](const std::string& dest, const std::string& bytes) {
         { std::ofstream("src.txt", std::ios::binary | std::ios::trunc) << bytes; }
         return CopyFile("src.txt", dest, 4096) == CopyResult::kDone && !DosError();
       }},
  };
  return replacers;
}

TEST_F(FilesTest, FailedReplacementKeepsOldFileAndLeavesNoTemporary) {
  const std::string bytes(100000, 'x');  // larger than the write buffers
  struct Case {
    FileOp op;
    int nth;
    int err;
    int error;
  };
  const std::vector<Case> cases = {
      {FileOp::Write, 2, ENOSPC, 61},  // disk full with part of it written
      {FileOp::Write, 1, EDQUOT, 61},  {FileOp::Write, 1, EFBIG, 61},
      {FileOp::Create, 1, EACCES, 75}, {FileOp::Create, 1, EROFS, 70},
      {FileOp::Create, 1, ENOSPC, 61}, {FileOp::Sync, 1, EIO, 57},  // the file's own sync
      {FileOp::Rename, 1, EACCES, 75}, {FileOp::Rename, 1, EIO, 57},
  };
  for (const Replacer& r : Replacers()) {
    for (const Case& c : cases) {
      const std::string what = std::string(r.name) + " " + std::to_string(c.err);
      Put("out.pro", "old");
      SetFaultHook(FailNth(c.op, c.nth, c.err));
      EXPECT_FALSE(r.write("out.pro", bytes)) << what;
      EXPECT_EQ(DosErrorNumber(), c.error) << what;
      SetFaultHook({});
      EXPECT_EQ(Get("out.pro"), "old") << what;
      fs::remove("src.txt");
      EXPECT_EQ(Entries(), (std::vector<std::string>{"out.pro"})) << what;
    }
    // A new file that fails is not left behind, not even empty.
    SetFaultHook(FailNth(FileOp::Write, 1, ENOSPC));
    EXPECT_FALSE(r.write("new.pro", bytes)) << r.name;
    SetFaultHook({});
    EXPECT_FALSE(fs::exists("new.pro")) << r.name;
    fs::remove("src.txt");
  }
}

// The directory is synced after the rename; when that fails the user hears
// of it, although the new file is in place.
TEST_F(FilesTest, FailedDirectorySyncIsReported) {
  fs::create_directory("sub");
  for (const Replacer& r : Replacers()) {
    Put("sub/out.pro", "old");
    SetFaultHook([](FileOp op, const std::string& path) {
      return op == FileOp::Sync && path == "sub/" ? EIO : 0;
    });
    EXPECT_FALSE(r.write("sub/out.pro", "new")) << r.name;
    EXPECT_EQ(DosErrorNumber(), 57) << r.name;
    SetFaultHook({});
    EXPECT_EQ(Get("sub/out.pro"), "new") << r.name;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator("sub")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"out.pro"}) << r.name;
  }
}

// A writer tells whether its file is in place, so a caller can say that a
// failure came after the new content got its name.
TEST_F(FilesTest, AWriterTellsWhetherItsFileWasReplaced) {
  Put("out.pro", "old");
  const struct {
    const char* what;
    FileOp op;
    bool replaced;
  } cases[] = {{"write", FileOp::Write, false},
               {"rename", FileOp::Rename, false},
               {"directory sync", FileOp::Sync, true}};
  for (const auto& c : cases) {
    SetFaultHook([&](FileOp op, const std::string& path) {
      if (op != c.op) return 0;
      return op != FileOp::Sync || path == "." ? EIO : 0;
    });
    SafeWriter w;
    ASSERT_TRUE(w.Open("out.pro")) << c.what;
    EXPECT_FALSE(w.Replaced());
    w.Write("new");
    EXPECT_FALSE(w.Commit()) << c.what;
    EXPECT_EQ(w.Replaced(), c.replaced) << c.what;
    SetFaultHook({});
    EXPECT_EQ(Get("out.pro"), c.replaced ? "new" : "old") << c.what;
    Put("out.pro", "old");
  }
  SafeWriter w;
  ASSERT_TRUE(w.Open("out.pro") && w.Write("new") && w.Commit());
  EXPECT_TRUE(w.Replaced());
}

// Writes through a link change the file it points to and keep the link.
TEST_F(FilesTest, WritesThroughLinksReplaceTheLinkedFile) {
  fs::create_directory("real");
  struct Writer {
    const char* name;
    std::function<bool(const std::string&)> write;  // writes "new" one way or another
    std::string expected;                           // the linked file afterwards
  };
  std::vector<Writer> writers;
  for (const Replacer& r : Replacers()) {
    writers.push_back({r.name, [&r](const std::string& d) { return r.write(d, "new"); }, "new"});
  }
  writers.push_back(
      {"AppendToFile", [](const std::string& d) { return AppendToFile(d, "new"); }, "oldnew"});
  writers.push_back(
      {"CreateEmptyFile", [](const std::string& d) { return CreateEmptyFile(d); }, ""});
  for (const Writer& w : writers) {
    Put("real/target.txt", "old");
    ::chmod("real/target.txt", 0640);
    fs::create_symlink("real/target.txt", "link.txt");
    fs::create_symlink("link.txt", "chain.txt");  // a link to the link
    EXPECT_TRUE(w.write("LINK.TXT")) << w.name;   // found without regard to case
    EXPECT_TRUE(fs::is_symlink("link.txt")) << w.name;
    EXPECT_EQ(Get("real/target.txt"), w.expected) << w.name;
    EXPECT_EQ(fs::status("real/target.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << w.name;
    Put("real/target.txt", "old");
    EXPECT_TRUE(w.write("chain.txt")) << w.name;
    EXPECT_TRUE(fs::is_symlink("chain.txt") && fs::is_symlink("link.txt")) << w.name;
    EXPECT_EQ(Get("real/target.txt"), w.expected) << w.name;
    std::vector<std::string> in_real;
    for (const auto& e : fs::directory_iterator("real")) in_real.push_back(e.path().filename());
    EXPECT_EQ(in_real, std::vector<std::string>{"target.txt"}) << w.name;
    fs::remove("chain.txt");
    fs::remove("link.txt");

    // A link to a file not there yet: the file is made where it points.
    fs::remove("real/target.txt");
    fs::create_symlink(fs::path(dir_) / "real" / "target.txt", "dangling.txt");
    EXPECT_TRUE(w.write("dangling.txt")) << w.name;
    EXPECT_TRUE(fs::is_symlink("dangling.txt")) << w.name;
    EXPECT_EQ(Get("real/target.txt"), w.expected == "oldnew" ? "new" : w.expected) << w.name;
    fs::remove("dangling.txt");

    // A loop of links is no file.
    fs::create_symlink("loop2.txt", "loop1.txt");
    fs::create_symlink("loop1.txt", "loop2.txt");
    EXPECT_FALSE(w.write("loop1.txt")) << w.name;
    EXPECT_EQ(DosErrorNumber(), 76) << w.name;
    fs::remove("loop1.txt");
    fs::remove("loop2.txt");
    fs::remove("src.txt");
    EXPECT_EQ(Entries(), std::vector<std::string>{"real"}) << w.name;
  }
}

// A FIFO, a device or a socket is no file: every primitive refuses it at
// once, never waiting for a writer or a reader that will not come. Each
// check runs in a child with an alarm, so a primitive that blocks fails
// the test instead of hanging it.
TEST_F(FilesTest, OnlyRegularFilesAreReadWrittenOrCopied) {
  ASSERT_EQ(::mkfifo("fifo", 0666), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  struct sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, "sock");
  ASSERT_EQ(::bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
  fs::create_directory("dir");
  fs::create_symlink("fifo", "fifo-link");
  Put("src.txt", "text\r\n");

  struct Case {
    const char* what;
    std::function<bool(const std::string& name)> refused;  // true when refused with 54
  };
  const auto refused_with = [](bool failed, int number) {
    return failed && DosErrorNumber() == number;
  };
  const std::vector<Case> cases = {
      {"LineReader",
       [&](const std::string& n) {
         LineReader r;
         return refused_with(!r.Open(n), 54);
       }},
      {"CountLines", [&](const std::string& n) { return refused_with(CountLines(n) == -1, 54); }},
      {"CountFileLines",
       [&](const std::string& n) { return refused_with(CountFileLines(n) == -1, 54); }},
      {"ReadWholeFile",
       [&](const std::string& n) {
         std::string bytes;
         return refused_with(!ReadWholeFile(n, bytes), 54);
       }},
      {"OpenHandle", [&](const std::string& n) { return refused_with(OpenHandle(n) == -1, 54); }},
      {"copy from",
       [&](const std::string& n) {
         return refused_with(CopyFile(n, "c.txt") == CopyResult::kSourceFailed, 54);
       }},
      {"copy onto",
       [&](const std::string& n) {
         return refused_with(CopyFile("src.txt", n) == CopyResult::kTargetRefused, 54);
       }},
      {"SafeWriter",
       [&](const std::string& n) {
         SafeWriter w;
         return refused_with(!w.Open(n), 54);
       }},
      {"AppendToFile",
       [&](const std::string& n) { return refused_with(!AppendToFile(n, "x"), 54); }},
      {"CreateEmptyFile",
       [&](const std::string& n) { return refused_with(!CreateEmptyFile(n), 54); }},
      {"FileExists", [&](const std::string& n) { return !FileExists(n) && !DosError(); }},
  };
  // A device of our own (the null device), so that a primitive that wrongly
  // replaces it replaces nothing of the system's.
  std::vector<std::string> names = {"fifo", "FIFO", "fifo-link", "sock"};
  if (::mknod("null-device", S_IFCHR | 0666, makedev(1, 3)) == 0) names.push_back("null-device");
  for (const std::string& name : names) {
    for (const Case& c : cases) {
      EXPECT_EQ(RunInChild([&] { return c.refused(name) ? 0 : 1; }), 0) << c.what << " " << name;
    }
  }
  EXPECT_TRUE(fs::is_fifo("fifo"));
  if (names.back() == "null-device") {
    EXPECT_TRUE(fs::is_character_file("null-device"));
  }
  EXPECT_FALSE(fs::exists("c.txt"));

  // A directory is refused as before, with access denied.
  LineReader reader;
  EXPECT_FALSE(reader.Open("dir"));
  EXPECT_EQ(DosErrorNumber(), 75);
  EXPECT_EQ(CopyFile("dir", "c.txt"), CopyResult::kSourceFailed);
  EXPECT_EQ(DosErrorNumber(), 75);
  EXPECT_EQ(CopyFile("src.txt", "dir"), CopyResult::kTargetRefused);
  EXPECT_EQ(DosErrorNumber(), 75);
  ::close(sock);
}

// A real short write: a child process whose file size limit is smaller than
// what it writes.
TEST_F(FilesTest, RealDiskFullInChild) {
  Put("src.txt", std::string(200000, 's'));
  Put("dst.txt", "old");
  Put("keep.txt", "kept\r\n");
  const int failed_check = RunInChild([] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100000, 100000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    if (CopyFile("src.txt", "dst.txt", 4096) != CopyResult::kWriteFailed || DosErrorNumber() != 61)
      return 11;
    if (CopyFile("src.txt", "new.txt", 4096) != CopyResult::kWriteFailed || DosErrorNumber() != 61)
      return 12;
    {
      SafeWriter w;
      if (!w.Open("out.txt")) return 13;
      bool ok = true;
      for (int i = 0; ok && i < 4; ++i) ok = w.Write(std::string(50000, 'w'));
      if (ok) ok = w.Commit();
      if (ok || DosErrorNumber() != 61 || !w.Failed()) return 14;
    }
    // The kernel writes up to the limit, then refuses: the append is cut back.
    if (AppendToFile("keep.txt", std::string(150000, 'k')) || DosErrorNumber() != 61) return 15;
    return 0;
  });
  EXPECT_EQ(failed_check, 0);
  EXPECT_EQ(Get("dst.txt"), "old");
  EXPECT_EQ(Get("keep.txt"), "kept\r\n");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"dst.txt", "keep.txt", "src.txt"}));
}

// Root may write anything, so the user whose file is read-only is a child
// process that has given up root.
TEST_F(FilesTest, ReadOnlyFileIsNotReplaced) {
  Put("src.txt", "new");
  Put("ro.txt", "old");
  fs::permissions(dir_, fs::perms::all);
  fs::permissions("ro.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const int failed_check = RunInChild([] {
    if (!testing::DropRootTo65534()) return 10;
    if (CopyFile("src.txt", "RO.TXT", 4096) != CopyResult::kTargetRefused || DosErrorNumber() != 87)
      return 11;
    {
      SafeWriter w;
      if (w.Open("ro.txt") || DosErrorNumber() != 87) return 12;
    }
    if (CreateEmptyFile("ro.txt") || DosErrorNumber() != 87) return 13;
    if (CopyFile("src.txt", "other.txt", 4096) != CopyResult::kDone) return 14;
    // Reading needs no right to write.
    LineReader reader;
    std::string line;
    if (!reader.Open("ro.txt") || !reader.ReadLine(line) || line != "old") return 15;
    return 0;
  });
  EXPECT_EQ(failed_check, 0);
  EXPECT_EQ(Get("ro.txt"), "old");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"other.txt", "ro.txt", "src.txt"}));
}

TEST_F(FilesTest, RenameFile) {
  Put("a.txt", "A");
  Put("b.txt", "B");
  fs::create_directory("sub");

  EXPECT_FALSE(RenameFile("a.txt", "b.txt"));
  EXPECT_EQ(DosErrorNumber(), 58);
  EXPECT_FALSE(RenameFile("a.txt", "B.TXT"));  // taken, in another case
  EXPECT_EQ(DosErrorNumber(), 58);
  EXPECT_EQ(Get("a.txt"), "A");
  EXPECT_EQ(Get("b.txt"), "B");

  EXPECT_FALSE(RenameFile("none.txt", "c.txt"));
  EXPECT_EQ(DosErrorNumber(), 53);
  EXPECT_FALSE(RenameFile("a.txt", "nodir/c.txt"));
  EXPECT_EQ(DosErrorNumber(), 76);
  EXPECT_FALSE(RenameFile("a.txt", ""));
  EXPECT_EQ(DosErrorNumber(), 64);

  SetFaultHook(FailNth(FileOp::Rename, 1, EXDEV));
  EXPECT_FALSE(RenameFile("a.txt", "c.txt"));
  EXPECT_EQ(DosErrorNumber(), 74);
  SetFaultHook({});

  EXPECT_TRUE(RenameFile("A.TXT  ", "SUB\\c.txt"));  // moves into the directory
  EXPECT_EQ(DosErrorNumber(), 0);
  EXPECT_EQ(Get("sub/c.txt"), "A");
  EXPECT_TRUE(RenameFile("sub/c.txt", "sub/C.TXT"));  // change of case only
  EXPECT_EQ(Get("sub/C.TXT"), "A");
  EXPECT_FALSE(fs::exists("a.txt"));
}

TEST_F(FilesTest, DirectoryAndFileOperations) {
  fs::create_directory("Work");
  EXPECT_FALSE(ChangeDir(""));
  EXPECT_EQ(DosErrorNumber(), 64);
  SetFaultHook(FailNth(FileOp::ChangeDir, 1, EACCES));
  EXPECT_FALSE(ChangeDir("work"));
  EXPECT_EQ(DosErrorNumber(), 75);
  SetFaultHook({});
  EXPECT_TRUE(ChangeDir("WORK"));
  EXPECT_EQ(fs::path(CurrentDirectory()), fs::canonical(fs::path(dir_) / "Work"));
  EXPECT_TRUE(ChangeDir(".."));

  Put("f.txt", "data");
  ASSERT_TRUE(CreateEmptyFile("F.TXT"));  // truncates the existing file
  EXPECT_EQ(Get("f.txt"), "");
  SetFaultHook(FailNth(FileOp::Create, 1, EROFS));
  EXPECT_FALSE(CreateEmptyFile("g.txt"));
  EXPECT_EQ(DosErrorNumber(), 70);
  SetFaultHook(FailNth(FileOp::Remove, 1, EACCES));
  EXPECT_FALSE(DeleteFile("f.txt"));
  EXPECT_EQ(DosErrorNumber(), 75);
  SetFaultHook({});
  EXPECT_TRUE(DeleteFile("F.TXT"));
  EXPECT_FALSE(fs::exists("f.txt"));
  EXPECT_FALSE(DeleteFile("f.txt"));
  EXPECT_EQ(DosErrorNumber(), 53);

  std::string whole;
  Put("w.txt", "a\r\nb");
  EXPECT_TRUE(ReadWholeFile("W.TXT", whole));
  EXPECT_EQ(whole, "a\r\nb");
}

TEST_F(FilesTest, SystemQueries) {
  EXPECT_GT(FreeSpace("."), 0);
  EXPECT_EQ(FreeSpace("nodir"), -1);
  EXPECT_NE(DosErrorNumber(), 0);
  const std::string program = ProgramPath();
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program, fs::canonical("/proc/self/exe").string());
  EXPECT_EQ(InstallationDirectory(), fs::path(program).parent_path().string());
  EXPECT_EQ(InstallationDirectory().back() == '/', false);
}

// Without /proc the directory comes from the program's path as started; with
// neither it is unknown, never the root or the current directory.
TEST_F(FilesTest, InstallationDirectoryWithoutProc) {
  fs::create_directories("inst/bin");
  Put("inst/bin/tnvx", "#!/bin/sh\n");
  fs::permissions("inst/bin/tnvx", fs::perms::owner_all);
  fs::create_directory("elsewhere");
  const std::string inst = fs::canonical("inst/bin").string();
  SetFaultHook(
      [](FileOp op, const std::string&) { return op == FileOp::ProgramPath ? ENOENT : 0; });
  EXPECT_EQ(ProgramPath(), "");

  struct Case {
    std::string argv0;
    std::string path_env;  // "" leaves PATH alone
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"inst/bin/tnvx", "", inst},  // relative to the directory at start
      {dir_ + "/inst/bin/tnvx", "", inst},
      {"./inst/bin/../bin/tnvx", "", inst},
      {"tnvx", dir_ + "/inst/bin", inst},  // found in PATH
      {"tnvx", "/nonexistent", ""},        // nowhere to be found
  };
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  for (const Case& c : cases) {
    if (!c.path_env.empty()) ::setenv("PATH", c.path_env.c_str(), 1);
    SetProgramName(c.argv0);
    ::setenv("PATH", old_path.c_str(), 1);
    ASSERT_TRUE(ChangeDir("elsewhere"));  // a later change of directory does not matter
    EXPECT_EQ(InstallationDirectory(), c.expected) << c.argv0;
    ASSERT_TRUE(ChangeDir(".."));
  }
  SetProgramName("");
}

// Only a regular file with an execute bit is a program; whatever else is
// there counts as missing.
TEST_F(FilesTest, ProgramFileErrorAcceptsOnlyExecutableRegularFiles) {
  Put("run.sh", "#!/bin/sh\n");
  ASSERT_EQ(::chmod("run.sh", 0755), 0);
  Put("plain.txt", "text");
  ASSERT_TRUE(fs::create_directory("dir"));
  ASSERT_EQ(::chmod("dir", 0755), 0);
  const struct {
    std::string path;
    int expected;
  } cases[] = {
      {"run.sh", kErrorNone},
      {dir_ + "/run.sh", kErrorNone},
      {"plain.txt", kErrorFileNotFound},
      {"dir", kErrorFileNotFound},
      {"missing", kErrorFileNotFound},
      {"", kErrorFileNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramFileError(c.path), c.expected) << c.path;
}

// A listing carries each entry's modification time, so its callers need not
// ask the system again.
TEST_F(FilesTest, ListDirectoryGivesModificationTimes) {
  Put("old.txt", "x");
  Put("new.txt", "xy");
  const auto set_mtime = [](const char* name, time_t when) {
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    return ::utimensat(AT_FDCWD, name, times, 0) == 0;
  };
  ASSERT_TRUE(set_mtime("old.txt", 86400));
  ASSERT_TRUE(set_mtime("new.txt", 1700000000));
  const std::vector<DirEntry> entries = ListDirectory("*.txt");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "new.txt");
  EXPECT_EQ(entries[0].size, 2);
  EXPECT_EQ(entries[0].mtime, 1700000000);
  EXPECT_EQ(entries[1].name, "old.txt");
  EXPECT_EQ(entries[1].mtime, 86400);
  const std::vector<DirEntry> one = ListDirectory("old.txt");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].mtime, 86400);
}

// Links that lead nowhere are no files: only a listing that asks for them
// gets them, as themselves.
TEST_F(FilesTest, ListDirectoryGivesBrokenLinksOnlyWhenAsked) {
  Put("file.txt", "x");
  ASSERT_EQ(::symlink("no-such-file", "dangling.txt"), 0);
  ASSERT_EQ(::symlink("loop.txt", "loop.txt"), 0);
  EXPECT_EQ(ListDirectory("*.txt").size(), 1u);
  EXPECT_TRUE(ListDirectory("loop.txt").empty());
  EXPECT_FALSE(FileExists("dangling.txt"));
  const std::vector<DirEntry> all = ListDirectory("*.txt", true);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].name, "dangling.txt");
  EXPECT_TRUE(all[0].broken_link);
  EXPECT_EQ(all[0].size, 12);  // "no-such-file"
  EXPECT_FALSE(all[1].broken_link);
  EXPECT_TRUE(all[2].broken_link);
  const std::vector<DirEntry> one = ListDirectory("loop.txt", true);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_TRUE(one[0].broken_link);
  EXPECT_FALSE(DosError());
}

TEST(FileInDirectoryTest, OneSlashBetweenAndNoFileWithoutADirectory) {
  const struct {
    std::string_view dir, name, expected;
  } cases[] = {
      {"/opt/tnvx", "TNVX.CFG", "/opt/tnvx/TNVX.CFG"},
      {"/", "TNVX.CFG", "/TNVX.CFG"},
      {"inst/", "x", "inst/x"},
      {"", "TNVX.CFG", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FileInDirectory(c.dir, c.name), c.expected) << c.dir;
}

// The source's bits are the copy's from the start, whatever the umask, and
// without them the destination keeps its own.
TEST_F(FilesTest, CopyFileKeepsTheSourceModeOnlyWhenAsked) {
  Put("src.txt", "data");
  ASSERT_EQ(::chmod("src.txt", 0751), 0);
  Put("old.txt", "old");
  ASSERT_EQ(::chmod("old.txt", 0604), 0);
  const mode_t old_mask = ::umask(077);
  const struct {
    std::string destination;
    bool keep;
    mode_t expected;
  } cases[] = {
      {"old.txt", false, 0604},
      {"new.txt", false, 0600},  // what a new file gets under the mask
      {"old.txt", true, 0751},
      {"fresh.txt", true, 0751},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CopyFile("src.txt", c.destination, 4096, c.keep), CopyResult::kDone) << c.destination;
    EXPECT_EQ(DosErrorNumber(), 0) << c.destination;
    struct stat st;
    ASSERT_EQ(::stat(c.destination.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected) << c.destination << " keep " << c.keep;
    EXPECT_EQ(Get(c.destination), "data");
  }
  EXPECT_EQ(::umask(old_mask), 077u);  // left as it was
}

}  // namespace
}  // namespace tnvx
