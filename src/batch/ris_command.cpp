// tnvx ris: record files (or reformatted .FMT files) as RIS, for reference
// managers; the same as tnvx export --format ris.
#include <string>

#include "batch/command.h"
#include "batch/commands.h"
#include "batch/export.h"

namespace tnvx::batch {
namespace {

// Handed to RunExportCommand as it stands. No option is read in this file, so the list here has to
// be kept in step with what that function accepts.
constexpr std::string_view kHelp =
    R"(Usage: tnvx ris [OPTION]... RECORDS...
Writes the records of a record file, or of a reformatted .FMT file, as RIS,
the format reference managers import: one RIS record per record, TY first and
ER last, every tagged field joined into one line first (as tnvx reformat
does) and its tag mapped to a RIS tag by the field table; lines end with
CR LF, the text is UTF-8. "-" reads standard input. The same as
tnvx export --format ris.

  -o, --output FILE  the RIS file ("-": standard output) for the records of
                     all RECORDS; without it each is named after its record
                     file with the extension .RIS, or is standard output for
                     standard input
  --map FILE         the field table to use instead of the one installed
                     with the program (ris_map.txt, whose comments describe
                     its lines)
  -v, --verbose      tell what was written
  -h, --help         this text

A tag the table does not map goes to N1 with the tag kept; TY comes from the
field the table names as the document type, JOUR when there is none.
)";

// Settles the command name, the format and the help text, and passes the words on unread. A change
// to the options or to the writing belongs in RunExportCommand, where it also reaches its other
// callers.
int RunRis(std::span<const std::string> words) {
  return RunExportCommand(words, "ris", Format::kRis, kHelp);
}

}  // namespace

// "ris" stands here and in the call above; a new name has to go into both.
const Command kRisCommand{"ris", "record file to RIS, for reference managers", RunRis};

}  // namespace tnvx::batch
