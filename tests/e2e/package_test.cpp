// The Debian package and the installed copy: the package built by CPack from
// this build, checked by lintian (Debian's own checker), and unpacked into a
// scratch root, where its programs run as an installed copy does: data from
// share/tnvx, the defaults saved only in the user's folder. And a
// "cmake --install --strip" under another prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e/batch_run.h"
#include "support/config_text.h"
#include "support/program_copy.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace tnvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kOpen = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;

// Every file below `dir` with its size and time, to tell that nothing was
// written there.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    files[e.path().string()] =
        std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
        std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_mode);
  }
  return files;
}

ChildOptions In(const fs::path& dir, std::vector<std::string> prefix = {}) {
  ChildOptions options;
  options.dir = dir;
  options.prefix = std::move(prefix);
  return options;
}

// The package is built once per test program, into its own scratch folder.
class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = MakeTempDir("tnvx-package");
    fs::permissions(scratch_, kOpen);
    const ChildRun cpack = RunChild({TNVX_CPACK, "-G", "DEB", "--config",
                                     std::string(TNVX_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                                     (scratch_ / "out").string()});
    ASSERT_EQ(cpack.status, 0) << cpack.out << cpack.err;
    for (const auto& e : fs::directory_iterator(scratch_ / "out"))
      if (e.path().extension() == ".deb") deb_ = e.path();
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  void SetUp() override { ASSERT_FALSE(deb_.empty()) << "no package was built"; }

  // The package unpacked into a scratch root, as dpkg would install it
  // (owned by root, as dpkg leaves it).
  fs::path Unpack(const std::string& name) const {
    const fs::path root = scratch_ / name;
    const ChildRun run = RunChild({"dpkg-deb", "-x", deb_.string(), root.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    fs::permissions(root, kOpen);
    return root;
  }
  fs::path Folder(const std::string& name) const {
    const fs::path dir = scratch_ / name;
    fs::create_directories(dir);
    fs::permissions(dir, kOpen);
    return dir;
  }

  static inline fs::path scratch_;
  static inline fs::path deb_;
};

// The defaults screen from the main menu: the capture extension typed, the
// rest left as it is, saved (in the user's folder), back at the main menu.
void SaveDefaultExtension(TmuxSession& s, const std::string& extension) {
  s.SendKeys({"d"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Set Up Defaults ")) << s.Dump();
  s.SendText(extension);
  for (int i = 0; i < 10; ++i) s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForTextAt(21, 6, "Shall we Save")) << s.Dump();
  s.SendKeys({"s"});
  ASSERT_TRUE(s.WaitForTextAt(20, 6, "Saving your default configuration to TNVX.CFG in your own"))
      << s.Dump();
  s.SendKeys({"space"});
  ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();
}

TEST_F(PackageTest, LintianFindsNoErrorAndNoWarning) {
  const ChildRun lintian = RunChild({"lintian", "--fail-on", "error,warning", deb_.string()});
  EXPECT_NE(lintian.status, 127) << "scripts/setup-deps installs lintian";
  EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
  for (const std::string& line : SplitLines(lintian.out))
    EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
}

TEST_F(PackageTest, InstallsTheGuideTheLicenceAndTheDataWhereDebianWantsThem) {
  const fs::path root = Unpack("contents");
  const fs::path doc = root / "usr/share/doc/tarnovelle-vx";
  // The README the closing screen speaks of is this repository's README.
  const ChildRun readme = RunChild({"zcat", (doc / "README.md.gz").string()});
  EXPECT_EQ(readme.status, 0);
  EXPECT_EQ(readme.out, ReadFile(fs::path(TNVX_SOURCE_DIR) / "README.md"));
  const std::string copyright = ReadFile(doc / "copyright");
  EXPECT_TRUE(
      copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/"
                            "copyright-format/1.0/\n"));
  EXPECT_NE(copyright.find("The Tarnovelle VX developers"), std::string::npos);
  EXPECT_NE(copyright.find("MIT"), std::string::npos);
  for (const char* data : {"TNVX.HLP", "ris_map.txt"}) {
    EXPECT_EQ(ReadFile(root / "usr/share/tnvx" / data),
              ReadFile(fs::path(TNVX_SOURCE_DIR) / "data" / data))
        << data;
    EXPECT_FALSE(fs::exists(root / "usr/lib/tnvx" / data)) << data;
  }
  EXPECT_TRUE(fs::is_symlink(root / "usr/bin/tnvx"));
  EXPECT_TRUE(fs::is_regular_file(root / "usr/lib/tnvx/tnutil"));
}

// As root, the installed copy still writes nothing below its prefix: the
// defaults go to the user's folder, which the filters then read.
TEST_F(PackageTest, AnInstalledCopyFindsItsFilesAndSavesOnlyInTheUsersFolder) {
  const fs::path root = Unpack("as-root");
  const fs::path work = Folder("root-work");
  const fs::path config = scratch_ / "root-config";
  const auto before = Snapshot(root);

  TmuxSession::Options options;
  options.working_dir = work;
  options.env = {"XDG_CONFIG_HOME=" + config.string()};
  TmuxSession s({(root / "usr/bin/tnvx").string()}, options);
  ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();
  // The help file of share/tnvx.
  s.SendKeys({"F1"});
  ASSERT_TRUE(s.WaitForTextAt(5, 5, " HELP:  Main Menu ")) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextAt(5, 3, " Main Menu ")) << s.Dump();

  ASSERT_NO_FATAL_FAILURE(SaveDefaultExtension(s, "cap"));
  EXPECT_EQ(ReadFile(config / "tnvx/TNVX.CFG"), ConfigText("CAP", {}, {}));

  // The filters start from the user's file.
  s.SendKeys({"c"});
  ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
  s.SendKeys({"1"});
  ASSERT_TRUE(s.WaitForText(".CAP")) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextGone("File to filter:")) << s.Dump();

  // F9 starts the tnutil beside it.
  s.SendKeys({"F9"});
  ASSERT_TRUE(s.WaitForTextAt(2, 3, "File Specification: ")) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextGone("File Specification: ")) << s.Dump();
  ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();
  s.SendKeys({"x"});
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();

  EXPECT_EQ(Snapshot(root), before);
  // The command line's RIS export finds its table in share/tnvx too.
  fs::copy_file(fs::path(TNVX_SOURCE_DIR) / "samples/expected/capture.PRO", work / "capture.PRO");
  const ChildRun ris = RunChild({(root / "usr/bin/tnvx").string(), "ris", "capture.PRO"}, In(work));
  EXPECT_EQ(ris.status, 0) << ris.err;
  EXPECT_TRUE(ReadFile(work / "capture.RIS").starts_with("TY  - ")) << ris.err;
  EXPECT_EQ(Snapshot(root), before);
}

// Another user, a root-owned installation holding defaults for every user:
// the filters use those until the user saves their own, which leaves the
// shared file as it was.
TEST_F(PackageTest, AnotherUserStartsFromTheSharedDefaultsThenFromTheirOwn) {
  if (RunAsNobody("true") != 0) GTEST_SKIP() << "setpriv cannot switch to user 65534 here";
  const fs::path root = Unpack("shared");
  const fs::path shared = root / "usr/lib/tnvx/TNVX.CFG";
  const std::string shared_bytes = ConfigText("ALL", {"L"}, {});
  std::ofstream(shared, std::ios::binary) << shared_bytes;
  fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  const fs::path work = Folder("nobody-work");
  const fs::path config = Folder("nobody-config");
  ASSERT_EQ(::chown(work.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(config.c_str(), 65534, 65534), 0);
  ASSERT_NE(RunAsNobody("touch " + (root / "usr/lib/tnvx/probe").string()), 0)
      << "the installation directory is writable for user 65534";

  TmuxSession::Options options;
  options.working_dir = work;
  options.env = {"XDG_CONFIG_HOME=" + config.string()};
  std::vector<std::string> argv = AsNobody();
  argv.push_back((root / "usr/bin/tnvx").string());
  TmuxSession s(argv, options);
  ASSERT_TRUE(s.WaitForTextAt(16, 4, "C, S, K, R, F, V, D or X")) << s.Dump();
  const auto open_filter = [&] {
    s.SendKeys({"c"});
    ASSERT_TRUE(s.WaitForTextAt(7, 5, " Filter Captured File Sub-Menu ")) << s.Dump();
    s.SendKeys({"1"});
    ASSERT_TRUE(s.WaitForTextAt(7, 45, "File to filter:")) << s.Dump();
  };
  open_filter();
  ASSERT_TRUE(s.WaitForText(".ALL")) << s.Dump();
  s.SendKeys({"Escape"});
  ASSERT_TRUE(s.WaitForTextGone("File to filter:")) << s.Dump();

  ASSERT_NO_FATAL_FAILURE(SaveDefaultExtension(s, "own"));
  EXPECT_EQ(ReadFile(config / "tnvx/TNVX.CFG"), ConfigText("OWN", {}, {}));
  EXPECT_EQ(ReadFile(shared), shared_bytes);

  open_filter();
  ASSERT_TRUE(s.WaitForText(".OWN")) << s.Dump();
  // The command line reads the same file: the user's, which names no types.
  std::vector<std::string> prefix = AsNobody();
  prefix.insert(prefix.end(), {"env", "XDG_CONFIG_HOME=" + config.string()});
  const ChildRun types =
      RunChild({(root / "usr/bin/tnvx").string(), "filter", "--types", "default", "none.txt"},
               In(work, prefix));
  EXPECT_NE(types.err.find("TNVX.CFG names no types"), std::string::npos) << types.err;
}

// "cmake --install --strip" under a prefix of one's choice: stripped
// programs that know themselves installed there.
TEST_F(PackageTest, CmakeInstallStripsAndTheCopyFindsItsFilesUnderAnyPrefix) {
  const fs::path prefix = scratch_ / "opt" / "tarnovelle";
  const ChildRun install =
      RunChild({TNVX_CMAKE, "--install", TNVX_BUILD_DIR, "--prefix", prefix.string(), "--strip"});
  ASSERT_EQ(install.status, 0) << install.out << install.err;
  for (const char* program : {"tnvx", "tnutil"}) {
    const ChildRun sections = RunChild({"readelf", "-S", (prefix / "lib/tnvx" / program).string()});
    EXPECT_EQ(sections.status, 0) << sections.err;
    EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << program << " is not stripped";
    EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos) << program;
  }
  EXPECT_TRUE(fs::exists(prefix / "share/man/man1/tnvx.1.gz"));
  EXPECT_TRUE(fs::exists(prefix / "share/tnvx/ris_map.txt"));
  EXPECT_FALSE(fs::exists(prefix / "share/lintian")) << "lintian's overrides belong to /usr only";

  const fs::path work = Folder("opt-work");
  fs::copy_file(fs::path(TNVX_SOURCE_DIR) / "samples/expected/capture.PRO", work / "capture.PRO");
  const ChildRun ris = RunChild({(prefix / "bin/tnvx").string(), "ris", "capture.PRO"}, In(work));
  EXPECT_EQ(ris.status, 0) << ris.err;
  // Moved elsewhere without share/tnvx it is a folder of one's own, and
  // looks beside itself.
  const fs::path own = Folder("own-folder");
  fs::copy_file(prefix / "lib/tnvx/tnvx", own / "tnvx");
  const ChildRun lost = RunChild({(own / "tnvx").string(), "ris", "capture.PRO"}, In(work));
  EXPECT_NE(lost.err.find((own / "ris_map.txt").string() + ": Error 53 occurred"),
            std::string::npos)
      << lost.err;
}

}  // namespace
}  // namespace tnvx::testing
