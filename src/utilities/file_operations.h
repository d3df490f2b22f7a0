// The operations of the utilities program's keys: copy, move and delete of
// the marked files, the list file of their names, and display, shell and run
// of the current file.
#pragma once

#include <string>

#include "utilities/file_ops_engine.h"
#include "utilities/utility_state.h"

namespace tnvx {

// What the list needs after an operation.
struct OperationOutcome {
  bool reload = false;           // read the directory again (with the last sort order)
  bool cursor_to_first = false;  // the cursor goes to entry 1
  bool marks_changed = false;    // show the combined size
  bool new_list = false;         // the list box opens anew (mode 1)
};

// Asks until the directory is ready (and writable, with the write test) or
// the user gives up with Esc; true when ready.
bool CheckDrive(Console& con, const std::string& directory, bool write_test);

OperationOutcome CopyMarkedFiles(UtilityState& state, TransferKind kind);  // F2, F3
OperationOutcome DeleteMarkedFiles(UtilityState& state);                   // Ctrl-F4
OperationOutcome WriteMarkedList(UtilityState& state);                     // Alt-F
void DisplayCurrentFile(UtilityState& state, bool strip);                  // F10, Alt-F10
OperationOutcome ShellToCurrent(UtilityState& state);                      // Alt-S
// Alt-R: the program under the cursor, to run once the utilities program
// has ended; "" when the entry is no program.
std::string ProgramToRun(const UtilityState& state);

}  // namespace tnvx
