// The help window: fixed line ranges of TNVX.HLP per topic.
#pragma once

#include <span>

#include "shell/app.h"

namespace tnvx {

// One topic's window and its lines in TNVX.HLP (1-based, inclusive). The
// window's right column is always 78; text rows run from first_text_row.
struct HelpTopic {
  int topic;
  int top, bottom, left, first_text_row, text_col;
  int first_line, last_line;
  const char* title;
};

// Every topic, in the order of the help file.
std::span<const HelpTopic> HelpTopics();
// nullptr for a topic that has no window.
const HelpTopic* FindHelpTopic(int topic);
// Longest line a topic's window shows: from the text column to column 77.
inline int HelpLineWidth(const HelpTopic& t) {
  return 78 - t.text_col;
}

// Clears the key name, shows the topic's window, waits for Esc and puts the
// covered screen back exactly. Without a help file the missing-file window
// is shown for any topic.
void ShowHelp(App& app, int topic);

}  // namespace tnvx
