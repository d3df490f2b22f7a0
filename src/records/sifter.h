// The main menu's "Sift Filtered Record Files".
#pragma once

#include "shell/app.h"

namespace tnvx {

// Runs until the user leaves the first screen (Esc or F7).
void SiftRecords(App& app);

}  // namespace tnvx
