/*
 * Drives the three filter screens with key strings and checks what a user would find afterwards:
 * screen text and colours, bells, the record files on disk and app.current_record_file. A test
 * writes a capture into the scratch directory, gives Run the keys and a call of one filter, then
 * inspects the state left behind. Run returns true when the keys made the filter return, as Esc
 * does, and false when they ran out with a screen still waiting. Disk failures come from a hook
 * set with SetFaultHook, which must be cleared again, or from real obstacles such as folders, a
 * FIFO and file ownership.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>

#include "files/files.h"
#include "files/text.h"
#include "filters/capture_filters.h"
#include "shell/config.h"
#include "support/program_copy.h"
#include "support/screen_fixture.h"
#include "ui/field_names.h"

namespace tnvx {
namespace {

// The last line gets its CR LF too, so a trailing "" in the list means a blank line at the end of
// the file: {"a", ""} gives a CR LF CR LF.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

// One L record, opened after a prompt and closed by one.
const std::string kOneRecord = Lines({"?t 1/5", " 1/L/3", "Title one", "?"});
// The blank line at the end comes from the closing prompt; a record that ends with the file has
// none, as the stray carriage return test shows.
const std::string kOneRecordPro = Lines({"", "Record - 1 ", "", "Title one", ""});

// L, S and M records; the S record is closed by a message, the M one by a prompt.
const std::string kThreeTypes = Lines({"?t 1-3/5", " 1/L/3", "Long text", "? t 2", " 2/S/1",
                                       "Short text", ">>> message", " 3/M/2", "Medium text", "?"});

// Two L records and one S record, for separate files.
const std::string kTwoLongOneShort = Lines(
    {"?t 1-3/5", " 1/L/3", "Long one", "?", " 2/S/1", "Short one", "?", " 3/L/4", "Long two", "?"});

// Three lines and no header such as 1/L/3, so a filter reads the capture to its end and finds
// nothing to keep.
const std::string kNoRecords = Lines({"?t 1/5", ">>> nothing found", "?"});

// Shared base of the tests here. The fault hook is set through a free function and would outlive
// its test, so the destructor clears it; a test that an ASSERT stops early would otherwise pass
// its fault, and references to dead locals, on to the next one.
class FilterScreenTest : public testing::ScreenTest {
 protected:
  ~FilterScreenTest() override { SetFaultHook({}); }

  // Names in the scratch directory, so a left-over temporary file shows.
  std::set<std::string> Files() const {
    // Folders and FIFOs are listed like files, but the contents of subfolders are not.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.insert(e.path().filename().string());
    return names;
  }

  // The members of d are, in order, the default extension, the types for one file and the types
  // for separate files. A file written between two calls of Run counts for the second one.
  void WriteConfig(const FilterDefaults& d) { dir.Write("TNVX.CFG", FormatConfig(d)); }
};

// ---- all record types to one file ----------------------------------------------

TEST_F(FilterScreenTest, HelpTopicsOfEachPromptAndQuestion) {
  // Only the titles are checked, so numbered lines will do as the help text.
  std::string help;
  for (int i = 1; i <= 130; ++i) help += "line " + std::to_string(i) + "\r\n";
  dir.Write("TNVX.HLP", help);
  dir.Write("capture.txt", kThreeTypes);
  const struct {
    void (*filter)(App&);
    // With false, F1 is pressed at the file name prompt. With true the question about the default
    // types must come up first, which takes an accepted name and a configuration that holds types.
    bool with_defaults;
    const char* keys;
    const char* title;
  } cases[] = {
      {FilterAllTypes, false, "{F1}", " HELP:  Filter All Captured Types to One File "},
      {FilterSpecifiedTypes, false, "{F1}", " HELP:  Filter Specified Captured Types To One File "},
      {FilterSeparateFiles, false, "{F1}",
       " HELP:  Filter Specified Captured Types to Separate Files "},
      {FilterSpecifiedTypes, true, "capture{Enter}{F1}",
       " HELP:  Use Default Configuration, Specified Types to One File "},
      {FilterSeparateFiles, true, "capture{Enter}{F1}",
       " HELP:  Use Default Configuration, Specified Types to Separate Files "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    // The configuration stays in the directory for the cases after it. Its TXT extension is why
    // the keys need only "capture" to name capture.txt.
    if (c.with_defaults) WriteConfig({"TXT", {"L", "", "", "", ""}, {"L", "", "", "", ""}});
    EXPECT_FALSE(Run(c.keys, [&] { c.filter(app); }));
    EXPECT_TRUE(HasText(7, 5, c.title));
  }
}

TEST_F(FilterScreenTest, AllTypesWritesRecordFileAndReports) {
  dir.Write("capture.txt", kOneRecord);
  EXPECT_FALSE(Run("capture.txt{Enter}", [&] { FilterAllTypes(app); }));
  EXPECT_EQ(dir.Read("capture.PRO"), kOneRecordPro);
  EXPECT_TRUE(HasText(5, 44, " Filter Captured Search Files "));
  EXPECT_TRUE(HasText(7, 45, "File to filter:"));
  EXPECT_TRUE(HasText(11, 45, "Processing:  line number"));
  // kOneRecord has four lines and one header, so the counters end at 4 and 1.
  EXPECT_TRUE(HasText(11, 71, " 4 "));
  EXPECT_TRUE(HasText(12, 58, "record number"));
  EXPECT_TRUE(HasText(12, 71, " 1 "));
  EXPECT_TRUE(HasText(14, 45, "Records saved to:"));
  // Names are shown in capitals, while the file keeps the letters of the input's name: capture.PRO
  // on disk is CAPTURE.PRO here.
  EXPECT_TRUE(HasText(15, 45, "CAPTURE.PRO"));
  EXPECT_EQ(AttrAt(15, 45), 13);
  EXPECT_TRUE(HasText(17, 45, "Captured search file unaltered:"));
  EXPECT_TRUE(HasText(18, 45, "CAPTURE.TXT"));
  EXPECT_EQ(term.bells, 1);
}

TEST_F(FilterScreenTest, AllTypesNumbersEveryRecordInOneSequence) {
  dir.Write("capture.txt", kThreeTypes);
  EXPECT_FALSE(Run("capture.txt{Enter}", [&] { FilterAllTypes(app); }));
  // The first record of the capture has one blank line before its heading and each later one has
  // two. With the blank that closes the record before, three lie between two records.
  EXPECT_EQ(dir.Read("capture.PRO"),
            Lines({"", "Record - 1 ", "", "Long text", "", "", "", "Record - 2 ", "", "Short text",
                   "", "", "", "Record - 3 ", "", "Medium text", ""}));
  EXPECT_TRUE(HasText(12, 71, " 3 "));
}

TEST_F(FilterScreenTest, LeavingSetsCurrentRecordFileToTheFileOnDisk) {
  std::filesystem::create_directory(dir.path() / "data");
  // What is typed may differ from the disk in case and may use a backslash. The result follows the
  // spelling on disk, with the extension replaced or added: DATA\CAP0312 leads to
  // data/cap0312.PRO.
  const struct {
    const char* on_disk;
    const char* typed;
    const char* expected;
  } cases[] = {
      {"capture.txt", "capture.txt", "capture.PRO"},
      {"capture", "CAPTURE", "capture.PRO"},
      {"data/cap0312", "DATA\\CAP0312", "data/cap0312.PRO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    dir.Write(c.on_disk, kOneRecord);
    EXPECT_TRUE(Run(std::string(c.typed) + "{Enter}{Esc}", [&] { FilterAllTypes(app); }));
    EXPECT_EQ(app.current_record_file, c.expected);
    EXPECT_EQ(dir.Read(c.expected), kOneRecordPro);
  }
}

TEST_F(FilterScreenTest, LeavingAtOnceEmptiesCurrentRecordFile) {
  for (auto filter : {FilterAllTypes, FilterSpecifiedTypes, FilterSeparateFiles}) {
    // Set beforehand, so that a filter which leaves the value alone is caught.
    app.current_record_file = "old.PRO";
    EXPECT_TRUE(Run("{Esc}", [&] { filter(app); }));
    EXPECT_EQ(app.current_record_file, "");
  }
}

TEST_F(FilterScreenTest, RefusedNamesShowTheirMessage) {
  // Each row of a box is a case of its own and repeats the whole run. An extension that merely
  // begins with PRO, in small letters too, is refused. A missing name of 25 characters is cut to
  // its last 12, LONGNAME.TXT.
  const struct {
    const char* typed;
    int row, col;
    const char* text;
  } cases[] = {
      {"*.txt", 11, 47, "The wildcards * and ? do not"},
      {"cap?.txt", 12, 47, "work here."},
      {"report.prox", 11, 47, "The input file must not have"},
      {"report.prox", 12, 47, "a .PRO extension.  Tarnovelle"},
      {"report.prox", 18, 47, "Press any key to continue ..."},
      {"averyveryverylongname.txt", 11, 45, "LONGNAME.TXT does not exist in the"},
      {"averyveryverylongname.txt", 12, 45, "current or specified subdirectory"},
  };
  // The file exists, so it is refused for its extension and not for being missing.
  dir.Write("report.prox", kOneRecord);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_FALSE(Run(std::string(c.typed) + "{Enter}", [&] { FilterAllTypes(app); }));
    EXPECT_TRUE(HasText(c.row, c.col, c.text));
  }
  // Looks at the screen the last case left, so a case with a missing name must stay at the end of
  // the table.
  EXPECT_EQ(AttrAt(11, 45), 12);  // the missing name
  EXPECT_EQ(Files(), std::set<std::string>{"report.prox"});
}

TEST_F(FilterScreenTest, RefusedNameEmptiesTheField) {
  WriteConfig({"TXT", {}, {}});
  // The star lands in front of the filled-in .TXT and makes the name a wildcard; x only closes the
  // box.
  EXPECT_FALSE(Run("*{Enter}x", [&] { FilterAllTypes(app); }));
  EXPECT_TRUE(HasText(9, 45, ".TXT "));  // emptied, then filled with the default again
  EXPECT_TRUE(HasText(10, 45, "    "));  // the box is gone
}

TEST_F(FilterScreenTest, ZeroRecordsKeepsAnOlderRecordFile) {
  dir.Write("capture.txt", kNoRecords);
  dir.Write("capture.PRO", "older records\r\n");
  // No key follows the name, so the box is still up for the checks below. The later runs add x to
  // close it and reach the report.
  EXPECT_FALSE(Run("capture.txt{Enter}", [&] { FilterAllTypes(app); }));
  EXPECT_TRUE(HasText(14, 13, "Zero Records:  The filter has not recognized any records"));
  EXPECT_EQ(AttrAt(14, 13), 14);
  EXPECT_TRUE(HasText(15, 13, "in the search file.  The most likely cause is filtering"));
  EXPECT_TRUE(HasText(19, 13, "The zero-length output file will be deleted."));
  EXPECT_TRUE(HasText(21, 13, "Press any key to continue ..."));

  // The older file is left as it was, and the report says so.
  EXPECT_FALSE(Run("capture.txt{Enter}x", [&] { FilterAllTypes(app); }));
  EXPECT_TRUE(HasText(14, 45, "No record file written;  "));
  EXPECT_TRUE(HasText(15, 45, "kept as it was:  "));
  EXPECT_TRUE(HasText(16, 45, "CAPTURE.PRO"));
  EXPECT_EQ(AttrAt(16, 45), kTitle);
  EXPECT_TRUE(HasText(17, 45, "Captured search file unaltered:"));
  EXPECT_TRUE(HasText(18, 45, "CAPTURE.TXT"));
  EXPECT_EQ(dir.Read("capture.PRO"), "older records\r\n");
  EXPECT_EQ(Files(), (std::set<std::string>{"capture.txt", "capture.PRO"}));
  EXPECT_EQ(term.bells, 0);

  // Without an older file the report tells of the deleted empty output.
  std::filesystem::remove(dir.path() / "capture.PRO");
  EXPECT_FALSE(Run("capture.txt{Enter}x", [&] { FilterAllTypes(app); }));
  EXPECT_TRUE(HasText(14, 45, "Zero-length file deleted:"));
  EXPECT_TRUE(HasText(15, 45, "CAPTURE.PRO"));
  // This row held the kept file's name in the report above; with no older file it must be blank.
  EXPECT_TRUE(HasText(16, 45, "           "));
  EXPECT_EQ(Files(), (std::set<std::string>{"capture.txt"}));
}

TEST_F(FilterScreenTest, RunAfterZeroRecordsReplacesTheStandingReport) {
  std::string long_capture = kNoRecords;
  // With the three lines of kNoRecords this makes 1203, a four-digit count that the later count of
  // 4 has to cover completely.
  for (int i = 0; i < 1200; ++i) long_capture += "noise\r\n";
  dir.Write("averylongcapture.txt", long_capture);
  dir.Write("c.txt", kOneRecord);
  // Both runs belong to one visit, with x closing the box between them, so the second report is
  // drawn over the first.
  EXPECT_FALSE(Run("averylongcapture.txt{Enter}xc.txt{Enter}", [&] { FilterAllTypes(app); }));
  // Nothing of the longer numbers and names of the zero-record run is left.
  EXPECT_TRUE(HasText(11, 70, "  4      "));
  EXPECT_TRUE(HasText(14, 45, "Records saved to:         "));
  EXPECT_TRUE(HasText(15, 45, "C.PRO              "));
  EXPECT_TRUE(HasText(18, 45, "C.TXT              "));
}

TEST_F(FilterScreenTest, BinaryInputIsFilteredWithoutRecords) {
  // The length of 10 is needed because the literal starts with a zero byte, at which a plain C
  // string would end. The /L/ among the control bytes must not pass for a header, and the 5000
  // zero bytes hold no line end.
  dir.Write("dump.bin", std::string("\0\x01\xff/L/\0\0 7", 10) + std::string(5000, '\0'));
  EXPECT_FALSE(Run("dump.bin{Enter}", [&] { FilterAllTypes(app); }));
  EXPECT_TRUE(HasText(14, 13, "Zero Records:  "));
}

TEST_F(FilterScreenTest, ConfigurationDecidesTheFirstField) {
  // No configuration file exists yet, so the field starts empty; 112 is the attribute of its
  // cells.
  EXPECT_FALSE(Run("", [&] { FilterAllTypes(app); }));
  EXPECT_TRUE(HasText(9, 45, "   "));
  EXPECT_EQ(AttrAt(9, 45), 112);

  WriteConfig({"TXT", {}, {}});
  dir.Write("capture.txt", kOneRecord);
  EXPECT_FALSE(Run("", [&] { FilterAllTypes(app); }));
  EXPECT_TRUE(HasText(9, 45, ".TXT "));
  // Typed in front of the pre-filled extension; the name is found in any case.
  EXPECT_TRUE(Run("capture{Enter}{Esc}", [&] { FilterAllTypes(app); }));
  EXPECT_EQ(app.current_record_file, "capture.PRO");

  // An empty default extension leaves the field empty, so a typed name is
  // used as typed (not "capture.txt.").
  std::filesystem::remove(dir.path() / "capture.PRO");
  // Writes a configuration whose extension is empty, which is a different case from having no file
  // at all, as at the start of the test.
  WriteConfig({});
  EXPECT_FALSE(Run("", [&] { FilterAllTypes(app); }));
  EXPECT_TRUE(HasText(9, 45, "   "));
  EXPECT_TRUE(Run("capture.txt{Enter}{Esc}", [&] { FilterAllTypes(app); }));
  // The earlier capture.PRO was removed, so what is read here was written by the last run.
  EXPECT_EQ(dir.Read("capture.PRO"), kOneRecordPro);
}

TEST_F(FilterScreenTest, FileFailuresShowTheErrorBoxAndWriteNothing) {
  std::filesystem::create_directory(dir.path() / "capdir");
  // Opening a FIFO for reading normally blocks until a writer appears. The test has none, so a
  // filter that opened it that way would hang instead of showing the box.
  ASSERT_EQ(::mkfifo((dir.path() / "capfifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    FileOp op;
    // A positive value is the errno the hook returns for op. The other two inject nothing and pick
    // a real obstacle by its name: 0 the folder capdir, -1 the FIFO.
    int err;
    // The box has numbers of its own instead of errno values: EACCES and a folder given as input
    // both show 75, ENOSPC shows 61.
    const char* error_line;
    const char* words;
    const char* file;
  } cases[] = {
      {"read-only directory", FileOp::Create, EACCES, "Error 75 occurred", "Access denied",
       "CAPTURE.PRO"},
      {"disk full", FileOp::Write, ENOSPC, "Error 61 occurred", "Disk is full", "CAPTURE.PRO"},
      {"input unreadable", FileOp::Open, EACCES, "Error 75 occurred", "Access denied",
       "CAPTURE.TXT"},
      {"input is a directory", FileOp::Open, 0, "Error 75 occurred", "Access denied", "CAPDIR"},
      {"input is a FIFO", FileOp::Open, -1, "Error 54 occurred", "Not a regular file", "CAPFIFO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are written anew, so that every case starts from the same capture and the same
    // older record file.
    dir.Write("capture.txt", kOneRecord);
    dir.Write("capture.PRO", "older records\r\n");
    SetFaultHook(
        [&](FileOp op, const std::string&) { return op == c.op && c.err > 0 ? c.err : 0; });
    const std::string typed = c.err == 0 ? "capdir" : c.err < 0 ? "capfifo" : "capture.txt";
    EXPECT_FALSE(Run(typed + "{Enter}", [&] { FilterAllTypes(app); }));
    // The hook refers to c, which ends with this turn of the loop, so it is cleared within the
    // turn.
    SetFaultHook({});
    EXPECT_TRUE(HasText(13, 47, c.error_line));
    EXPECT_TRUE(HasText(14, 47, c.words));
    EXPECT_TRUE(HasText(15, 47, c.file));  // the box names the file that failed
    EXPECT_EQ(AttrAt(15, 47), kErrorName);
    EXPECT_TRUE(HasText(16, 47, "Press any key to continue ..."));
    EXPECT_FALSE(HasText(14, 45, "Records saved to:"));
    EXPECT_EQ(dir.Read("capture.PRO"), "older records\r\n");
    EXPECT_EQ(Files(), (std::set<std::string>{"capdir", "capfifo", "capture.txt", "capture.PRO"}));
    EXPECT_EQ(term.bells, 0);
  }
  // After the box the prompt comes back with an empty field.
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Create ? EACCES : 0; });
  // Only x is added to the keys: it closes the box, and the name typed before must be gone from
  // the field.
  EXPECT_FALSE(Run("capture.txt{Enter}x", [&] { FilterAllTypes(app); }));
  SetFaultHook({});
  EXPECT_TRUE(HasText(9, 45, "           "));
  EXPECT_TRUE(HasText(13, 47, "   "));
}

// A rename the system itself refuses, not the fault seam: a folder put at the
// record file's name while the run went on. The error box names the file,
// nothing reports success, no hidden file is left; with several files the
// one renamed already gets its old contents back.
TEST_F(FilterScreenTest, ARenameTheSystemRefusesShowsTheErrorBoxAndKeepsTheOldFiles) {
  struct Case {
    const char* what;
    void (*filter)(App&);
    const char* keys;
    const char* folder;  // made at this name when its rename is asked
    // Names expected afterwards, the folder included. Temporary files would show up as extra
    // names.
    std::set<std::string> files;
  };
  const Case cases[] = {
      {"one file",
       FilterAllTypes,
       "capture.txt{Enter}",
       "capture.PRO",
       {"capture.txt", "capture.PRO", "LONG.PRO"}},
      {"the second of two",
       FilterSeparateFiles,
       "capture.txt{Enter}2Llong{Enter}Sshort{Enter}",
       "SHORT.PRO",
       {"capture.txt", "LONG.PRO", "SHORT.PRO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The capture and LONG.PRO are restored for each case. In the first case LONG.PRO is a
    // bystander; in the second it is an output renamed before SHORT.PRO fails.
    dir.Write("capture.txt", kTwoLongOneShort);
    dir.Write("LONG.PRO", "older long\r\n");
    std::set<std::string> renames;
    // Returns 0 in every case, so no fault is injected: the real rename goes ahead and fails
    // because a folder now has the target's name. Asking for the same name again does no harm
    // here, as create_directory reports no error for a folder that exists.
    SetFaultHook([&](FileOp op, const std::string& path) {
      if (op != FileOp::Rename) return 0;
      renames.insert(std::filesystem::path(path).filename());
      if (path.ends_with(c.folder)) std::filesystem::create_directory(dir.path() / c.folder);
      return 0;
    });
    EXPECT_FALSE(Run(c.keys, [&] { c.filter(app); }));
    SetFaultHook({});
    // Proves that the run got as far as the rename, so the error box below was not caused by
    // something earlier.
    EXPECT_TRUE(renames.contains(c.folder));
    EXPECT_TRUE(HasText(13, 47, "Error 75 occurred")) << Dump();
    EXPECT_TRUE(HasText(14, 47, "Access denied"));
    EXPECT_TRUE(HasText(15, 47, ToUpper(c.folder)));
    EXPECT_FALSE(HasText(14, 45, "Records saved to:"));
    EXPECT_FALSE(HasText(19, 54, "Captured file unaltered:"));
    EXPECT_EQ(term.bells, 0);
    // The new output must not have ended up inside the folder.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / c.folder));
    EXPECT_EQ(dir.Read("LONG.PRO"), "older long\r\n");
    EXPECT_EQ(Files(), c.files);
    // Clears the name for the next case, whose expected set has no capture.PRO.
    std::filesystem::remove(dir.path() / c.folder);
  }
}

// For a user who is not root, a sticky folder open to all (as /tmp is) where
// the old record files are another user's: the system would refuse to rename
// over them, so they are refused before the run, as files the user may not
// replace, and nothing is left beside them.
TEST_F(FilterScreenTest, AnotherUsersFileInAStickyFolderIsRefusedAndKeptAsItWas) {
  dir.Write("capture.txt", kTwoLongOneShort);
  dir.Write("capture.PRO", "older records\r\n");
  dir.Write("LONG.PRO", "older long\r\n");  // the user's own
  dir.Write("SHORT.PRO", "older short\r\n");
  // With the sticky bit, a file in the folder may be renamed over or deleted only by its owner,
  // the folder's owner or a privileged process, however open the file's own mode is.
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  // Everyone may write to the three files, so a refusal cannot come from their modes. The bare
  // names work because the scratch directory is the current one.
  for (const char* name : {"capture.PRO", "LONG.PRO", "SHORT.PRO"})
    ASSERT_EQ(::chmod(name, 0666), 0);
  // LONG.PRO goes to the user the child turns into; the other two keep their owner.
  ASSERT_EQ(::chown("LONG.PRO", 65534, 65534), 0);
  // The change of user happens in a child, so this process keeps its rights for the checks and the
  // clean-up. The child reports by number: 100 when the user could not be changed, 1 for the
  // failed all-types check, 2 for the separate files one, 0 when both held.
  const int failed_check = testing::RunInChild([&] {
    if (!testing::DropRootTo65534()) return 100;
    // Wants the error box with the given name and also the absence of both success reports.
    const auto refused = [&](const char* name) {
      return HasText(13, 47, "Error 75 occurred") && HasText(14, 47, "Access denied") &&
             HasText(15, 47, name) && !HasText(14, 45, "Records saved to:") &&
             !HasText(19, 54, "Captured file unaltered:");
    };
    Run("capture.txt{Enter}", [&] { FilterAllTypes(app); });
    if (!refused("CAPTURE.PRO")) return 1;
    // LONG.PRO could be replaced but SHORT.PRO could not. The run must stop before either is
    // touched, which the unchanged LONG.PRO proves below.
    Run("capture.txt{Enter}2Llong{Enter}Sshort{Enter}", [&] { FilterSeparateFiles(app); });
    if (!refused("SHORT.PRO")) return 2;
    return 0;
  });
  EXPECT_EQ(failed_check, 0);
  EXPECT_EQ(dir.Read("capture.PRO"), "older records\r\n");
  EXPECT_EQ(dir.Read("LONG.PRO"), "older long\r\n");
  EXPECT_EQ(dir.Read("SHORT.PRO"), "older short\r\n");
  EXPECT_EQ(Files(),
            (std::set<std::string>{"capture.txt", "capture.PRO", "LONG.PRO", "SHORT.PRO"}));
  ::chmod(dir.path().c_str(), 0700);
}

// ---- specified types to one file ---------------------------------------------------

TEST_F(FilterScreenTest, SpecifiedTypesKeepsChosenTypesInOneSequence) {
  dir.Write("capture.txt", kThreeTypes);
  // The letter fields take one character, so each ends without Enter.
  EXPECT_FALSE(Run("capture.txt{Enter}2lS", [&] { FilterSpecifiedTypes(app); }));
  // The M record is left out and takes no number. The small l typed for the first type counts as
  // L.
  EXPECT_EQ(dir.Read("capture.PRO"), Lines({"", "Record - 1 ", "", "Long text", "", "", "",
                                            "Record - 2 ", "", "Short text", ""}));
  EXPECT_TRUE(HasText(11, 3, " Specified Types to One File "));
  EXPECT_TRUE(HasText(13, 4, "How many types, 1 to 5?"));
  EXPECT_TRUE(HasText(15, 18, "Types    File"));
  // Slot n has row 15 + n in the table, so the first type is on row 16 and a fifth would be on row
  // 20.
  EXPECT_TRUE(HasText(16, 4, "First type    L        CAPTURE.PRO"));
  EXPECT_TRUE(HasText(17, 4, "Second type   S        CAPTURE.PRO"));
  EXPECT_TRUE(HasText(15, 43, "Records    Processing:"));
  EXPECT_TRUE(HasText(16, 42, " 1 "));
  EXPECT_TRUE(HasText(17, 42, " 1 "));
  // kThreeTypes has ten lines, and the whole capture is read although its last record is not
  // wanted.
  EXPECT_TRUE(HasText(16, 57, "line number      10 "));
  // Every recognised header counts, the M one too.
  EXPECT_TRUE(HasText(17, 57, "record number    3 "));
  EXPECT_TRUE(HasText(19, 54, "Captured file unaltered:"));
  EXPECT_TRUE(HasText(20, 54, "CAPTURE.TXT"));
  EXPECT_EQ(term.bells, 1);
  EXPECT_TRUE(Run("{Esc}", [&] { FilterSpecifiedTypes(app); }));
  EXPECT_EQ(app.current_record_file, "");  // nothing written on this visit
}

TEST_F(FilterScreenTest, SpecifiedTypesLeavingAfterRunSetsCurrentRecordFile) {
  dir.Write("capture.txt", kThreeTypes);
  // The count 1 and the letter S end their fields by themselves, so the Esc that follows already
  // belongs to the prompt after the run.
  EXPECT_TRUE(Run("capture.txt{Enter}1S{Esc}", [&] { FilterSpecifiedTypes(app); }));
  EXPECT_EQ(app.current_record_file, "capture.PRO");
}

TEST_F(FilterScreenTest, NextFileOfTheVisitKeepsTheCountAndAsksTheTypes) {
  dir.Write("capture.txt", kThreeTypes);
  // The second name leads straight to the type question, so S comes without a count before it.
  EXPECT_FALSE(Run("capture.txt{Enter}1Lcapture.txt{Enter}S", [&] { FilterSpecifiedTypes(app); }));
  EXPECT_TRUE(HasText(11, 3, " Specified Types to One File "));
  EXPECT_TRUE(HasText(13, 30, " 1 "));
  // The second run wrote the file anew, so the L record is gone. Two blank lines come first
  // because the S record is not the first in the capture, even though it is the first one kept.
  EXPECT_EQ(dir.Read("capture.PRO"), Lines({"", "", "Record - 1 ", "", "Short text", ""}));
  // One bell for each finished run.
  EXPECT_EQ(term.bells, 2);
}

TEST_F(FilterScreenTest, FunctionKeysAtTheCountAndTypeQuestionsAnswerNothing) {
  dir.Write("capture.txt", kThreeTypes);
  // After a zero-record run the type field still holds K; F2 must not take it.
  EXPECT_FALSE(
      Run("capture.txt{Enter}1Kxcapture.txt{Enter}{F2}", [&] { FilterSpecifiedTypes(app); }));
  // If F2 were taken as an answer, the K in the field would start another run without records and
  // bring this box up.
  EXPECT_FALSE(HasText(14, 13, "Zero Records:"));
  EXPECT_TRUE(HasText(16, 18, "K"));
  EXPECT_EQ(AttrAt(16, 18), 112);
  EXPECT_EQ(term.bells, 0);

  // N at the defaults question leaves the typed count in its field; F5 must not take it.
  WriteConfig({"TXT", {}, {}});
  // The configuration names no types, so 2 answers the count, n turns the defaults down, and the
  // count is asked again with the 2 still standing in its field when F5 arrives.
  EXPECT_FALSE(Run("capture{Enter}2n{F5}", [&] { FilterSpecifiedTypes(app); }));
  EXPECT_TRUE(HasText(13, 30, "2"));
  EXPECT_EQ(AttrAt(13, 30), 112);
  // The table of types is not drawn yet, which shows that the count is still the open question.
  EXPECT_FALSE(HasText(15, 18, "Types"));
}

TEST_F(FilterScreenTest, CountBelowOneIsAskedAgain) {
  dir.Write("capture.txt", kThreeTypes);
  // Each bad count is followed by 1, which answers the repeated question. A single row in the
  // table shows that the 1 was the count used.
  for (const char* count : {"0", "{Enter}"}) {
    SCOPED_TRACE(count);
    EXPECT_FALSE(
        Run(std::string("capture.txt{Enter}") + count + "1", [&] { FilterSpecifiedTypes(app); }));
    EXPECT_TRUE(HasText(16, 4, "First type   "));
    EXPECT_FALSE(HasText(17, 4, "Second type"));
  }
}

TEST_F(FilterScreenTest, CountAboveFiveAsksForFiveTypes) {
  dir.Write("capture.txt", kThreeTypes);
  EXPECT_FALSE(Run("capture.txt{Enter}7", [&] { FilterSpecifiedTypes(app); }));
  EXPECT_TRUE(HasText(13, 42, "Only 1 to 5 types can be used."));
  // 7 is brought down to 5, so the last type question is on row 15 + 5.
  EXPECT_TRUE(HasText(20, 4, "Fifth type  "));
}

TEST_F(FilterScreenTest, TypeLettersOutsideLsmfkAreRefused) {
  dir.Write("capture.txt", kThreeTypes);
  // x is refused, so l is the answer to the same question.
  EXPECT_FALSE(Run("capture.txt{Enter}1xl", [&] { FilterSpecifiedTypes(app); }));
  EXPECT_TRUE(HasText(16, 18, "L "));
  EXPECT_EQ(dir.Read("capture.PRO"), Lines({"", "Record - 1 ", "", "Long text", ""}));
}

TEST_F(FilterScreenTest, SameLetterTwiceCountsOnlyTheFirstSlot) {
  dir.Write("capture.txt", kThreeTypes);
  EXPECT_FALSE(Run("capture.txt{Enter}2LL", [&] { FilterSpecifiedTypes(app); }));
  // The only L record is counted in the first slot. The cell of the second stays blank and does
  // not repeat the 1.
  EXPECT_TRUE(HasText(16, 42, " 1 "));
  EXPECT_TRUE(HasText(17, 42, "   "));
}

TEST_F(FilterScreenTest, DefaultTypesFromTheConfiguration) {
  WriteConfig({"TXT", {"L", "", "S", "", ""}, {}});
  dir.Write("capture.txt", kThreeTypes);
  // y: the defaults L, (empty), S are used; the count is the last non-empty one.
  EXPECT_FALSE(Run("capture{Enter}", [&] { FilterSpecifiedTypes(app); }));
  // Two types are set, but S stands third, so the count has to be 3 for its slot to be reached.
  EXPECT_TRUE(HasText(13, 30, " 3 "));
  EXPECT_TRUE(HasText(20, 42, "Use default type configuration?"));
  EXPECT_EQ(AttrAt(20, 42), 14);
  EXPECT_FALSE(Run("capture{Enter}y", [&] { FilterSpecifiedTypes(app); }));
  EXPECT_TRUE(HasText(16, 18, "L "));
  // The empty second slot keeps its row, so S is on row 18 and is not moved up to 17.
  EXPECT_TRUE(HasText(18, 18, "S "));
  EXPECT_TRUE(HasText(16, 42, " 1 "));
  EXPECT_TRUE(HasText(18, 42, " 1 "));
  EXPECT_EQ(dir.Read("capture.PRO"), Lines({"", "Record - 1 ", "", "Long text", "", "", "",
                                            "Record - 2 ", "", "Short text", ""}));
  // n: the count and the types are asked.
  EXPECT_FALSE(Run("capture{Enter}n1M", [&] { FilterSpecifiedTypes(app); }));
  // The configured L and S must play no part once the defaults are turned down; the M record is
  // numbered from 1.
  EXPECT_EQ(dir.Read("capture.PRO"), Lines({"", "", "Record - 1 ", "", "Medium text", ""}));
}

TEST_F(FilterScreenTest, SpecifiedTypesZeroRecords) {
  dir.Write("capture.txt", kThreeTypes);
  // The capture has L, S and M records, so asking for K finds headers but nothing to keep.
  EXPECT_FALSE(Run("capture.txt{Enter}1K", [&] { FilterSpecifiedTypes(app); }));
  EXPECT_TRUE(HasText(14, 13, "Zero Records:  "));
  EXPECT_TRUE(HasText(16, 13, "The filter has not recognized any records of the types"));
  EXPECT_TRUE(HasText(18, 13, "output file(s) will be deleted."));
  EXPECT_EQ(term.bells, 0);
  EXPECT_EQ(Files(), std::set<std::string>{"capture.txt"});
}

// ---- specified types to separate files -----------------------------------------------

TEST_F(FilterScreenTest, SeparateFilesNumberEachFileFromOne) {
  dir.Write("capture.txt", kTwoLongOneShort);
  // Set beforehand, because this filter must empty the value even after a finished run, as the end
  // of the test checks.
  app.current_record_file = "old.PRO";
  EXPECT_FALSE(
      Run("capture.txt{Enter}2Llong{Enter}Sshort.x{Enter}", [&] { FilterSeparateFiles(app); }));
  // Records 1 and 3 of the capture become 1 and 2 in this file, since each file has its own count.
  EXPECT_EQ(dir.Read("LONG.PRO"), Lines({"", "Record - 1 ", "", "Long one", "", "", "",
                                         "Record - 2 ", "", "Long two", ""}));
  // The blank lines before a heading follow the place in the capture, not in the file: this S
  // record comes second there, so it has two.
  EXPECT_EQ(dir.Read("SHORT.PRO"), Lines({"", "", "Record - 1 ", "", "Short one", ""}));
  EXPECT_TRUE(HasText(11, 3, " Specified Types to Separate Files"));
  EXPECT_TRUE(HasText(15, 18, "Types    Files"));
  // Typed output names are turned to capitals and end in .PRO whatever was typed: long gives
  // LONG.PRO, short.x gives SHORT.PRO.
  EXPECT_TRUE(HasText(16, 4, "First type    L        LONG.PRO"));
  EXPECT_TRUE(HasText(17, 4, "Second type   S        SHORT.PRO"));
  EXPECT_TRUE(HasText(16, 42, " 2 "));
  EXPECT_TRUE(HasText(17, 42, " 1 "));
  EXPECT_TRUE(HasText(20, 54, "CAPTURE.TXT"));
  EXPECT_EQ(term.bells, 1);
  EXPECT_TRUE(Run("capture.txt{Enter}1Llong{Enter}{Esc}", [&] { FilterSeparateFiles(app); }));
  // Differs from the one-file filters, which leave the name of the written file here after a run.
  EXPECT_EQ(app.current_record_file, "");
}

TEST_F(FilterScreenTest, SeparateFilesKeepAnEmptyOutput) {
  dir.Write("capture.txt", kOneRecord);
  EXPECT_FALSE(
      Run("capture.txt{Enter}2Llong{Enter}Sshort{Enter}", [&] { FilterSeparateFiles(app); }));
  EXPECT_EQ(dir.Read("LONG.PRO"), kOneRecordPro);
  EXPECT_TRUE(dir.Exists("SHORT.PRO"));
  // Empty but kept, because the run did find a record for the other type. Outputs are deleted when
  // no type has any, as a later test checks.
  EXPECT_EQ(dir.Read("SHORT.PRO"), "");
}

TEST_F(FilterScreenTest, SeparateFilesRefuseTheSameNameTwice) {
  dir.Write("capture.txt", kOneRecord);
  EXPECT_FALSE(
      Run("capture.txt{Enter}2Labc{Enter}SABC.X{Enter}", [&] { FilterSeparateFiles(app); }));
  // The names are compared in their final form: abc and ABC.X would both become ABC.PRO.
  EXPECT_TRUE(HasText(16, 43, "While filtering to separate files,"));
  EXPECT_TRUE(HasText(17, 43, "please specify different file"));
  EXPECT_TRUE(HasText(18, 43, "names for each record type."));
  // After the key the name is asked again, and a new one is taken.
  EXPECT_FALSE(Run("capture.txt{Enter}2Labc{Enter}SABC.X{Enter}xdef{Enter}",
                   [&] { FilterSeparateFiles(app); }));
  EXPECT_TRUE(dir.Exists("ABC.PRO"));
  EXPECT_TRUE(dir.Exists("DEF.PRO"));
}

TEST_F(FilterScreenTest, SeparateFilesZeroRecordsDeleteEveryOutput) {
  dir.Write("capture.txt", kNoRecords);
  EXPECT_FALSE(
      Run("capture.txt{Enter}2Llong{Enter}Sshort{Enter}", [&] { FilterSeparateFiles(app); }));
  EXPECT_TRUE(HasText(14, 13, "Zero Records:  "));
  EXPECT_TRUE(HasText(20, 13, "Press any key to continue ..."));
  // This filter rings when it finds no records, while the other two are expected to stay silent in
  // that case.
  EXPECT_EQ(term.bells, 1);  // before the key
  EXPECT_EQ(Files(), std::set<std::string>{"capture.txt"});
}

TEST_F(FilterScreenTest, SeparateFilesCreateFailureLeavesNoFile) {
  dir.Write("capture.txt", kOneRecord);
  // The fault hits the creation of the output, so the run must end in the box with no name added
  // to the directory.
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Create ? EACCES : 0; });
  EXPECT_FALSE(Run("capture.txt{Enter}1Llong{Enter}", [&] { FilterSeparateFiles(app); }));
  SetFaultHook({});
  EXPECT_TRUE(HasText(13, 47, "Error 75 occurred"));
  EXPECT_EQ(Files(), std::set<std::string>{"capture.txt"});
  EXPECT_EQ(term.bells, 0);
}

TEST_F(FilterScreenTest, SeparateFilesDefaultsAskOnlyTheNames) {
  WriteConfig({"TXT", {}, {"S", "L", "", "", ""}});
  dir.Write("capture.txt", kTwoLongOneShort);
  // y accepts S and L together with their count, so the only other keys are the two names, in the
  // order of the slots: short for S, long for L.
  EXPECT_FALSE(Run("capture{Enter}yshort{Enter}long{Enter}", [&] { FilterSeparateFiles(app); }));
  // The question about the defaults must be wiped from its line once it is answered.
  EXPECT_TRUE(HasText(21, 42, "                                      "));
  EXPECT_EQ(dir.Read("SHORT.PRO"), Lines({"", "", "Record - 1 ", "", "Short one", ""}));
  EXPECT_TRUE(HasText(17, 42, " 2 "));
}

}  // namespace
}  // namespace tnvx

// ---- what a new user ran into ---------------------------------------------------------

namespace tnvx {
namespace {

TEST_F(FilterScreenTest, AHandEditedLongExtensionStillLetsEveryKeyThrough) {
  // 40 characters on line 4 would overfill the 33-cell field.
  dir.Write("TNVX.CFG", FormatConfig({std::string(40, 'X'), {}, {}}));
  for (void (*filter)(App&) : {FilterAllTypes, FilterSpecifiedTypes, FilterSeparateFiles}) {
    EXPECT_FALSE(Run("", [&] { filter(app); }));
    // The dot and 32 letters fill the 33 cells; the other 8 of the 40 letters are cut off.
    EXPECT_TRUE(HasText(9, 45, "." + std::string(32, 'X')));
    // Each key gets a run of its own, because either one leaves the screen by itself.
    EXPECT_TRUE(Run("{Esc}", [&] { filter(app); }));
    EXPECT_TRUE(Run("{F7}", [&] { filter(app); }));
  }
}

TEST_F(FilterScreenTest, StrayCarriageReturnsBecomeBlanksThroughTheWholeFilter) {
  // CR CR LF, a line of one CR, a CR inside a line and a last line ending in a lone CR.
  dir.Write("capture.txt", "?t 1/5\r\n 1/L/3\r\nfirst\r\r\n\r\r\nmid\rdle\r\nlast\r");
  EXPECT_FALSE(Run("capture.txt{Enter}", [&] { FilterAllTypes(app); }));
  // The CR right before LF belongs to the line end and every other CR becomes a blank: first CR CR
  // LF gives "first ", CR CR LF gives " ". The last line ends with the file, so it gets a CR LF,
  // but no blank line closes the record.
  EXPECT_EQ(dir.Read("capture.PRO"),
            Lines({"", "Record - 1 ", "", "first ", " ", "mid dle", "last "}));
}

TEST_F(FilterScreenTest, AFullDiskStopsTheRunAtOnce) {
  std::string capture;
  // 100,000 records of two lines, one prompt and 300,000 lines of noise make 500,001 lines. The
  // records come first, so there is output to write from the start.
  for (int i = 1; i <= 100000; ++i) capture += " 1/L/" + std::to_string(i) + "\r\nTI- text\r\n";
  capture += "?\r\n";
  for (int i = 0; i < 300000; ++i) capture += "noise after the records\r\n";
  dir.Write("capture.txt", capture);
  // Creating the file still works; only the first write to it fails.
  SetFaultHook([](FileOp op, const std::string&) { return op == FileOp::Write ? ENOSPC : 0; });
  EXPECT_FALSE(Run("capture.txt{Enter}", [&] { FilterAllTypes(app); }));
  SetFaultHook({});
  EXPECT_TRUE(HasText(13, 47, "Error 61 occurred"));
  // The line number shows where the run stopped: near the start, not at line 500,001.
  const int64_t stopped = NumericValue(TextAt(11, 71, 9));
  EXPECT_GT(stopped, 0);
  // The limit is loose because output may be gathered before the first write. It still catches a
  // run that reports the failure only after reading everything.
  EXPECT_LT(stopped, 20000) << Dump();
  EXPECT_EQ(Files(), std::set<std::string>{"capture.txt"});
}

TEST_F(FilterScreenTest, NumbersAndNamesStayInsideTheWindow) {
  // More than a million lines, and a long input name.
  std::string capture = "?\r\n 1/L/1\r\nTI- one\r\n?\r\n";
  // With the four lines above this makes 1,100,004, a count of seven digits.
  for (int i = 0; i < 1100000; ++i) capture += "x\r\n";
  const std::string name = "a-rather-long-capture-name-01.txt";  // 33 characters
  dir.Write(name, capture);
  // The output's name, cut to its room, in the table before the run.
  const std::string output = "A-RATHER-LONG-CAPTURE-NAME-01.PRO";
  // n must not exceed the length of text: the subtraction would wrap round and substr would throw.
  const auto last = [](const std::string& text, size_t n) { return text.substr(text.size() - n); };
  // A name that fills the field ends it without Enter.
  EXPECT_FALSE(Run(name + "1", [&] { FilterSpecifiedTypes(app); }));
  // The sentence starts at column 42 and takes 20 cells before the name. The last 18 letters of
  // the name then end at column 79, just inside the frame.
  EXPECT_TRUE(HasText(17, 42, "will be filtered to " + last(output, 18))) << Dump();
  // 14 letters from column 27 end at column 40, which leaves one blank before the text at 42.
  EXPECT_TRUE(HasText(16, 27, last(output, 14) + " "));  // up to the help text at 42
  // 179 is the vertical line of the PC character set. Text that ran too far would have overwritten
  // the frame here.
  EXPECT_EQ(con.At(17, 80).ch, 179);

  EXPECT_FALSE(Run(name + "1L", [&] { FilterSpecifiedTypes(app); }));
  for (int row = 12; row <= 21; ++row) EXPECT_EQ(con.At(row, 80).ch, 179) << "row " << row;
  // Seven digits from column 73 end at column 79, the last cell inside the frame.
  EXPECT_TRUE(HasText(16, 73, "1100004")) << Dump();
  // The last 26 letters from column 54 likewise end at column 79.
  EXPECT_TRUE(HasText(20, 54, last("A-RATHER-LONG-CAPTURE-NAME-01.TXT", 26)));
  EXPECT_EQ(dir.Read("a-rather-long-capture-name-01.PRO"),
            Lines({"", "Record - 1 ", "", "TI- one", ""}));

  // The all-types filter's counts and report.
  EXPECT_FALSE(Run(name, [&] { FilterAllTypes(app); }));
  for (int row = 6; row <= 19; ++row) EXPECT_EQ(con.At(row, 80).ch, 179) << "row " << row;
  EXPECT_TRUE(HasText(11, 71, " 1100004 "));
  // The all-types report has room for all 33 letters from column 45, so the name is not cut here.
  EXPECT_TRUE(HasText(15, 45, "A-RATHER-LONG-CAPTURE-NAME-01.PRO"));
}

TEST_F(FilterScreenTest, SeparateFilesAskAgainForANameOfBlanks) {
  dir.Write("capture.txt", kOneRecord);
  // The blanks must not be taken as an answer, since they would leave an output without a name.
  EXPECT_FALSE(Run("capture.txt{Enter}1L   {Enter}", [&] { FilterSeparateFiles(app); }));
  EXPECT_TRUE(HasText(16, 27, "        "));
  EXPECT_EQ(AttrAt(16, 27), kField);  // still asking
  EXPECT_FALSE(Run("capture.txt{Enter}1L   {Enter}long{Enter}", [&] { FilterSeparateFiles(app); }));
  EXPECT_EQ(dir.Read("LONG.PRO"), kOneRecordPro);
  EXPECT_EQ(Files(), (std::set<std::string>{"capture.txt", "LONG.PRO"}));
}

TEST_F(FilterScreenTest, SeparateFilesReplaceNothingWhenOneOutputFails) {
  dir.Write("capture.txt", kTwoLongOneShort);
  dir.Write("LONG.PRO", "older long\r\n");
  dir.Write("SHORT.PRO", "older short\r\n");
  // Only SHORT.PRO fails, so LONG.PRO could be written in full. That it keeps its old text shows
  // that no file is replaced while another output can still fail.
  SetFaultHook([](FileOp op, const std::string& path) {
    return op == FileOp::Write && path.ends_with("SHORT.PRO") ? ENOSPC : 0;
  });
  EXPECT_FALSE(
      Run("capture.txt{Enter}2Llong{Enter}Sshort{Enter}", [&] { FilterSeparateFiles(app); }));
  SetFaultHook({});
  EXPECT_TRUE(HasText(13, 47, "Error 61 occurred"));
  EXPECT_TRUE(HasText(15, 47, "SHORT.PRO"));  // the box names the file
  EXPECT_EQ(dir.Read("LONG.PRO"), "older long\r\n");
  EXPECT_EQ(dir.Read("SHORT.PRO"), "older short\r\n");
  EXPECT_EQ(Files(), (std::set<std::string>{"capture.txt", "LONG.PRO", "SHORT.PRO"}));
}

}  // namespace
}  // namespace tnvx

namespace tnvx {
namespace {

// Names on disk are UTF-8; the screens show and take their PC letters.
TEST_F(FilterScreenTest, NamesWithLettersOutsideAsciiAreShownPickedAndTyped) {
  // The accented letter takes two bytes on disk but a single cell, code 130, on the screen.
  const std::string cafe = "caf\xc3\xa9.txt";  // café.txt
  dir.Write(cafe, kOneRecord);
  // Picked from the list: shown with the PC letter (130), used on disk whole.
  EXPECT_FALSE(Run("{F5}", [&] { FilterAllTypes(app); }));
  EXPECT_TRUE(HasText(12, 47, "caf\x82.txt"));
  // The first Enter picks the name into the field without starting the run; a second one, as in
  // the next call, starts it.
  EXPECT_FALSE(Run("{F5}{Enter}", [&] { FilterAllTypes(app); }));
  EXPECT_TRUE(HasText(9, 45, "caf\x82.txt "));
  EXPECT_FALSE(Run("{F5}{Enter}{Enter}", [&] { FilterAllTypes(app); }));
  EXPECT_EQ(dir.Read("caf\xc3\xa9.PRO"), kOneRecordPro);
  EXPECT_TRUE(HasText(15, 45, "CAF\x82.PRO "));
  EXPECT_TRUE(HasText(18, 45, "CAF\x82.TXT "));
  std::filesystem::remove(dir.path() / "caf\xc3\xa9.PRO");

  // Typed with the PC letter: the same file.
  EXPECT_TRUE(Run("caf\x82.txt{Enter}{Esc}", [&] { FilterAllTypes(app); }));
  EXPECT_EQ(dir.Read("caf\xc3\xa9.PRO"), kOneRecordPro);
  // Compared after FileSystemName has turned the value into the form used on disk, where the
  // letter is UTF-8 again.
  EXPECT_EQ(FileSystemName(app.current_record_file), "caf\xc3\xa9.PRO");
}

TEST_F(FilterScreenTest, ANameThePcSetCannotShowIsChosenAndUsedWhole) {
  const std::string name = "\xe6\x97\xa5\xe6\x9c\xac.txt";  // two CJK letters
  dir.Write(name, kOneRecord);
  EXPECT_FALSE(Run("{F5}{Enter}", [&] { FilterAllTypes(app); }));
  // Each of the two letters takes three bytes but shows as one kStandIn character. The shown text
  // no longer tells which letters they were, so the run below can only succeed if the real name is
  // kept beside it.
  EXPECT_TRUE(HasText(9, 45, std::string(2, kStandIn) + ".txt "));
  EXPECT_FALSE(Run("{F5}{Enter}{Enter}", [&] { FilterAllTypes(app); }));
  EXPECT_EQ(dir.Read("\xe6\x97\xa5\xe6\x9c\xac.PRO"), kOneRecordPro);
  EXPECT_TRUE(HasText(15, 45, std::string(2, kStandIn) + ".PRO "));
}

}  // namespace
}  // namespace tnvx

namespace tnvx {
namespace {

// Address space in use now, from /proc/self/statm (pages).
size_t AddressSpaceBytes() {
  // The first number in statm is the total size of the process in pages. If it cannot be read,
  // pages is 0 and so is the result.
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A line that does not fit in memory: the error box, no output, the prompt
// again. Run in a child whose address space is limited.
TEST_F(FilterScreenTest, ALineTooLongForMemoryShowsTheErrorBox) {
  {
    // The stream lives in a block of its own, so the file is flushed and closed before the fork.
    std::ofstream big(dir.path() / "big.txt", std::ios::binary);
    big << "?\r\n 1/L/1\r\n";
    const std::string block(1 << 20, 'x');
    // 160 blocks of 1 MiB without a line end make one line of 160 MiB, far above the 48 MiB the
    // child may still add.
    for (int i = 0; i < 160; ++i) big << block;
    big << "\r\n?\r\n";
  }
  // The limit holds for the whole process and could not simply be raised again, so it is set in a
  // child and the other tests keep their memory.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Taken from the size in use now, since the process already occupies an amount that differs
    // from one system to another.
    const rlim_t limit = AddressSpaceBytes() + (48u << 20);
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    // A failed EXPECT in the child would not reach the parent, so each check has a bit of its own.
    // All seven add up to 127, which fits into an exit status; 6, for example, means that both the
    // error number and its words were missing.
    int result = 0;
    const bool waited = Run("big.txt{Enter}", [&] { FilterAllTypes(app); });
    if (waited) result |= 1;  // the box must wait for a key
    if (!HasText(13, 47, "Error 8 occurred")) result |= 2;
    if (!HasText(14, 47, "Not enough memory")) result |= 4;
    if (!HasText(15, 47, "BIG.TXT")) result |= 8;
    // After the key: the prompt again, and nothing written.
    if (Run("x", [&] { FilterAllTypes(app); })) result |= 16;
    if (!HasText(7, 45, "File to filter:")) result |= 32;
    if (Files() != std::set<std::string>{"big.txt"}) result |= 64;
    // Ends the child without running destructors or exit handlers, so it does not carry on as a
    // second copy of the test program.
    _exit(result);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status to read, so this must hold before the bits are
  // looked at.
  ASSERT_TRUE(WIFEXITED(status)) << "the program ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tnvx
