// The manual pages: man's own format without a warning, and in step with
// the commands and options the programs take.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "batch/command.h"
#include "e2e/batch_run.h"
#include "utilities/command_line_engine.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;
using testing::ChildRun;
using testing::RunChild;

const fs::path kMan = fs::path(TNVX_SOURCE_DIR) / "man";

// A page that can't be opened fails the test here but doesn't stop it: the text comes back empty,
// and the caller's searches then fail too.
std::string Page(const std::string& name) {
  std::ifstream in(kMan / name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ManPagesTest, FormatWithoutWarnings) {
  for (const char* page : {"tnvx.1", "tnutil.1"}) {
    SCOPED_TRACE(page);
    const std::string path = (kMan / page).string();
    // -ww: every warning; -z: format, show nothing.
    const ChildRun groff = RunChild({"groff", "-man", "-ww", "-z", path});
    EXPECT_EQ(groff.status, 0) << "groff (scripts/setup-deps installs groff-base)";
    // groff can warn and still exit with 0, so its error output must be empty as well.
    EXPECT_EQ(groff.err, "");
    // The NAME line as man's index reads it.
    const ChildRun lexgrog = RunChild({"lexgrog", path});
    EXPECT_EQ(lexgrog.status, 0) << lexgrog.out << lexgrog.err;
    // Cuts the page name at its first dot, so "tnvx.1" gives "tnvx" and the search below is for :
    // "tnvx - in lexgrog's output.
    const std::string program = std::string(page).substr(0, std::string(page).find('.'));
    EXPECT_NE(lexgrog.out.find(": \"" + program + " - "), std::string::npos) << lexgrog.out;
  }
}

TEST(ManPagesTest, TnvxDescribesEveryCommand) {
  const std::string page = Page("tnvx.1");
  // The search wants the bold name right after a .TP line, so a command merely mentioned in
  // running text doesn't count as described.
  for (const batch::Command& c : batch::Commands())
    EXPECT_NE(page.find(".TP\n\\fB" + std::string(c.name) + "\\fR"), std::string::npos) << c.name;
  for (const char* file : {"TNVX.CFG", "TNVX.HLP", "ris_map.txt"})
    EXPECT_NE(page.find(".I " + std::string(file) + "\n"), std::string::npos) << file;
}

TEST(ManPagesTest, TnutilDescribesEveryOption) {
  const std::string page = Page("tnutil.1");
  int options = 0;
  for (std::string_view line : UtilityUsageLines()) {
    // "  /H - High resolution."
    if (!line.starts_with("  /")) continue;
    ++options;
    // Skips the two leading spaces and keeps the slash and its letter: "  /H - High resolution."
    // gives "/H".
    const std::string option(line.substr(2, 2));
    EXPECT_NE(page.find(".B " + option + "\n"), std::string::npos) << option;
  }
  // Without this count, a change in the layout of the usage lines could leave the loop matching
  // nothing and still passing. Adding an option means raising it.
  EXPECT_EQ(options, 6);
  for (const char* option : {"\\-\\-help", "\\-\\-version", "\\-\\-"})
    EXPECT_NE(page.find(".B " + std::string(option) + "\n"), std::string::npos) << option;
}

}  // namespace
}  // namespace tnvx
