/*
 * Shows one topic's lines of the help file in a framed window over the current screen. ShowHelp
 * checks that the file exists, finds the topic in a constant table, reads the file from its start
 * to the topic's first line, prints the range and waits for Esc. The table holds both the window's
 * place and its line range, so moving lines in the help file means changing the ranges too.
 */
#include "shell/help.h"

#include <array>
#include <string>

#include "console/layout.h"
#include "files/files.h"
#include "ui/field_names.h"
#include "ui/window.h"

namespace tnvx {
namespace {

// In the geometries below the text starts two rows under the top border and three columns right of
// the left one. The blank row this leaves under the title is the spare that FirstTextRow gives up
// when the text runs short of rows.
struct Geometry {
  int top, bottom, left, first_text_row, text_col;
};

constexpr Geometry kMain{5, 25, 3, 7, 6};
constexpr Geometry kSubMenu{9, 22, 5, 11, 8};
constexpr Geometry kStandard{7, 22, 3, 9, 6};
constexpr Geometry kDefaultsExtension{11, 22, 5, 13, 8};
constexpr Geometry kDefaultsTypes{13, 24, 5, 15, 8};

constexpr HelpWindow Topic(HelpTopic topic, const Geometry& g, int first, int last,
                           const char* title) {
  return {topic, g.top, g.bottom, g.left, g.first_text_row, g.text_col, first, last, title};
}

// The drawing loop in ShowHelp stops at last_line and does not look at the bottom border, so a
// range must fit its window. A kStandard window has rows 9 to 21 for text, 13 in all, and its
// ranges take 12, such as 37 to 48.
constexpr std::array kTopics = {
    Topic(HelpTopic::kMainMenu, kMain, 3, 20, " HELP:  Main Menu "),
    Topic(HelpTopic::kFilterMenu, kSubMenu, 24, 33, " HELP:  Filter Captured Files Sub-Menu "),
    Topic(HelpTopic::kFormatMenu, kStandard, 37, 48, " HELP:  Format Changes Sub-Menu "),
    Topic(HelpTopic::kFilterAllTypes, kStandard, 52, 63,
          " HELP:  Filter All Captured Types to One File "),
    Topic(HelpTopic::kFilterTypes, kStandard, 67, 78,
          " HELP:  Filter Specified Captured Types To One File "),
    Topic(HelpTopic::kFilterTypesDefaults, kStandard, 82, 93,
          " HELP:  Use Default Configuration, Specified Types to One File "),
    Topic(HelpTopic::kFilterSeparate, kStandard, 97, 108,
          " HELP:  Filter Specified Captured Types to Separate Files "),
    Topic(HelpTopic::kFilterSeparateDefaults, kStandard, 112, 123,
          " HELP:  Use Default Configuration, Specified Types to Separate Files "),
    Topic(HelpTopic::kSift, kStandard, 127, 138, " HELP:  Sift Filtered Record Files "),
    Topic(HelpTopic::kSiftIndexName, kStandard, 142, 153, " HELP:  Saved Index Base File Name "),
    Topic(HelpTopic::kSiftBrowse, kStandard, 158, 169,
          " HELP:  Sifting; Browse/Navigate/Keep Records "),
    Topic(HelpTopic::kSiftKeep, kStandard, 173, 184, " HELP:  Keeping Records "),
    Topic(HelpTopic::kSelect, kStandard, 187, 198, " HELP:  Select Records by Key Words "),
    Topic(HelpTopic::kSelectIndexName, kStandard, 202, 213, " HELP:  Saved Index File Name "),
    Topic(HelpTopic::kSelectNest1First, kStandard, 217, 228, " HELP:  First Key Word, First Nest "),
    Topic(HelpTopic::kSelectNest1More, kStandard, 232, 243,
          " HELP:  Second or Third Key Word, First Nest "),
    Topic(HelpTopic::kSelectNest2First, kStandard, 247, 258,
          " HELP:  First Key Word, Second Nest "),
    Topic(HelpTopic::kSelectNest2More, kStandard, 262, 273,
          " HELP:  Second or Third Key Word, Second Nest "),
    Topic(HelpTopic::kSelectNest3First, kStandard, 277, 288, " HELP:  First Key Word, Third Nest "),
    Topic(HelpTopic::kSelectNest3More, kStandard, 292, 303,
          " HELP:  Second or Third Key Word, Third Nest "),
    Topic(HelpTopic::kSelectFile, kStandard, 307, 318, " HELP:  Select File "),
    Topic(HelpTopic::kRenumber, kStandard, 322, 333, " HELP:  Renumber Record Files "),
    Topic(HelpTopic::kReformat, kStandard, 337, 348, " HELP:  Reformat TAGed Records "),
    Topic(HelpTopic::kPageBreakFile, kStandard, 352, 363, " HELP:  File for Page Break Insertion "),
    Topic(HelpTopic::kPageBreakCount, kStandard, 367, 378,
          " HELP:  Number of Records Before Break "),
    Topic(HelpTopic::kViewer, kStandard, 382, 393, " HELP:  File Viewer "),
    Topic(HelpTopic::kViewerScreen, kStandard, 397, 408,
          " HELP:  Viewing/Searching/Record Stepping a File "),
    Topic(HelpTopic::kDefaultsExtension, kDefaultsExtension, 412, 419,
          " HELP:  Default Search File Extension "),
    Topic(HelpTopic::kDefaultsOneFile, kDefaultsTypes, 423, 430,
          " HELP:  Default Types to Filter to One File "),
    Topic(HelpTopic::kDefaultsSeparate, kDefaultsTypes, 434, 441,
          " HELP:  Default Types to Filter to Separate Files "),
};

constexpr int kRightCol = 78;
constexpr std::string_view kHelpFileName = "TNVX.HLP";

// The topic's lines go to the rows the terminal shows. Where it leaves out
// a row the window needs for them (the main menu's help on an 80x24
// terminal), they start on the blank row under the title instead, so that
// none is lost.
int FirstTextRow(const Console& con, const HelpWindow& t) {
  // For the main menu the range 3 to 20 is 18 lines, and rows 7 to 24 are just 18. With row 23
  // left out, 17 remain, so the text starts on row 6. The kDefaultsTypes windows also cross row
  // 23, but they have 9 rows for 8 lines and keep row 15.
  const int lines = t.last_line - t.first_line + 1;
  const int left_out = con.LeftOutRow();
  const bool crosses = left_out >= t.first_text_row && left_out < t.bottom;
  const int rows = t.bottom - t.first_text_row - (crosses ? 1 : 0);
  return rows < lines && t.first_text_row - 1 > t.top ? t.first_text_row - 1 : t.first_text_row;
}

void ShowMissingFile(App& app) {
  Console& con = app.con;
  // The rows are taken before the window is drawn; taken later, the window itself would be what is
  // put back.
  CoveredRows covered(con, 7, 17);
  DrawWindow(con, 7, 3, 17, kRightCol);
  // Where it was looked for: an installed copy's data directory.
  const std::string dir_line = NameOnScreen(DataDirectory(app)) + ".";
  const std::array<ScreenText, 7> texts = {{
      {7, 5, kTitle, " HELP:  Help File Missing! "},
      {9, 7, kText, "The help file, TNVX.HLP, is missing from the installation directory,"},
      {10, 7, kText, dir_line},
      {12, 7, kText, "The help file might be somewhere else on your hard drive and in any"},
      {13, 7, kText, "event should be among the distribution files you originally received."},
      {14, 7, kText, "To use the help feature, you need to locate the help file and copy"},
      {15, 7, kText, "it to the installation directory."},
  }};
  DrawTexts(con, texts);
  con.ShowCursor(false);
  con.WaitForEsc();
  covered.Restore();
}

}  // namespace

std::span<const HelpWindow> HelpWindows() {
  return kTopics;
}

const HelpWindow* FindHelpWindow(HelpTopic topic) {
  for (const HelpWindow& t : kTopics)
    if (t.topic == topic) return &t;
  return nullptr;
}

void ShowHelp(App& app, HelpTopic topic) {
  Console& con = app.con;
  const std::string path = DataFile(app, kHelpFileName);
  if (!FileExists(path)) {
    ShowMissingFile(app);
    return;
  }
  const HelpWindow* t = FindHelpWindow(topic);
  if (t == nullptr) return;

  // A file that cannot be opened or ends early shows what it has: help must
  // never stop the program.
  LineReader reader;
  reader.Open(path);
  CoveredRows covered(con, t->top, t->bottom);
  con.ShowCursor(false);
  DrawWindow(con, t->top, t->left, t->bottom, kRightCol, t->title);

  std::string line;
  bool more = reader.IsOpen();
  for (int n = 1; more && n < t->first_line; ++n) more = reader.ReadLine(line);
  // n counts file lines and row counts screen rows, and they part where a row is left out: the
  // main menu's 18 lines then go to rows 6 to 22 and to row 24, above the border on 25.
  for (int n = t->first_line, row = FirstTextRow(con, *t); more && n <= t->last_line;
       ++n, row = con.ShownRowBelow(row)) {
    more = reader.ReadLine(line);
    // A failed read ends the loop before PrintAt, so no row is printed for a line the file does
    // not have.
    if (!more) break;
    // Kept inside the window so an over-long line cannot spill over the frame.
    if (static_cast<int>(line.size()) > HelpLineWidth(*t)) line.resize(HelpLineWidth(*t));
    con.PrintAt(line, row, t->text_col, kText);
  }
  reader.Close();

  con.WaitForEsc();
}

}  // namespace tnvx
