// The sifter: a record file shown one record at a time, with keys to page through the
// records, scroll a record, jump, save the index and keep records.
#include "records/sifter.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/input_field.h"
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

constexpr int64_t kHeldLines = 399;  // lines of a record the browse screen holds
constexpr int64_t kShownLines = 15;  // rows 8-22
constexpr int kFirstLineRow = 8;
constexpr int kBlinking = 29;  // colour 13, blinking
constexpr char kCtrlK = 11;

struct Sifter {
  RecordTool tool;
  KeepState keep;
  int64_t current = 0;
  std::string command;
  std::vector<std::string> lines;  // slot 0 unused; slots 1 ... m
  int64_t m = 0;
  bool partial = false;
  std::string jump_field;
  // Browse-screen state.
  int64_t top = 1;
  int left = 1;
};

int64_t LastTop(const Sifter& s) {
  return std::max<int64_t>(1, s.m - (kShownLines - 1));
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
  con.PrintAt("Line", 5, 1, kText);
  con.PrintAt(NumberText(s.top), 5, 6, kTitle);
  con.PrintAt("File  ", 5, 12, kText);
  PrintFitted(con, DisplayName(s.tool.record_file), 5, 18, 33, kTitle, Cut::kMarkEnd);
  con.PrintAt("Kept ", 5, 34, kText);
  con.PrintAt(NumberText(s.keep.count), 5, 39, kCount);
  if (s.current == s.tool.index.count) con.PrintAt("LAST RECORD", 5, 45, kBlinking);
  // "Record No. 3 of 37 " from column 58. Five-digit numbers do not fit there: the count's
  // trailing blank goes and the text moves left, at most to column 57 so that a blank still
  // follows "LAST RECORD"; for two five-digit numbers the blank after "No." goes too.
  const std::string_view label = "Record No.";
  std::string current = NumberText(s.current);
  std::string count = NumberText(s.tool.index.count);
  const auto width = [&] {
    return static_cast<int>(label.size() + current.size() + 2 + count.size());
  };
  if (57 + width() > 80) count.pop_back();
  if (56 + width() > 80) current.erase(0, 1);
  int col = std::min(58, 81 - width());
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
  con.PrintArray(s.lines, static_cast<int>(s.top), static_cast<int>(std::min(kShownLines, s.m)),
                 s.left, 80, kText);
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
  con.ClearRect(10, 22, 14, 57, kTitle);
  con.BoxFrame(10, 22, 14, 57, 1, kTitle);
  con.PrintAt(" Jump to Record ", 10, 24, kTitle);
  con.PrintAt("Choose record 1 to", 12, 25, kText);
  con.PrintAt(NumberText(s.tool.index.count), 12, 43, kText);
  // Whatever key leaves the field, its number counts: a function key too, which leaves it
  // with the text it had when it was opened.
  ReadField(app, s.jump_field, Field{12, 49, 4, true, false, kField},
            FieldKeys{HelpTopic::kNone, Context::kMainMenu, FunctionKeys::kLikeEnter});
  return NumericValue(s.jump_field);
}

// Reads the current record's first lines (at most 399). False after the error box.
bool ReadRecord(App& app, Sifter& s) {
  const RecordSpan span = ReadRecordLines(s.tool.index.slots[static_cast<size_t>(s.current)]);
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

// Shows the record until a key gives back a sifter command ("" for none).
std::string Browse(App& app, Sifter& s) {
  Console& con = app.con;
  FullRedraw(app, s);
  const KeepTarget target{s.tool, s.current, [&] { FullRedraw(app, s); }};
  // The command a keep gives back, or nothing when browsing goes on.
  auto after_keep = [&](KeepOutcome outcome) -> std::optional<std::string> {
    switch (outcome) {
      case KeepOutcome::kKept:
        DrawStatusLines(app);
        DrawHeader(app, s);
        return "n";
      case KeepOutcome::kLimit:
        return "";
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
    if (key == kEscKey) return "exit";
    if (key.size() == 1) {
      const char c = key[0];
      if (c == 'k' || c == 'K') {
        if (auto command = after_keep(Keep(app, s.keep, target))) return *command;
      } else if (c == kCtrlK) {
        ShowKeptList(app, s.keep);
      } else if (std::string_view("nNpPfFlLjJ").find(c) != std::string_view::npos) {
        return std::string(1, static_cast<char>(c | 0x20));
      }
      continue;
    }
    switch (ScanCode(key)) {
      case scan::kF1:
        ShowHelp(app, HelpTopic::kSiftBrowse);
        break;
      case scan::kDown:
        s.top = std::min(s.top + 1, LastTop(s));
        break;
      case scan::kUp:
        s.top = std::max<int64_t>(s.top - 1, 1);
        break;
      case scan::kLeft:
        if (s.left > 1) --s.left;
        break;
      case scan::kRight:
        ++s.left;
        break;
      case scan::kPgDn:
        s.top = std::min(s.top + kShownLines, LastTop(s));
        break;
      case scan::kPgUp:
        s.top = std::max<int64_t>(s.top - kShownLines, 1);
        break;
      case scan::kCtrlPgUp:
        s.top = 1;
        break;
      case scan::kCtrlPgDn:
        s.top = LastTop(s);
        break;
      case scan::kHome:
        s.left = 1;
        break;
      case scan::kCtrlF1:
        DosShellCommand(app);
        DrawScreenFrame(app);
        DrawStatusLines(app);
        break;
      case scan::kF5:
        FullScreenListing(app, "*.*");
        FullRedraw(app, s);
        break;
      case scan::kF7:
        return "exit";
      case scan::kAltK:
        if (auto command = after_keep(KeepExpress(app, s.keep, target))) return *command;
        continue;
      case scan::kF10:
        return "F10";
      default:
        break;
    }
    DrawHeader(app, s);
    DrawLines(app, s);
    con.ShowCursor(false);
  }
}

// From an accepted record file until "exit" or a read failure.
void RunSifterLoop(App& app, Sifter& s) {
  for (;;) {
    const int64_t count = s.tool.index.count;
    if (s.command == "n") ++s.current;
    if (s.command == "p") --s.current;
    if (s.command == "f") s.current = 1;
    if (s.command == "l") s.current = count;
    if (s.command == "j") s.current = JumpToRecord(app, s);
    if (s.command == "F10") SaveIndexShown(app, s.tool, s.current);
    s.current = std::clamp<int64_t>(s.current, 1, count);
    s.keep.Size(count);
    if (!ReadRecord(app, s)) break;
    s.command = Browse(app, s);
    if (s.command == "exit") break;
  }
  // Every way back to the first screen forgets the file and what was kept from it.
  s.command.clear();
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
    s.keep.Size(s.tool.index.count);
    app.con.CompletionTune();
    s.current = s.tool.index_built ? 1 : s.tool.index.current;
    s.command.clear();
    RunSifterLoop(app, s);
  }
}

}  // namespace tnvx
