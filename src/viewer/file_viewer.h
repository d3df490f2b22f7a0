// The file viewer of the main menu (V): any text file, scrolled by line and
// page, searched, moved through by line number and stepped by record.
#pragma once

#include "shell/app.h"

namespace tnvx {

// Runs the viewer from its file prompt until the user leaves it. At most
// app.limits.viewer_lines lines of a file are viewed (12500; every line with
// --whole-files).
void RunFileViewer(App& app);

}  // namespace tnvx
