// The fault sweep: every operation that writes a file, run on the virtual
// terminal once to count the file operations it reaches, then once for every
// one of them failed in turn (the k-th create, write, rename ... of the run)
// with each of ENOSPC, EIO and EACCES. After every failed run:
//   - the error (its number and its words) was on the screen,
//   - the operation did not report success,
//   - the directory is exactly as before: every existing file byte for byte
//     (an appended file at its old length), no new file, no temporary file.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "console/virtual_terminal.h"
#include "files/files.h"
#include "filters/capture_engine.h"
#include "filters/capture_filters.h"
#include "hardening/fault_sweep.h"
#include "records/rewriter_screens.h"
#include "records/selector.h"
#include "records/sifter.h"
#include "shell/app.h"
#include "shell/commands.h"
#include "shell/config.h"
#include "shell/defaults.h"
#include "support/screen_fixture.h"
#include "ui/error_box.h"
#include "utilities/file_operations.h"
#include "utilities/location_engine.h"
#include "utilities/utility_state.h"

namespace tnvx {
namespace {

namespace fs = std::filesystem;

// Keeps the text of every screen the operation showed (a screen shown more
// than once is kept once), and whether any showed its report of success.
class RecordingTerminal : public VirtualTerminal {
 public:
  void Present(const Screen& screen) override {
    VirtualTerminal::Present(screen);
    std::string text = screen.Dump();
    if (!success_text.empty() && text.find(success_text) != std::string::npos) reported = true;
    if (screens.empty() || screens.back() != text) screens.push_back(std::move(text));
  }
  std::string success_text;
  std::vector<std::string> screens;
  bool reported = false;
};

struct Outcome {
  std::map<std::string, std::string> before, after;
  std::vector<std::string> screens;
  bool reported = false;
  int bells = 0;
  // The file operations reached, in order, and the one that failed.
  std::vector<std::pair<FileOp, std::string>> reached;
  std::string failed_path;
};

// How the operation tells the user that a write failed with `number`.
using ErrorShown = std::function<bool(const std::string& screen, int number)>;

// The main program's error box (or error lines): "Error 61 occurred" and the words.
bool ErrorLines(const std::string& screen, int number) {
  return screen.find(ErrorLine(number)) != std::string::npos &&
         screen.find(ErrorWords(number)) != std::string::npos;
}

// The utilities program's own words for a failed copy or move, or the
// error's words on the line of the file in the list.
bool TransferMessage(const std::string& screen, int number) {
  for (const char* text : {"path not found!", "Disk full on ", "No room for another file on ",
                           "is a READ ONLY file!", "Not Ready!", "Disk Write Protected"})
    if (screen.find(text) != std::string::npos) return true;
  return screen.find("a.txt        " + std::string(ErrorWords(number))) != std::string::npos;
}

bool ListFileMessage(const std::string& screen, int) {
  return screen.find("Unable to create file") != std::string::npos;
}

// One operation that writes: how to set up its directory, the keys that run
// it once (the script then runs dry at its next prompt, a failure's message
// taking one key), the operation, and how it reports success and failure.
struct WritePath {
  const char* name;
  std::function<void(testing::ScratchDir&)> prepare;
  std::string keys;
  std::function<void(App&)> run;
  std::string success_text = {};  // shown only after a success ("": none)
  bool tune = false;              // a success sounds the completion tune
  // Only the file operations on paths containing this are failed (the rest
  // of what the run writes is another operation's); "": all.
  std::string fault_on = {};
  // Files the run writes through another operation, left out of the checks.
  std::vector<std::string> also_written = {};
  ErrorShown error_shown = ErrorLines;
  // A failed sync of the folder after the new file got its name is told as
  // such: the file was written, its folder's entry may not be on disk yet.
  bool says_written = false;
};

void PrintTo(const WritePath& path, std::ostream* os) {
  *os << path.name;
}

// Runs the operation once in a fresh directory; `fail_at`/`kind`/`err`
// choose the fault (fail_at 0: none).
Outcome RunOnce(const WritePath& path, FileOp kind = FileOp::Create, int fail_at = 0, int err = 0) {
  testing::ScratchDir dir;
  path.prepare(dir);
  RecordingTerminal term;
  term.success_text = path.success_text;
  Console con(term);
  App app(con);
  BuildColourSet(app, false);
  app.install_dir = dir.path().string();
  Outcome out;
  out.before = testing::Snapshot(dir.path());
  int seen = 0;
  SetFaultHook([&](FileOp op, const std::string& name) {
    if (name.find(path.fault_on) == std::string::npos) return 0;
    out.reached.emplace_back(op, name);
    if (fail_at > 0 && op == kind && ++seen == fail_at) {
      out.failed_path = name;
      return err;
    }
    return 0;
  });
  term.Keys(path.keys);
  try {
    path.run(app);
    // Returned without waiting: what it left is what the user sees next.
    term.Present(con);
  } catch (const ScriptExhausted&) {
  }
  SetFaultHook({});
  ResetRenameFields();
  out.after = testing::Snapshot(dir.path());
  for (const std::string& name : path.also_written) {
    out.before.erase(name);
    out.after.erase(name);
  }
  out.screens = std::move(term.screens);
  out.reported = term.reported;
  out.bells = term.bells;
  return out;
}

// A capture of `records` records of a few lines each, about 230 bytes a record.
std::string Capture(int records) {
  std::string text = "?t 1-" + std::to_string(records) + "/5\r\n";
  const char types[] = "LSMFK";
  for (int i = 1; i <= records; ++i) {
    // Set numbers have at most three digits.
    text +=
        " " + std::to_string(i % 50 + 1) + "/" + types[i % 5] + "/" + std::to_string(i) + "\r\n";
    text += "TI- A title for record " + std::to_string(i) + " about library automation\r\n";
    text += "AU- Author, An; Other, Some\r\n";
    text += "SO- Journal of Things, vol. " + std::to_string(i % 40) + " (1990), pp. 1-20\r\n";
    text += "AB- A short abstract that runs to a second line and makes the record a\r\n";
    text += "    little longer.\r\n";
    text += "?\r\n";
  }
  return text;
}

const std::string kCapture = Capture(1500);
const std::string kRecords = testing::RecordFile(kCapture);
const std::string kOldRecordFile = "\r\nRecord - 1 \r\n\r\nAn older record file\r\n";

// The utilities program's list of the current directory with `marked` marked,
// and the operation on it.
std::function<void(App&)> OnMarked(std::string marked,
                                   std::function<void(UtilityState&)> operation) {
  return [marked, operation](App& app) {
    UtilityState state(app.con);
    state.list.Load("*.*");
    state.path = ListedPath(CurrentDirectory());
    state.location = ListedLocation(CurrentDirectory(), "*.*");
    for (int i = 1; i <= state.list.Count(); ++i)
      if (state.list.Entry(i).name == marked) state.list.SetMark(i, true);
    operation(state);
  };
}

std::vector<WritePath> WritePaths() {
  const auto capture_and_old = [](testing::ScratchDir& d) {
    d.Write("capture.txt", kCapture);
    d.Write("capture.PRO", kOldRecordFile);
  };
  const auto records = [](testing::ScratchDir& d) { d.Write("rec.PRO", kRecords); };
  const auto utility_files = [](testing::ScratchDir& d) {
    d.Write("a.txt", kCapture);
    d.Write("b.txt", "not marked");
    fs::create_directory(d.path() / "dest");
    d.Write("dest/a.txt", "an older a.txt");
  };
  return {
      {.name = "all types to one file",
       .prepare = capture_and_old,
       .keys = "capture.txt{Enter}x",
       .run = FilterAllTypes,
       .success_text = "Records saved to:",
       .tune = true,
       .says_written = true},
      {.name = "specified types to one file",
       .prepare = capture_and_old,
       .keys = "capture.txt{Enter}2lSx",
       .run = FilterSpecifiedTypes,
       .success_text = "Captured file unaltered:",
       .tune = true,
       .says_written = true},
      {.name = "specified types to separate files",
       .prepare =
           [](testing::ScratchDir& d) {
             d.Write("capture.txt", kCapture);
             d.Write("LONG.PRO", kOldRecordFile);
             d.Write("SHORT.PRO", kOldRecordFile + "short");
           },
       .keys = "capture.txt{Enter}2Llong{Enter}Sshort{Enter}x",
       .run = FilterSeparateFiles,
       .success_text = "Captured file unaltered:",
       .tune = true,
       .says_written = true},
      // The selector saves the index of the file it opens, then writes the select file.
      {.name = "selector index save",
       .prepare = records,
       .keys = "{AltC}rec.PRO{Enter}x",
       .run = SelectRecords,
       .fault_on = "rec.ndx"},
      {.name = "select file",
       .prepare =
           [](testing::ScratchDir& d) {
             d.Write("rec.PRO", kRecords);
             d.Write("hits.sel", "an older select file");
           },
       .keys = "{AltC}rec.PRO{Enter}automation{Enter}{Enter}{Enter}{Enter}hits.sel{Enter}x",
       .run = SelectRecords,
       .tune = true,
       .fault_on = "hits.sel",
       .also_written = {"rec.ndx"}},
      {.name = "sifter index save",
       .prepare =
           [](testing::ScratchDir& d) {
             d.Write("rec.PRO", kRecords);
             d.Write("rec.ndx", "an older index");
           },
       .keys = "{AltC}rec.PRO{Enter}n{F10}x",
       .run = SiftRecords,
       .fault_on = "rec.ndx"},
      {.name = "keep append",
       .prepare =
           [](testing::ScratchDir& d) {
             d.Write("rec.PRO", kRecords);
             d.Write("keep.txt", "Record - 9 \r\n\r\nkept earlier\r\n\r\n");
           },
       .keys = "{AltC}rec.PRO{Enter}kkeep.txt{Enter}x",
       .run = SiftRecords,
       .success_text = "Kept  1 ",
       .fault_on = "keep.txt"},
      {.name = "renumber",
       .prepare =
           [](testing::ScratchDir& d) {
             d.Write("rec.PRO", kRecords);
             d.Write("numbered.PRO", kOldRecordFile);
           },
       .keys = "rec.PRO{Enter}numbered.PRO{Enter}x",
       .run = RenumberRecordFiles,
       .success_text = "Renumbered file",
       .says_written = true},
      {.name = "page breaks",
       .prepare =
           [](testing::ScratchDir& d) {
             d.Write("rec.PRO", kRecords);
             d.Write("rec.BRK", kOldRecordFile);
           },
       .keys = "rec{Enter}2{Enter}x",
       .run = InsertPageBreaksScreen,
       .success_text = "File with page breaks:",
       .tune = true,
       .says_written = true},
      {.name = "reformat",
       .prepare =
           [](testing::ScratchDir& d) {
             d.Write("rec.PRO", kRecords);
             d.Write("rec.FMT", kOldRecordFile);
           },
       .keys = "rec{Enter}x",
       .run = ReformatTaggedRecords,
       .success_text = "Reformatted records saved to:",
       .tune = true,
       .says_written = true},
      {.name = "configuration save",
       .prepare =
           [](testing::ScratchDir& d) {
             d.Write("TNVX.CFG", FormatConfig({"TXT", {"L"}, {"S"}}));
           },
       .keys = "{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}{Enter}Sx",
       .run = SetUpDefaults,
       .says_written = true},
      {.name = "copy from the main program",
       .prepare =
           [](testing::ScratchDir& d) {
             d.Write("capture.txt", kCapture);
             d.Write("copy.txt", "an older copy");
           },
       .keys = "capture.txt{Enter}copy.txt{Enter}x",
       .run = CopyFilesCommand,
       .says_written = true},
      {.name = "rename from the main program",
       .prepare = [](testing::ScratchDir& d) { d.Write("capture.txt", kCapture); },
       .keys = "capture.txt{Enter}renamed.txt{Enter}x",
       .run = RenameFilesCommand},
      {.name = "copy in the utilities program",
       .prepare = utility_files,
       .keys = "dest{Enter}x",
       .run = OnMarked("a.txt", [](UtilityState& s) { CopyMarkedFiles(s, TransferKind::kCopy); }),
       .fault_on = "a.txt",  // not the drive's write test, which offers a retry
       .error_shown = TransferMessage},
      {.name = "move in the utilities program",
       .prepare = utility_files,
       .keys = "dest{Enter}x",
       .run = OnMarked("a.txt", [](UtilityState& s) { CopyMarkedFiles(s, TransferKind::kMove); }),
       .fault_on = "a.txt",  // not the drive's write test, which offers a retry
       .error_shown = TransferMessage},
      {.name = "list file of the utilities program",
       .prepare =
           [](testing::ScratchDir& d) {
             d.Write("a.txt", "a");
             d.Write("LIST.TXT", "an older list");
           },
       .keys = "LIST.TXT{Enter}x",
       .run = OnMarked("a.txt", [](UtilityState& s) { WriteMarkedList(s); }),
       .success_text = "Created.",
       .error_shown = ListFileMessage},
  };
}

// A failure that comes after the new file is complete and in place (the sync
// of its directory, the removal of a moved file's source) leaves the new
// file, and is still reported: the outcome of the clean run is then right too,
// but for a moved file's source, which stays.
bool AfterTheReplacement(FileOp kind, const std::string& failed_path) {
  return (kind == FileOp::Sync &&
          (failed_path.empty() || failed_path.back() == '/' || failed_path == ".")) ||
         kind == FileOp::Remove;
}

class FaultSweep : public ::testing::TestWithParam<WritePath> {
 protected:
  ~FaultSweep() override { SetFaultHook({}); }
};

TEST_P(FaultSweep, EveryFailedWriteIsShownAndLosesNothing) {
  const WritePath& path = GetParam();
  // Unfaulted, the operation works and changes the directory.
  const Outcome clean = RunOnce(path);
  for (const std::string& screen : clean.screens)
    ASSERT_FALSE(path.error_shown(screen, 0) && screen.find("occurred") != std::string::npos)
        << screen;
  ASSERT_NE(clean.after, clean.before) << "the run wrote nothing:\n" << clean.screens.back();
  if (!path.success_text.empty()) {
    ASSERT_TRUE(clean.reported) << clean.screens.back();
  }
  if (path.tune) {
    ASSERT_GT(clean.bells, 0);
  }

  int faults = 0;
  for (FileOp kind : testing::kWriteOps) {
    int reached = 0;
    for (const auto& [op, name] : clean.reached) reached += op == kind;
    for (int k = 1; k <= reached; ++k) {
      for (int err : testing::kFaultErrnos) {
        SCOPED_TRACE(std::string(path.name) + ": " + testing::OpName(kind) + " " +
                     std::to_string(k) + " of " + std::to_string(reached) + " fails with " +
                     std::strerror(err));
        const Outcome o = RunOnce(path, kind, k, err);
        ++faults;
        const int number = ErrnoToDosError(err);
        bool shown = false;
        for (const std::string& screen : o.screens)
          shown = shown || path.error_shown(screen, number);
        EXPECT_TRUE(shown) << "the failure (" << o.failed_path << ") was not shown; last screen:\n"
                           << o.screens.back();
        EXPECT_FALSE(o.reported) << "success was reported";
        if (path.tune) {
          EXPECT_LT(o.bells, clean.bells) << "the completion tune sounded";
        }
        if (AfterTheReplacement(kind, o.failed_path)) {
          std::map<std::string, std::string> expected = clean.after;
          for (const auto& [name, bytes] : o.before)
            if (!clean.after.contains(name)) expected[name] = bytes;  // a moved file's source
          EXPECT_TRUE(o.after == o.before || o.after == expected)
              << testing::Differences(o.before, o.after);
          if (path.says_written && kind == FileOp::Sync && o.after != o.before) {
            bool said = false;
            for (const std::string& screen : o.screens)
              said = said || screen.find(kWrittenNotSynced[0]) != std::string::npos;
            EXPECT_TRUE(said) << "the file written was not told; last screen:\n"
                              << o.screens.back();
          }
        } else {
          EXPECT_TRUE(o.after == o.before) << testing::Differences(o.before, o.after);
        }
      }
    }
  }
  RecordProperty("faults", faults);
  std::printf("%s: %d faults injected\n", path.name, faults);
}

INSTANTIATE_TEST_SUITE_P(WritePaths, FaultSweep, ::testing::ValuesIn(WritePaths()),
                         [](const ::testing::TestParamInfo<WritePath>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace
}  // namespace tnvx
