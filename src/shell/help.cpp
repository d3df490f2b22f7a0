#include "shell/help.h"

#include <array>
#include <string>
#include <vector>

#include "console/files.h"
#include "console/layout.h"
#include "shell/messages.h"

namespace tnvx {
namespace {

struct Geometry {
  int top, bottom, left, first_text_row, text_col;
};

constexpr Geometry kMain{5, 25, 3, 7, 6};
constexpr Geometry kSubMenu{9, 22, 5, 11, 8};
constexpr Geometry kStandard{7, 22, 3, 9, 6};
constexpr Geometry kDefaultsExtension{11, 22, 5, 13, 8};
constexpr Geometry kDefaultsTypes{13, 24, 5, 15, 8};

constexpr HelpTopic Topic(int topic, const Geometry& g, int first, int last, const char* title) {
  return {topic, g.top, g.bottom, g.left, g.first_text_row, g.text_col, first, last, title};
}

constexpr std::array kTopics = {
    Topic(10, kMain, 3, 20, " HELP:  Main Menu "),
    Topic(11, kSubMenu, 24, 33, " HELP:  Filter Captured Files Sub-Menu "),
    Topic(12, kStandard, 37, 48, " HELP:  Format Changes Sub-Menu "),
    Topic(20, kStandard, 52, 63, " HELP:  Filter All Captured Types to One File "),
    Topic(30, kStandard, 67, 78, " HELP:  Filter Specified Captured Types To One File "),
    Topic(31, kStandard, 82, 93, " HELP:  Use Default Configuration, Specified Types to One File "),
    Topic(40, kStandard, 97, 108, " HELP:  Filter Specified Captured Types to Separate Files "),
    Topic(41, kStandard, 112, 123,
          " HELP:  Use Default Configuration, Specified Types to Separate Files "),
    Topic(60, kStandard, 127, 138, " HELP:  Sift Filtered Record Files "),
    Topic(61, kStandard, 142, 153, " HELP:  Saved Index Base File Name "),
    Topic(62, kStandard, 158, 169, " HELP:  Sifting; Browse/Navigate/Keep Records "),
    Topic(63, kStandard, 173, 184, " HELP:  Keeping Records "),
    Topic(70, kStandard, 187, 198, " HELP:  Select Records by Key Words "),
    Topic(71, kStandard, 202, 213, " HELP:  Saved Index File Name "),
    Topic(72, kStandard, 217, 228, " HELP:  First Key Word, First Nest "),
    Topic(73, kStandard, 232, 243, " HELP:  Second or Third Key Word, First Nest "),
    Topic(74, kStandard, 247, 258, " HELP:  First Key Word, Second Nest "),
    Topic(75, kStandard, 262, 273, " HELP:  Second or Third Key Word, Second Nest "),
    Topic(76, kStandard, 277, 288, " HELP:  First Key Word, Third Nest "),
    Topic(77, kStandard, 292, 303, " HELP:  Second or Third Key Word, Third Nest "),
    Topic(78, kStandard, 307, 318, " HELP:  Select File "),
    Topic(80, kStandard, 322, 333, " HELP:  Renumber Record Files "),
    Topic(90, kStandard, 337, 348, " HELP:  Reformat TAGed Records "),
    Topic(91, kStandard, 352, 363, " HELP:  File for Page Break Insertion "),
    Topic(92, kStandard, 367, 378, " HELP:  Number of Records Before Break "),
    Topic(100, kStandard, 382, 393, " HELP:  File Viewer "),
    Topic(101, kStandard, 397, 408, " HELP:  Viewing/Searching/Record Stepping a File "),
    Topic(110, kDefaultsExtension, 412, 419, " HELP:  Default Search File Extension "),
    Topic(111, kDefaultsTypes, 423, 430, " HELP:  Default Types to Filter to One File "),
    Topic(112, kDefaultsTypes, 434, 441, " HELP:  Default Types to Filter to Separate Files "),
};

constexpr int kRightCol = 78;

void ShowMissingFile(App& app) {
  Console& con = app.con;
  const std::vector<uint16_t> saved = con.SaveRect(7, 1, 17, 80);
  DrawWindow(con, 7, 3, 17, kRightCol);
  const std::string dir_line = app.install_dir + ".";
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
  con.RestoreRect(7, 1, 17, 80, saved);
  con.key_name.clear();
}

}  // namespace

std::span<const HelpTopic> HelpTopics() {
  return kTopics;
}

const HelpTopic* FindHelpTopic(int topic) {
  for (const HelpTopic& t : kTopics)
    if (t.topic == topic) return &t;
  return nullptr;
}

void ShowHelp(App& app, int topic) {
  Console& con = app.con;
  con.key_name.clear();
  const std::string path = InstallFile(app, "TNVX.HLP");
  if (!FileExists(path)) {
    ShowMissingFile(app);
    return;
  }
  const HelpTopic* t = FindHelpTopic(topic);
  if (t == nullptr) return;

  // A file that cannot be opened or ends early shows what it has: help must
  // never stop the program.
  LineReader reader;
  reader.Open(path);
  const std::vector<uint16_t> saved = con.SaveRect(t->top, 1, t->bottom, 80);
  con.ShowCursor(false);
  DrawWindow(con, t->top, t->left, t->bottom, kRightCol, t->title);

  std::string line;
  bool more = reader.IsOpen();
  for (int n = 1; more && n < t->first_line; ++n) more = reader.ReadLine(line);
  for (int n = t->first_line, row = t->first_text_row; more && n <= t->last_line; ++n, ++row) {
    more = reader.ReadLine(line);
    if (!more) break;
    // Kept inside the window so an over-long line cannot spill over the frame.
    if (static_cast<int>(line.size()) > HelpLineWidth(*t)) line.resize(HelpLineWidth(*t));
    con.PrintAt(line, row, t->text_col, kText);
  }
  reader.Close();

  con.WaitForEsc();
  con.RestoreRect(t->top, 1, t->bottom, 80, saved);
}

}  // namespace tnvx
