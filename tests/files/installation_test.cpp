// Where the programs find their files: an installed copy told from a build
// folder or a folder of one's own, the user's configuration folder, and the
// checks and steps a save there needs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "files/files.h"
#include "support/program_copy.h"
#include "support/temp_dir.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;
using testing::DropRootTo65534;
using testing::RunInChild;

class InstallationTest : public ::testing::Test {
 protected:
  InstallationTest() : root_(testing::MakeTempDir("tnvx-installation")) {}
  ~InstallationTest() override {
    SetFaultHook({});
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string Make(const std::string& rel) const {
    fs::create_directories(root_ / rel);
    return (root_ / rel).string();
  }
  std::string Path(const std::string& rel) const { return (root_ / rel).string(); }

  fs::path root_;
};

TEST_F(InstallationTest, AnInstalledCopyIsToldByItsLayout) {
  const InstallLayout layout{"lib/tnvx", "share/tnvx"};
  Make("usr/lib/tnvx");
  Make("usr/share/tnvx");
  Make("opt/mylib/tnvx");
  Make("opt/share/tnvx");
  Make("lonely/lib/tnvx");  // no share/tnvx beside it: a folder of one's own
  Make("build/apps");
  struct Case {
    std::string program_dir;
    InstallLayout layout;
    std::string prefix;  // "" not installed
  };
  const std::vector<Case> cases = {
      {Path("usr/lib/tnvx"), layout, Path("usr")},
      {Path("usr/lib/tnvx"), {"lib/tnvx/", "share/tnvx/"}, Path("usr")},
      {Path("lonely/lib/tnvx"), layout, ""},
      {Path("build/apps"), layout, ""},
      {Path("opt/mylib/tnvx"), layout, ""},  // whole names: mylib is not lib
      {Path("usr/lib/tnvx"), {"libexec/tnvx", "share/tnvx"}, ""},
      {Path("usr/lib/tnvx"), {"", "share/tnvx"}, ""},
      {"", layout, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program_dir + " with " + std::string(c.layout.programs));
    const Installation where = LocateInstallation(c.program_dir, c.layout);
    EXPECT_EQ(where.program_dir, c.program_dir);
    EXPECT_EQ(where.prefix, c.prefix);
    EXPECT_EQ(where.installed(), !c.prefix.empty());
    EXPECT_EQ(where.data_dir, c.prefix.empty() ? c.program_dir : c.prefix + "/share/tnvx");
  }
  // The build folder this test runs from is no installation.
  EXPECT_FALSE(FindInstallation().installed());
  EXPECT_EQ(FindInstallation().data_dir, InstallationDirectory());
}

// Sets (or with nullopt unsets) a variable for the scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(InstallationTest, TheUsersFolderFollowsXdgThenHome) {
  struct Case {
    std::optional<std::string> xdg, home;
    std::string expected;
  };
  // Without HOME the account's own home is used (the tests run as root, or
  // at least as an account with a home).
  const std::string account_home = [] {
    ScopedVariable no_home("HOME", std::nullopt);
    ScopedVariable no_xdg("XDG_CONFIG_HOME", std::nullopt);
    return UserConfigDirectory();
  }();
  ASSERT_FALSE(account_home.empty());
  EXPECT_TRUE(account_home.ends_with("/.config/tnvx")) << account_home;
  const std::vector<Case> cases = {
      {"/x/conf", "/home/ann", "/x/conf/tnvx"},
      {"/x/conf//", "/home/ann", "/x/conf/tnvx"},
      {"", "/home/ann", "/home/ann/.config/tnvx"},
      {std::nullopt, "/home/ann", "/home/ann/.config/tnvx"},
      {std::nullopt, "/home/ann/", "/home/ann/.config/tnvx"},
      // A relative one would move with every change of directory.
      {"conf", "/home/ann", "/home/ann/.config/tnvx"},
      {"/", "/home/ann", "/tnvx"},
      {std::nullopt, "", account_home},
      {std::nullopt, "relative", account_home},
      {std::nullopt, std::nullopt, account_home},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)") + " " + c.home.value_or("(unset)"));
    ScopedVariable xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedVariable home("HOME", c.home);
    EXPECT_EQ(UserConfigDirectory(), c.expected);
  }
}

// Root may write anywhere, so what another user may replace is asked in a
// child that runs as user 65534.
TEST_F(InstallationTest, MayReplaceFileAsksWhatTheUserMay) {
  fs::permissions(root_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const std::string roots = Make("roots");  // root's, 0755
  const std::string own = Make("own");
  ASSERT_EQ(::chown(own.c_str(), 65534, 65534), 0);
  for (const std::string& dir : {roots, own}) {
    std::ofstream(dir + "/file.cfg") << "x";
    ASSERT_EQ(::chown((dir + "/file.cfg").c_str(), dir == own ? 65534 : 0, 0), 0);
  }
  std::ofstream(own + "/locked.cfg") << "x";
  ASSERT_EQ(::chown((own + "/locked.cfg").c_str(), 0, 0), 0);
  ::chmod((own + "/locked.cfg").c_str(), 0644);
  fs::create_symlink(own + "/file.cfg", own + "/link.cfg");
  fs::create_directory(own + "/dir.cfg");

  struct Case {
    std::string path;
    bool may;       // user 65534
    bool root_may;  // root ignores permissions, not what a file is
  };
  const std::vector<Case> cases = {
      {roots + "/file.cfg", false, true},  // the directory is root's
      {roots + "/new.cfg", false, true},  {own + "/file.cfg", true, true},
      {own + "/new.cfg", true, true},     {own + "/link.cfg", true, true},
      {own + "/locked.cfg", false, true},  // root's file, though the directory is ours
      {own + "/dir.cfg", false, false},   {own + "/missing/new.cfg", false, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(MayReplaceFile(cases[i].path), cases[i].root_may);
    const int status = RunInChild([&] {
      if (!DropRootTo65534()) return 2;
      return MayReplaceFile(cases[i].path) == cases[i].may ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
  }
}

TEST_F(InstallationTest, MakeDirectoriesMakesEveryMissingOnePrivate) {
  const std::string deep = Path("home/ann/.config/tnvx");
  Make("home");
  const mode_t old_mask = ::umask(022);
  EXPECT_TRUE(MakeDirectories(deep));
  ::umask(old_mask);
  EXPECT_EQ(DosErrorNumber(), 0);
  for (const char* rel : {"home/ann", "home/ann/.config", "home/ann/.config/tnvx"}) {
    struct stat st {};
    ASSERT_EQ(::stat(Path(rel).c_str(), &st), 0) << rel;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << rel;
  }
  EXPECT_TRUE(MakeDirectories(deep));  // there already
  EXPECT_TRUE(MakeDirectories(deep + "/"));

  // A file in the way, a failure the system reports.
  std::ofstream(Path("home/plain")) << "x";
  EXPECT_FALSE(MakeDirectories(Path("home/plain/tnvx")));
  EXPECT_NE(DosErrorNumber(), 0);
  std::vector<std::string> asked;
  SetFaultHook([&](FileOp op, const std::string& path) {
    if (op != FileOp::MakeDirectory) return 0;
    asked.push_back(path);
    return EACCES;
  });
  EXPECT_FALSE(MakeDirectories(Path("home/bob/.config/tnvx")));
  EXPECT_EQ(DosErrorNumber(), 75);
  EXPECT_EQ(asked, (std::vector<std::string>{Path("home/bob")}));
  EXPECT_FALSE(fs::exists(Path("home/bob")));
  SetFaultHook(
      [](FileOp op, const std::string&) { return op == FileOp::MakeDirectory ? ENOSPC : 0; });
  EXPECT_FALSE(MakeDirectories(Path("home/carl")));
  EXPECT_EQ(DosErrorNumber(), 61);
}

}  // namespace
}  // namespace tnvx
