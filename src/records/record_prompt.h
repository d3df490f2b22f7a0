// The first screen the sifter and the selector share: the record-file prompt with its
// refusals, the Load Saved Index box, and the record index built (with its progress numbers)
// or loaded and checked against the record file.
#pragma once

#include <string>
#include <string_view>

#include "files/files.h"
#include "records/index_engine.h"
#include "shell/app.h"
#include "shell/help.h"
#include "shell/read_field.h"

namespace tnvx {

// Where the two tools differ on their first screen.
struct RecordToolTexts {
  std::string_view title;               // row 5, column 44
  std::string_view line7, line8;        // rows 7 and 8, column 45
  HelpTopic help_topic;                 // the record-file prompt
  HelpTopic load_help_topic;            // the Load Saved Index box
  std::string_view no_pro_1, no_pro_2;  // a name without ".PRO", rows 12 and 13
  std::string_view index_missing_2;     // row 13 after "X.NDX does not exist in the"
};

// One visit of a tool: the record index and the record file it was accepted for.
struct RecordTool {
  RecordIndex index;
  bool index_loaded = false;  // the next accepted record file uses `index` unscanned
  bool index_built = false;   // the accepted file's index was scanned, not loaded
  std::string typed_index;    // the Load Saved Index field
  std::string index_file;     // the index file loaded last
  std::string record_file;    // the accepted record file, field text as typed
  LineReader file;            // open, read-only, from acceptance until the tool restarts
};

// Reads a file name field (names are field text, ui/field_names.h). A name the field cannot
// hold (a list's choice, a filter's output in a deep directory) is taken at once (kText), as
// InputField takes a text longer than its field, instead of being cut.
FieldResult ReadNameField(App& app, std::string& name, const Field& field, const FieldKeys& keys);

enum class RecordFileResult { kAccepted, kLeave };

// Shows the first screen (restarting after every refusal, help, command or box) until a
// record file is accepted: then tool.file is open and tool.index holds its records (at least
// one). kLeave after Esc or F7; the current record file name is then empty.
RecordFileResult AcceptRecordFile(App& app, const RecordToolTexts& texts, RecordTool& tool);

// IndexFileName for a record file named in a field: the index file beside it.
std::string IndexFileFor(std::string_view record_file);

// Writes the tool's index beside its record file with the "Saving Index, Record No." box
// (rows 10-14, columns 22-57, left on the screen); a failure shows the error box and the
// older index file stays as it was.
void SaveIndexShown(App& app, const RecordTool& tool, int64_t current);

// The error box of the record tools for a file that cannot be read, in the tool's window
// (rows 12-17, columns 44-78), naming the file.
void ShowRecordFileError(App& app, int number, std::string_view file_name);

// A failed read of the record file while its records are used: the error box, or, for
// kRecordFileChanged, a box of the same size saying that the file changed since it was
// indexed. Rows r1 .. r1 + 5, columns c1 .. c1 + 34; the rows come back after the key.
void ShowRecordReadFailure(App& app, int error, std::string_view file_name, int r1, int c1);

}  // namespace tnvx
