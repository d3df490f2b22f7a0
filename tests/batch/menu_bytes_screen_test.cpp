// The batch command line writes what the menu operation writes for the same
// choices: each operation is run once from its screen (on the virtual
// terminal) and once as a command (the built program, started beside the
// same TNVX.CFG), and the files they leave are compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/batch_run.h"
#include "filters/capture_filters.h"
#include "records/rewriter_screens.h"
#include "records/selector.h"
#include "records/sifter.h"
#include "shell/config.h"
#include "support/program_copy.h"
#include "support/screen_fixture.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;
using testing::ChildRun;
using testing::RunChild;

const fs::path kSamples = fs::path(TNVX_SOURCE_DIR) / "samples";

// One operation told twice: `keys` must carry the screen from its first prompt until `operation`
// returns, and `command` holds the words after the program name, which Check puts in front.
struct Case {
  const char* what;
  FilterDefaults config;  // written as TNVX.CFG when `with_config`
  bool with_config;
  const char* keys;
  std::function<void(App&)> operation;
  std::vector<std::string> command;
};

// Check runs the screen, then the command, and calls Changes after each. As Changes also undoes
// what it finds, both runs and all later cases start from the files the test put there.
class MenuBytesTest : public testing::ScreenTest {
 protected:
  // The program beside TNVX.CFG: the scratch directory is the menus'
  // installation directory too.
  MenuBytesTest() { fs::copy_file(TNVX_BIN, dir.path() / "tnvx"); }

  // The copy keeps its file name, so keys and commands can name it without a folder. Copying a
  // name that is already there throws.
  void Copy(const fs::path& from) const { fs::copy_file(from, dir.path() / from.filename()); }

  // Every file of the directory and its bytes.
  std::map<std::string, std::string> Snapshot() const {
    // The copied program is left out, so its bytes are neither read nor compared.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename() != "tnvx")
        files[e.path().filename()] = dir.Read(e.path().filename().string());
    return files;
  }
  // The files a run wrote (a new file, or new bytes in an old one), and
  // the directory put back as it was.
  std::map<std::string, std::string> Changes() {
    // Bytes decide, not the act of writing: a file rewritten with the same content does not count
    // as changed.
    std::map<std::string, std::string> now = Snapshot(), changed;
    for (const auto& [name, bytes] : now) {
      const auto was = before_.find(name);
      if (was == before_.end() || was->second != bytes) changed[name] = bytes;
    }
    // Without this step the second run would start from the first one's output. In "renumber onto
    // itself" the command would then get the tagged.PRO that the screen had already rewritten.
    for (const auto& [name, bytes] : changed) {
      if (before_.contains(name)) {
        dir.Write(name, before_.at(name));
      } else {
        fs::remove(dir.path() / name);
      }
    }
    return changed;
  }

  void Check(const Case& c) {
    SCOPED_TRACE(c.what);
    // Takes away what an earlier case may have left; removing a missing file is no error. The new
    // TNVX.CFG is written before the snapshot, so it is there for both runs and does not count as
    // a change.
    fs::remove(dir.path() / "TNVX.CFG");
    if (c.with_config) dir.Write("TNVX.CFG", FormatConfig(c.config));
    before_ = Snapshot();
    Run(c.keys, [&] { c.operation(app); });
    const auto menu = Changes();
    std::vector<std::string> argv = {(dir.path() / "tnvx").string()};
    argv.insert(argv.end(), c.command.begin(), c.command.end());
    testing::ChildOptions options;
    // The command runs inside the scratch directory, so its relative names mean the same files as
    // the names typed on the screen.
    options.dir = dir.path();
    const ChildRun run = RunChild(argv, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto batch = Changes();
    // If the keys went astray and nothing was written, a command that also wrote nothing would
    // otherwise compare as equal.
    EXPECT_FALSE(menu.empty()) << Dump();
    std::string menu_names, batch_names;
    for (const auto& [name, bytes] : menu) menu_names += name + " ";
    for (const auto& [name, bytes] : batch) batch_names += name + " ";
    // Both maps are sorted by name, so equal sets give equal strings, and a failure prints the two
    // lists side by side.
    EXPECT_EQ(menu_names, batch_names);
    for (const auto& [name, bytes] : menu) {
      // ASSERT rather than EXPECT: at() below would throw for a name the command did not write.
      ASSERT_TRUE(batch.contains(name)) << name;
      // Comparing inside EXPECT_TRUE keeps whole files out of the failure message.
      EXPECT_TRUE(batch.at(name) == bytes) << name << " differs";
    }
  }

  // Set once per case and left alone between the two runs, so both calls of Changes measure
  // against the same state.
  std::map<std::string, std::string> before_;
};

TEST_F(MenuBytesTest, Filters) {
  Copy(kSamples / "capture.txt");
  Copy(kSamples / "tagged.cap");
  const Case cases[] = {
      {"all types", {}, false, "capture.txt{Enter}", FilterAllTypes, {"filter", "capture.txt"}},
      // The command line adds the extension as TNVX.CFG holds it.
      {"all types, the default extension",
       {"txt", {}, {}},
       true,
       "capture{Enter}",
       FilterAllTypes,
       {"filter", "capture"}},
      {"chosen types",
       {},
       false,
       "capture.txt{Enter}3lSf",
       FilterSpecifiedTypes,
       {"filter", "--types", "lSf", "capture.txt"}},
      {"default types",
       {"", {"L", "", "M", "", ""}, {}},
       true,
       "capture.txt{Enter}y",
       FilterSpecifiedTypes,
       {"filter", "--types", "default", "capture.txt"}},
      {"the same letter twice",
       {},
       false,
       "capture.txt{Enter}2SS",
       FilterSpecifiedTypes,
       {"filter", "--types=SS", "capture.txt"}},
      {"separate files",
       {},
       false,
       "capture.txt{Enter}3Llong{Enter}Sshort.x{Enter}Kkw{Enter}",
       FilterSeparateFiles,
       {"filter", "--separate", "L=long,s=short.x,K=kw", "capture.txt"}},
      {"separate files, default types",
       {"", {}, {"S", "L", "", "", ""}},
       true,
       "capture.txt{Enter}yshort{Enter}long{Enter}",
       FilterSeparateFiles,
       {"filter", "--separate", "short,long", "capture.txt"}},
      {"separate files, an empty one",
       {},
       false,
       "tagged.cap{Enter}2Llong{Enter}Mmed{Enter}",
       FilterSeparateFiles,
       {"filter", "--separate", "L=long,M=med", "tagged.cap"}},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(MenuBytesTest, Rewriters) {
  Copy(kSamples / "expected" / "capture.PRO");
  Copy(kSamples / "expected" / "tagged.PRO");
  const Case cases[] = {
      {"renumber",
       {},
       false,
       "capture.PRO{Enter}renumbered{Enter}",
       RenumberRecordFiles,
       {"renumber", "capture.PRO", "renumbered"}},
      // The menus find a file named in other capitals; the command line
      // takes the name on disk.
      {"renumber, a name in capitals",
       {},
       false,
       "TAGGED.PRO{Enter}Copy Of{Enter}",
       RenumberRecordFiles,
       {"renumber", "tagged.PRO", "Copy Of"}},
      {"page breaks",
       {},
       false,
       "capture{Enter}3{Enter}",
       InsertPageBreaksScreen,
       {"breaks", "capture.PRO", "3"}},
      {"page breaks, 0 a page",
       {},
       false,
       "capture{Enter}0{Enter}",
       InsertPageBreaksScreen,
       {"breaks", "capture.PRO", "0"}},
      {"reformat", {}, false, "tagged{Enter}", ReformatTaggedRecords, {"reformat", "tagged.PRO"}},
      {"reformat, untagged records",
       {},
       false,
       "capture{Enter}",
       ReformatTaggedRecords,
       {"reformat", "capture.PRO"}},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(MenuBytesTest, RecordTools) {
  Copy(kSamples / "expected" / "capture.PRO");
  // The output file of the "keep" case exists beforehand, so both ways must treat an existing file
  // alike.
  dir.Write("keep.txt", "kept before\r\n");
  // In the selector an empty Enter closes a nest, so "nothing" is followed by one to end nest 1
  // and two more to pass nests 2 and 3. The "keep" keys trace to 2 5 2 10: n goes to record 2, k
  // keeps it and moves to 3, nn reaches 5, Alt-K keeps it and moves to 6, pppp goes back to 2,
  // Alt-K keeps that again, and l then Alt-K keeps record 10. The file name is typed only once, at
  // the first k.
  const Case cases[] = {
      // The selector writes the index file at once; Esc at the first term leaves.
      {"index",
       {},
       false,
       "{AltC}capture.PRO{Enter}{Esc}",
       SelectRecords,
       {"index", "capture.PRO"}},
      {"select, three nests",
       {},
       false,
       "{AltC}capture.PRO{Enter}library{Enter}automat*{Enter}{Enter}"
       "public{Enter}catalog*{Enter}{Enter}rural{Enter}{Enter}sel.txt{Enter}",
       SelectRecords,
       {"select", "capture.PRO", "--nest1", "library,automat*", "--nest2", "public,catalog*",
        "--nest3", "rural", "-o", "sel.txt"}},
      {"select, no hit",
       {},
       false,
       "{AltC}capture.PRO{Enter}nothing{Enter}{Enter}{Enter}{Enter}none.txt{Enter}",
       SelectRecords,
       {"select", "--nest1=nothing", "capture.PRO", "-o", "none.txt"}},
      // Keep (K) then Keep Express (Alt-K), each moving on to the next record.
      {"keep",
       {},
       false,
       "{AltC}capture.PRO{Enter}nkkeep.txt{Enter}nn{AltK}pppp{AltK}l{AltK}",
       SiftRecords,
       {"keep", "capture.PRO", "2", "5", "2", "10", "-o", "keep.txt"}},
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace
}  // namespace tnvx
