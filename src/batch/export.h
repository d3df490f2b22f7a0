// The export of record files to RIS, BibTeX or CSL-JSON, shared by
// "tnvx export" and "tnvx ris" (which is "tnvx export --format ris").
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/export_engine.h"

namespace tnvx::batch {

// Runs the command `command` on its words; `fixed` is the format when the
// command has one of its own (no --format then), `help` its --help text.
int RunExportCommand(std::span<const std::string> words, std::string_view command,
                     std::optional<Format> fixed, std::string_view help);

}  // namespace tnvx::batch
