// The function-key commands of the bottom lines, the same on every screen.
//
// Screens do not call DispatchKey themselves: ReadField (read_field.h) hands
// every function key but F1 to it with the screen's context and turns its
// answer into a FieldOutcome.
#pragma once

#include <string>
#include <string_view>

#include "shell/app.h"

namespace tnvx {

// Which screen asks. Below 20 menus; 20 to 69 ordinary file prompts; 70 a
// record-file (.PRO) prompt; 73 a saved-index (.NDX) prompt; 80 the viewer.
enum class Context : int {
  kMainMenu = 10,
  kSubMenu = 11,            // the filter and format sub-menus
  kDefaultsExtension = 12,  // Set Up Defaults: every command is off in 12-14
  kDefaultsField = 13,
  kDefaultsFirstSeparate = 14,
  kFilePrompt = 20,   // all-types filter, page breaks, reformat
  kTypesPrompt = 40,  // specified types to one file
  kRenumberPrompt = 50,
  kSeparatePrompt = 60,  // specified types to separate files
  kRecordFile = 70,      // sifter and selector: the record file
  kSavedIndex = 73,      // sifter and selector: the saved index
  kViewer = 80,
};

enum class DispatchResult : int {
  kNone = 0,    // no command key: the typed text counts
  kRedraw = 1,  // a command ran; at a file prompt `data` may hold a chosen name
  kLeave = 2,   // F7: back to the main menu (at the main menu: end the program)
};

// What `data` holds at the saved-index prompt when no index file exists.
inline constexpr std::string_view kGotoIndexBegin = "goto indexbegin";

// Runs the command of `key`, the name a field ended with (F2, F5, Alt-F5, F6,
// Shft-F6, F7, F9, Ctrl-F1); any other key gives kNone. In the defaults
// contexts every command key only gives kRedraw. `data` gets a name chosen
// from a list (padded to 12, or "" after Esc), or kGotoIndexBegin; otherwise
// it is left as it was.
DispatchResult DispatchKey(App& app, std::string_view key, Context context, std::string& data);

// Whether the dispatcher has a command for the key name.
bool HasCommand(std::string_view key);

}  // namespace tnvx
