// The three capture filters of the filter sub-menu, each an operation of the
// main menu's table (apps/tnvx.cpp). Each is one file: filter_all_types.cpp,
// filter_types.cpp, filter_separate.cpp; the type entry the last two share is
// type_entry.h, the rules of the records capture_engine.h.
#pragma once

#include "shell/app.h"

namespace tnvx {

void FilterAllTypes(App& app);        // all record types to one file
void FilterSpecifiedTypes(App& app);  // specified types to one file
void FilterSeparateFiles(App& app);   // specified types to separate files

}  // namespace tnvx
