// The batch commands, one file each; the table of them is in batch.cpp.
#pragma once

#include "batch/command.h"

namespace tnvx::batch {

extern const Command kFilterCommand;    // filter_command.cpp
extern const Command kRenumberCommand;  // rewrite_commands.cpp
extern const Command kBreaksCommand;
extern const Command kReformatCommand;
extern const Command kIndexCommand;  // record_commands.cpp
extern const Command kKeepCommand;
extern const Command kSelectCommand;
extern const Command kRisCommand;     // ris_command.cpp
extern const Command kExportCommand;  // export_command.cpp
extern const Command kDedupCommand;   // dedup_command.cpp

}  // namespace tnvx::batch
