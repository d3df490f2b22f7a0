// The screens of the three record-file rewriters: renumbering (main menu R)
// and, in the format changes sub-menu, reformatting (1) and page breaks (2).
#pragma once

#include "shell/app.h"

namespace tnvx {

void RenumberRecordFiles(App& app);
void ReformatTaggedRecords(App& app);
void InsertPageBreaksScreen(App& app);

}  // namespace tnvx
