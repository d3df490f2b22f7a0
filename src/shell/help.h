// The help window: fixed line ranges of TNVX.HLP per topic.
//
// Screens do not open help themselves: ReadField (read_field.h) opens the
// field's topic on F1. Every range in TNVX.HLP sits right below a marker line
// "--- topic N: ... ---", which the tests hold the table against.
#pragma once

#include <span>

#include "shell/app.h"

namespace tnvx {

enum class HelpTopic : int {
  kNone = 0,  // no help: F1 is an ordinary function key
  kMainMenu = 10,
  kFilterMenu = 11,
  kFormatMenu = 12,
  kFilterAllTypes = 20,
  kFilterTypes = 30,
  kFilterTypesDefaults = 31,
  kFilterSeparate = 40,
  kFilterSeparateDefaults = 41,
  kSift = 60,
  kSiftIndexName = 61,
  kSiftBrowse = 62,
  kSiftKeep = 63,
  kSelect = 70,
  kSelectIndexName = 71,
  kSelectNest1First = 72,
  kSelectNest1More = 73,
  kSelectNest2First = 74,
  kSelectNest2More = 75,
  kSelectNest3First = 76,
  kSelectNest3More = 77,
  kSelectFile = 78,
  kRenumber = 80,
  kReformat = 90,
  kPageBreakFile = 91,
  kPageBreakCount = 92,
  kViewer = 100,
  kViewerScreen = 101,
  kDefaultsExtension = 110,
  kDefaultsOneFile = 111,
  kDefaultsSeparate = 112,
};

// One topic's window and its lines in TNVX.HLP (1-based, inclusive). The
// window's right column is always 78; text rows run from first_text_row.
struct HelpWindow {
  HelpTopic topic;
  int top, bottom, left, first_text_row, text_col;
  int first_line, last_line;
  const char* title;
};

// Every topic, in the order of the help file.
std::span<const HelpWindow> HelpWindows();
// nullptr for a topic that has no window.
const HelpWindow* FindHelpWindow(HelpTopic topic);
// Longest line a topic's window shows: from the text column to column 77.
inline int HelpLineWidth(const HelpWindow& w) {
  return 78 - w.text_col;
}

// Shows the topic's window, waits for Esc and puts the
// covered screen back exactly. Without a help file the missing-file window
// is shown for any topic.
void ShowHelp(App& app, HelpTopic topic);

}  // namespace tnvx
