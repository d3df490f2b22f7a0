// The three capture filters of the filter sub-menu.
#pragma once

#include "shell/app.h"

namespace tnvx {

void FilterAllTypes(App& app);        // all record types to one file
void FilterSpecifiedTypes(App& app);  // specified types to one file
void FilterSeparateFiles(App& app);   // specified types to separate files

}  // namespace tnvx
