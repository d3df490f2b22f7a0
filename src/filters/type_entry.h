// What the two filters that take chosen types share: the operation itself
// (TypesFilter: the defaults, the type window, the count, the defaults
// question, the type letters, the run), the run labels and progress and the
// zero-records box.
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

// Rows 11-22 cleared and framed, joined to the window above, titled.
void DrawTypeWindow(App& app, std::string_view title);

struct TypeEntryLayout {
  std::string_view window_title;
  int too_many_col;  // column of "Only 1 to 5 types can be used."
  int question_row;  // row of "Use default type configuration?"
  HelpTopic help;    // help at the question
  // Draws the type table for `count` types, for the file named `field`.
  void (*draw_table)(App&, int count, const std::string& field);
  // The question is blanked once the defaults are taken (slot questions follow).
  bool blank_question_when_taken = false;
};

enum class CountOutcome {
  kDefaultsTaken,  // the defaults were accepted
  kAskTypes,       // the types are to be asked
  kCancelled,      // Esc at the count: redraw the whole screen
};

// The type window, the count and, with defaults loaded, the defaults question.
CountOutcome EnterTypeCount(App& app, TypeChoiceState& state, const TypeEntryLayout& layout,
                            const std::string& field);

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

// What sets the two filters apart.
struct TypesFilterKind {
  std::string_view rerun_title;  // the type window after the wildcard check, once a run was done
  TypeEntryLayout entry;
  std::array<std::string, 5> FilterDefaults::*defaults;  // the default types it takes
  // Each slot to a record file of its own, numbered from 1; the input is
  // opened as soon as the name is accepted.
  bool separate;
};

// A filter of chosen types, as the file-operation loop runs it: the default
// types of TNVX.CFG at every prompt, then per run the count, the defaults
// question or a letter per slot (and the slot's own question), the outputs
// and the run. The count, the letters and the slots' answers are forgotten
// after a run that wrote something or was abandoned.
class TypesFilter : public FileOperation {
 public:
  void DefaultsRead(const FilterDefaults* defaults) final;
  void AfterWildcards(int runs) final;
  RunOutcome Run(std::string& field) final;

 protected:
  TypesFilter(App& app, const TypesFilterKind& kind) : app_(app), kind_(kind) {}
  // Slot k's question after its type (from 1); false on Esc.
  virtual bool AskSlot(int /*k*/) { return true; }
  // The record files of the run, once every question is answered.
  virtual std::vector<std::string> Outputs(const std::string& field) const = 0;
  // The answers are forgotten.
  virtual void ClearEntry();

  App& app_;
  TypeChoiceState state_;

 private:
  const TypesFilterKind& kind_;
};

}  // namespace tnvx
