// The file viewer of the main menu (V): any text file, scrolled by line and
// page, searched, moved through by line number and stepped by record.
#pragma once

#include "shell/app.h"

namespace tnvx {

// At most this many lines of a file are viewed.
inline constexpr int64_t kViewLimit = 12500;

// Runs the viewer from its file prompt until the user leaves it.
void RunFileViewer(App& app);

}  // namespace tnvx
