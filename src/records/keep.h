// Keeping records from the sifter's browse screen: Keep (K), Keep Express (Alt-K) and the
// Kept list (Ctrl-K).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/record_prompt.h"
#include "shell/app.h"

namespace tnvx {

struct KeepState {
  std::string file;               // the keep file as typed; "" until one is named
  int64_t count = 0;              // keeps since the sifter was entered from the main menu
  std::vector<std::string> list;  // entries 1 ... count: the kept record numbers
  // Room for the Kept window's entries, keeping them.
  void MakeRoom();
};

// The record being browsed, as the keep keys need it.
struct KeepTarget {
  RecordTool& tool;
  int64_t current;
  std::function<void()> full_redraw;  // the browse screen drawn anew
};

enum class KeepOutcome {
  kKept,    // kept: the sifter shows the next record
  kHeader,  // nothing kept: redraw the status lines, header and lines, browse on
  kFull,    // nothing kept: full redraw of the browse screen, browse on
  kLimit,   // the limit was reached: leave the browse screen without a new command
};

KeepOutcome Keep(App& app, KeepState& keep, const KeepTarget& target);
KeepOutcome KeepExpress(App& app, KeepState& keep, const KeepTarget& target);
// The Kept window at the screen's right edge, until Esc; the covered rows come back.
void ShowKeptList(App& app, const KeepState& keep);

}  // namespace tnvx
