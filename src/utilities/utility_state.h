// What the utilities program's screens share for the whole run.
#pragma once

#include <deque>
#include <string>

#include "console/console.h"
#include "files/limits.h"
#include "utilities/command_line_engine.h"
#include "utilities/dir_list_engine.h"
#include "utilities/utility_screen.h"

namespace tnvx {

struct UtilityState {
  explicit UtilityState(Console& c) : con(c) {}

  Console& con;
  UtilityColours colours;
  FileLimits limits = kUtilitiesLimits;  // the viewer's lines; --whole-files lifts them

  DirectoryList list;
  int cursor = 1;                             // the current entry, from 1
  std::string location;                       // as typed or as rewritten after a load (UTF-8)
  std::string path;                           // the listed directory, ending in "/"
  SortOrder pending_sort = SortOrder::kNone;  // applied at the next display
  SortOrder last_sort = SortOrder::kNone;     // applied again after every reload

  // Keys typed during a copy or move that were not its Esc: the list gets
  // them afterwards, as many as a PC's keyboard buffer holds.
  std::deque<std::string> typed_ahead;

  // Kept between calls for the whole run, as typed (PC characters).
  std::string copy_target;
  std::string list_file_name;
};

// The name field of a file entry: its first 12 cells as listed.
std::string NameField(const UtilityState& state, int number);
// The file of an entry as on disk: the listed directory and its name.
std::string FullName(const UtilityState& state, int number);

}  // namespace tnvx
