// What the two filters that take chosen types share: the type window, the
// count, the defaults question, the type letters, the run labels and progress,
// the zero-records box and the run itself.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "filters/capture_engine.h"
#include "shell/app.h"
#include "shell/config_engine.h"
#include "shell/file_operation.h"
#include "shell/help.h"
#include "ui/progress.h"

namespace tnvx {

struct TypeChoiceState {
  int count = 0;  // number of types; 0 until given
  std::string count_field;
  std::array<std::string, 5> types;
  bool defaults_loaded = false;
};

// Before the file prompt: with a configuration file, the field gets its
// default name (unless a name was picked) and the state the filter's default
// types (`types`: one file or separate files).
void PrefillFromDefaults(App& app, TypeChoiceState& state, std::string& field, bool picked,
                         std::array<std::string, 5> FilterDefaults::*types);

// Rows 11-22 cleared and framed, joined to the window above, titled.
void DrawTypeWindow(App& app, std::string_view title);

struct TypeEntryLayout {
  std::string_view window_title;
  int too_many_col;  // column of "Only 1 to 5 types can be used."
  int question_row;  // row of "Use default type configuration?"
  HelpTopic help;    // help at the question
  // Draws the type table for `count` types.
  std::function<void(App&, int count)> draw_table;
};

enum class CountOutcome {
  kDefaultsTaken,  // the defaults were accepted
  kAskTypes,       // the types are to be asked
  kCancelled,      // Esc at the count: redraw the whole screen
};

// The type window, the count and, with defaults loaded, the defaults question.
CountOutcome EnterTypeCount(App& app, TypeChoiceState& state, const TypeEntryLayout& layout);

// Reads one type letter at (row, 18) until it is one of L S M F K (either
// case); shows it upper-cased. False on Esc.
bool ReadTypeLetter(App& app, int row, std::string& type);

// Step labels of a run with chosen types, and its progress: each slot's
// count at (15 + k, 42) once it is not 0, the line number at (16, 73) and
// the headers recognised at (17, 73).
void DrawSlotRunLabels(App& app);
class SlotProgress {
 public:
  SlotProgress(App& app, int slots);
  void Update(const CaptureCounters& c);  // after every line
  void Finish(const CaptureCounters& c);

 private:
  ProgressNumbers numbers_;
  int slots_;
  int lines_, headers_;
  std::array<int, 5> slot_numbers_{};
};

// The box of a run that saved no record of the chosen types (rows 13-21);
// `tune` sounds the completion tune before the key is awaited.
void ShowZeroRecordsBox(App& app, bool tune);

// Runs the filter over `files` (input open, outputs added) with the chosen
// types and reports: the slot progress, the zero-records box (nothing
// written), or every output committed and "Captured file unaltered:" naming
// `field`, with the completion tune. With `separate` slot k goes to output k
// and each output numbers its own records (the box sounds the tune too);
// otherwise every slot goes to output 1 in one numbering.
RunOutcome RunTypeSlots(App& app, RunFiles& files, const TypeChoiceState& state, bool separate,
                        std::string_view field);

}  // namespace tnvx
