// The main menu's "Select Records by Key Words".
#pragma once

#include "shell/app.h"

namespace tnvx {

// Runs until the user leaves (Esc or F7 on the first screen or in a field of the terms
// screen).
void SelectRecords(App& app);

}  // namespace tnvx
