// The sifter: a record file shown one record at a time, with keys to page through the
// records, scroll a record, jump, save the index and keep records.
#include "records/sifter.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/input_field.h"
#include "console/key_bindings.h"
#include "console/keys.h"
#include "console/layout.h"
#include "files/text.h"
#include "records/keep.h"
#include "records/record_prompt.h"
#include "shell/commands.h"
#include "shell/file_names.h"
#include "shell/frame.h"
#include "shell/help.h"
#include "shell/read_field.h"
#include "ui/fitted_text.h"

namespace tnvx {
namespace {

const RecordToolTexts kSifterTexts{
    " Sift Filtered Record Files ",     "File to Sift:   please specify a",
    ".PRO file prepared by the filter", HelpTopic::kSift,
    HelpTopic::kSiftIndexName,          "Sifting requires a .PRO file",
    "prepared by the filter.",          "current subdirectory.",
};

// What the browse screen gives back to the sifter loop.
enum class SifterCommand { kNone, kNext, kPrevious, kFirst, kLast, kJump, kSaveIndex, kExit };

constexpr int64_t kHeldLines = 399;  // lines of a record the browse screen holds
constexpr int64_t kShownLines = 15;  // rows 8-22 of a 25-row screen
constexpr int kFirstLineRow = 8;
constexpr int kBlinking = 29;  // colour 13, blinking
constexpr char kCtrlK = 11;

struct Sifter {
  RecordTool tool;
  KeepState keep;
  int64_t current = 0;
  SifterCommand command = SifterCommand::kNone;
  std::vector<std::string> lines;  // slot 0 unused; slots 1 ... m
  int64_t m = 0;
  bool partial = false;
  std::string jump_field;
  // Browse-screen state.
  int64_t rows = kShownLines;  // the record's lines the window shows
  int64_t top = 1;
  int left = 1;
};

int64_t LastTop(const Sifter& s) {
  return std::max<int64_t>(1, s.m - (s.rows - 1));
}

// ---- drawing -----------------------------------------------------------------

void DrawStatusLines(App& app) {
  Console& con = app.con;
  con.PrintAt(Spaces(80), 24, 1, kText);
  con.PrintAt(std::string("F1 Help  Ctrl-F1 DOS  F5 Files  F7 Exit  F10 Sav Ndx    ") +
                  static_cast<char>(24) + static_cast<char>(25) + " PgUp/Dn Ctrl-PgUp/Dn",
              24, 1, kText);
  con.PrintAt(Spaces(80), 25, 1, kText);
  // A long directory shows its end, so it never runs into the key line.
  PrintFitted(con, CurrentDirectory(), 25, 1, 21, kText, Cut::kKeepEnd);
  static constexpr std::array<std::pair<int, std::string_view>, 16> kKeyLine = {{
      {kCount, "K"},
      {kText, "eep "},
      {kCount, "Alt-K"},
      {kText, "eep Exp "},
      {kCount, "Ctrl-K"},
      {kText, "eep List "},
      {kErrorName, "N"},
      {kText, "ext "},
      {kErrorName, "P"},
      {kText, "rev "},
      {kErrorName, "F"},
      {kText, "irst "},
      {kErrorName, "L"},
      {kText, "ast "},
      {kErrorName, "J"},
      {kText, "ump"},
  }};
  int col = 23;
  for (const auto& [attr, text] : kKeyLine) {
    con.PrintAt(text, 25, col, attr);
    col += static_cast<int>(text.size());
  }
}

void DrawHeader(App& app, const Sifter& s) {
  Console& con = app.con;
  con.ClearRect(5, 1, 6, 80, kText);
  // "Record No. 3 of 37 " from column 58. Five-digit numbers do not fit there: the count's
  // trailing blank goes and the text moves left, at most to column 57 so that a blank still
  // follows "LAST RECORD"; for two five-digit numbers the blank after "No." goes too. Wider
  // numbers (a whole file of a million records) keep their blanks and end in column 80, and
  // "LAST RECORD", the kept count and the file name move left to make room.
  const std::string_view label = "Record No.";
  std::string current = NumberText(s.current);
  std::string count = NumberText(s.tool.index.count);
  const auto width = [&] {
    return static_cast<int>(label.size() + current.size() + 2 + count.size());
  };
  if (width() <= 26) {
    if (57 + width() > 80) count.pop_back();
    if (56 + width() > 80) current.erase(0, 1);
  }
  int col = std::min(58, 81 - width());
  const int last_record_col = std::min(45, col - 12);
  const std::string kept = NumberText(s.keep.count);
  // In its own place the kept count's trailing blank may lie under "LAST RECORD"; moved
  // left, it keeps a blank before it.
  const int kept_col =
      last_record_col == 45 ? 34 : last_record_col - 5 - static_cast<int>(kept.size());
  con.PrintAt("Line", 5, 1, kText);
  con.PrintAt(NumberText(s.top), 5, 6, kTitle);
  con.PrintAt("File  ", 5, 12, kText);
  PrintFitted(con, DisplayName(s.tool.record_file), 5, 18, kept_col - 1, kTitle, Cut::kMarkEnd);
  con.PrintAt("Kept ", 5, kept_col, kText);
  con.PrintAt(kept, 5, kept_col + 5, kCount);
  if (s.current == s.tool.index.count) con.PrintAt("LAST RECORD", 5, last_record_col, kBlinking);
  for (const auto& [text, attr] : {std::pair<std::string_view, int>{label, kText},
                                   {current, kTitle},
                                   {"of", kText},
                                   {count, kTitle}}) {
    con.PrintAt(text, 5, col, attr);
    col += static_cast<int>(text.size());
  }
  if (s.partial) {
    con.PrintAt("Partial", 6, 58, kBlinking);
    con.PrintAt("400 Lines", 6, 67, kText);
  }
  con.PrintAt("Keep File ", 6, 34, kText);
  PrintFitted(con, s.keep.file.empty() ? "none" : ToUpper(s.keep.file), 6, 44, 57, kCount,
              Cut::kMarkEnd);
}

void DrawLines(App& app, const Sifter& s) {
  Console& con = app.con;
  con.Locate(kFirstLineRow, 1);
  con.PrintArray(s.lines, static_cast<int>(s.top), static_cast<int>(std::min(s.rows, s.m)), s.left,
                 80, kText);
}

void FullRedraw(App& app, Sifter& s) {
  s.top = 1;
  s.left = 1;
  DrawScreenFrame(app);
  DrawStatusLines(app);
  app.con.ClearRect(6, 1, 22, 80, kText);
  DrawHeader(app, s);
  DrawLines(app, s);
  app.con.ShowCursor(false);
}

// ---- the sifter loop's boxes -------------------------------------------------

int64_t JumpToRecord(App& app, Sifter& s) {
  Console& con = app.con;
  // Four digits, as many as the count has under --whole-files; the field and the box move
  // right of a wide count.
  const int64_t count = s.tool.index.count;
  const std::string shown = NumberText(count);
  const int digits = app.limits.records == kNoLimit
                         ? std::max(4, static_cast<int>(std::to_string(count).size()))
                         : 4;
  const int field_col = std::max(49, 43 + static_cast<int>(shown.size()) - 1);
  const int right = std::max(57, field_col + digits + 3);
  con.ClearRect(10, 22, 14, right, kTitle);
  con.BoxFrame(10, 22, 14, right, 1, kTitle);
  con.PrintAt(" Jump to Record ", 10, 24, kTitle);
  con.PrintAt("Choose record 1 to", 12, 25, kText);
  con.PrintAt(shown, 12, 43, kText);
  // Whatever key leaves the field, its number counts: a function key too, which leaves it
  // with the text it had when it was opened.
  ReadField(app, s.jump_field, Field{12, field_col, digits, true, false, kField},
            FieldKeys{HelpTopic::kNone, Context::kMainMenu, FunctionKeys::kLikeEnter});
  return NumericValue(s.jump_field);
}

// Reads the current record's first lines (at most 399). False after the error box.
bool ReadRecord(App& app, Sifter& s) {
  const RecordSpan span = ReadRecordLines(s.tool.index, s.current);
  s.partial = span.lines > kHeldLines;
  const int64_t wanted = std::min(span.lines, kHeldLines);
  s.lines.assign(1, std::string());
  RecordLineReader reader(s.tool.file);
  std::string_view line;
  // The first lines only, but still checked for the header where the index says.
  RecordSpan shown = span;
  shown.lines = wanted;
  if (reader.Start(shown)) {
    while (reader.Next(line)) s.lines.emplace_back(line);
  }
  if (reader.Error() != 0) {
    ShowRecordReadFailure(app, reader.Error(), s.tool.record_file, 12, 22);
    return false;
  }
  s.m = static_cast<int64_t>(s.lines.size()) - 1;
  return true;
}

// ---- the browse screen ---------------------------------------------------------

// What a key of the browse screen does.
enum class BrowseAction {
  kExit,
  kKeep,
  kKeepExpress,
  kKeptList,
  kNext,
  kPrevious,
  kFirst,
  kLast,
  kJump,
  kSaveIndex,
  kHelp,
  kLineDown,
  kLineUp,
  kScrollLeft,
  kScrollRight,
  kPageDown,
  kPageUp,
  kTopOfRecord,
  kEndOfRecord,
  kFirstColumn,
  kShell,
  kFiles,
};

using BrowseBinding = KeyBinding<BrowseAction>;

// The browse screen's keys; the letters in either case.
const std::vector<BrowseBinding>& BrowseBindings() {
  static const std::vector<BrowseBinding> kBindings = {
      {kEscKey, BrowseAction::kExit},
      {ExtKey(scan::kF7), BrowseAction::kExit},
      {"k", BrowseAction::kKeep},
      {"K", BrowseAction::kKeep},
      {ExtKey(scan::kAltK), BrowseAction::kKeepExpress},
      {std::string(1, kCtrlK), BrowseAction::kKeptList},
      {"n", BrowseAction::kNext},
      {"N", BrowseAction::kNext},
      {"p", BrowseAction::kPrevious},
      {"P", BrowseAction::kPrevious},
      {"f", BrowseAction::kFirst},
      {"F", BrowseAction::kFirst},
      {"l", BrowseAction::kLast},
      {"L", BrowseAction::kLast},
      {"j", BrowseAction::kJump},
      {"J", BrowseAction::kJump},
      {ExtKey(scan::kF10), BrowseAction::kSaveIndex},
      {ExtKey(scan::kF1), BrowseAction::kHelp},
      {ExtKey(scan::kDown), BrowseAction::kLineDown},
      {ExtKey(scan::kUp), BrowseAction::kLineUp},
      {ExtKey(scan::kLeft), BrowseAction::kScrollLeft},
      {ExtKey(scan::kRight), BrowseAction::kScrollRight},
      {ExtKey(scan::kPgDn), BrowseAction::kPageDown},
      {ExtKey(scan::kPgUp), BrowseAction::kPageUp},
      {ExtKey(scan::kCtrlPgUp), BrowseAction::kTopOfRecord},
      {ExtKey(scan::kCtrlPgDn), BrowseAction::kEndOfRecord},
      {ExtKey(scan::kHome), BrowseAction::kFirstColumn},
      {ExtKey(scan::kCtrlF1), BrowseAction::kShell},
      {ExtKey(scan::kF5), BrowseAction::kFiles},
  };
  return kBindings;
}

const BrowseBinding* BindingOf(const std::string& key) {
  return FindBinding<BrowseBinding>(BrowseBindings(), key);
}

// Shows the record until a key gives back a sifter command (kNone for none).
SifterCommand Browse(App& app, Sifter& s) {
  Console& con = app.con;
  FullRedraw(app, s);
  const KeepTarget target{s.tool, s.current, [&] { FullRedraw(app, s); }};
  // The command a keep gives back, or nothing when browsing goes on.
  auto after_keep = [&](KeepOutcome outcome) -> std::optional<SifterCommand> {
    switch (outcome) {
      case KeepOutcome::kKept:
        DrawStatusLines(app);
        DrawHeader(app, s);
        return SifterCommand::kNext;
      case KeepOutcome::kLimit:
        return SifterCommand::kNone;
      case KeepOutcome::kHeader:
        DrawStatusLines(app);
        DrawHeader(app, s);
        DrawLines(app, s);
        break;
      case KeepOutcome::kFull:
        FullRedraw(app, s);
        break;
    }
    con.ShowCursor(false);
    return std::nullopt;
  };
  for (;;) {
    const std::string key = con.GetKey();
    const BrowseBinding* binding = BindingOf(key);
    // Another character waits for the next key; another two-byte key redraws.
    if (!binding) {
      if (key.size() == 1) continue;
      DrawHeader(app, s);
      DrawLines(app, s);
      con.ShowCursor(false);
      continue;
    }
    switch (binding->action) {
      case BrowseAction::kExit:
        return SifterCommand::kExit;
      case BrowseAction::kNext:
        return SifterCommand::kNext;
      case BrowseAction::kPrevious:
        return SifterCommand::kPrevious;
      case BrowseAction::kFirst:
        return SifterCommand::kFirst;
      case BrowseAction::kLast:
        return SifterCommand::kLast;
      case BrowseAction::kJump:
        return SifterCommand::kJump;
      case BrowseAction::kSaveIndex:
        return SifterCommand::kSaveIndex;
      case BrowseAction::kKeep:
        if (auto command = after_keep(Keep(app, s.keep, target))) return *command;
        continue;
      case BrowseAction::kKeepExpress:
        if (auto command = after_keep(KeepExpress(app, s.keep, target))) return *command;
        continue;
      case BrowseAction::kKeptList:
        ShowKeptList(app, s.keep);
        continue;  // the next key without a redraw
      case BrowseAction::kHelp:
        ShowHelp(app, HelpTopic::kSiftBrowse);
        break;
      case BrowseAction::kLineDown:
        s.top = std::min(s.top + 1, LastTop(s));
        break;
      case BrowseAction::kLineUp:
        s.top = std::max<int64_t>(s.top - 1, 1);
        break;
      case BrowseAction::kScrollLeft:
        if (s.left > 1) --s.left;
        break;
      case BrowseAction::kScrollRight:
        ++s.left;
        break;
      case BrowseAction::kPageDown:
        s.top = std::min(s.top + s.rows, LastTop(s));
        break;
      case BrowseAction::kPageUp:
        s.top = std::max<int64_t>(s.top - s.rows, 1);
        break;
      case BrowseAction::kTopOfRecord:
        s.top = 1;
        break;
      case BrowseAction::kEndOfRecord:
        s.top = LastTop(s);
        break;
      case BrowseAction::kFirstColumn:
        s.left = 1;
        break;
      case BrowseAction::kShell:
        DosShellCommand(app);
        DrawScreenFrame(app);
        DrawStatusLines(app);
        break;
      case BrowseAction::kFiles:
        FullScreenListing(app, "*.*");
        FullRedraw(app, s);
        break;
    }
    DrawHeader(app, s);
    DrawLines(app, s);
    con.ShowCursor(false);
  }
}

// From an accepted record file until kExit or a read failure.
void RunSifterLoop(App& app, Sifter& s) {
  for (;;) {
    const int64_t count = s.tool.index.count;
    switch (s.command) {
      case SifterCommand::kNext:
        ++s.current;
        break;
      case SifterCommand::kPrevious:
        --s.current;
        break;
      case SifterCommand::kFirst:
        s.current = 1;
        break;
      case SifterCommand::kLast:
        s.current = count;
        break;
      case SifterCommand::kJump:
        s.current = JumpToRecord(app, s);
        break;
      case SifterCommand::kSaveIndex:
        SaveIndexShown(app, s.tool, s.current);
        break;
      case SifterCommand::kNone:
      case SifterCommand::kExit:
        break;
    }
    s.current = std::clamp<int64_t>(s.current, 1, count);
    s.keep.MakeRoom();
    if (!ReadRecord(app, s)) break;
    s.command = Browse(app, s);
    if (s.command == SifterCommand::kExit) break;
  }
  // Every way back to the first screen forgets the file and what was kept from it.
  s.command = SifterCommand::kNone;
  app.current_record_file.clear();
  s.tool.typed_index.clear();
  s.tool.file.Close();
  s.keep.file.clear();
  s.keep.list.clear();
}

}  // namespace

void SiftRecords(App& app) {
  Sifter s;
  for (;;) {
    if (AcceptRecordFile(app, kSifterTexts, s.tool) == RecordFileResult::kLeave) return;
    s.keep.MakeRoom();
    app.con.CompletionTune();
    s.current = s.tool.index_built ? 1 : s.tool.index.current;
    s.command = SifterCommand::kNone;
    RunSifterLoop(app, s);
  }
}

}  // namespace tnvx
