// Capture engine: turns a captured search session into record files.
//
// Every line is cleaned, capture header lines open records, prompt and message lines close
// them, and the kept lines are written under numbered "Record - N " header lines with CR LF
// line ends. The engine knows nothing of screens; the filters call it with open streams.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tnvx {

// Clears bit 7 of every byte and turns every byte below 32 into a blank; 127 stays.
std::string CleanCaptureLine(std::string_view line);

// Same as CleanCaptureLine, in place (the filter cleans every line, so it avoids a copy).
void CleanCaptureLineInPlace(std::string& line);

// The type letter ('L', 'M', 'S', 'K' or 'F') when the cleaned line is a capture header line
// such as " 1/L/3", nothing otherwise.
std::optional<char> ParseCaptureHeader(std::string_view cleaned);

// A prompt line has its first '?' at position 1 or 2.
bool IsPromptLine(std::string_view cleaned);

// A message line begins with ">>>".
bool IsMessageLine(std::string_view cleaned);

// Reads one input line without its line end. LF ends a line and a CR directly before it belongs
// to the line end; any other CR stays in the line (cleaning turns it into a blank). A Ctrl-Z
// (26) ends the input: the bytes before it on its line still form a line when there are any.
// A last line without line end is still a line. Returns false when no line was left.
bool ReadCaptureLine(std::istream& in, std::string& line);

// Marks a slot that holds no type; it never equals a type letter.
inline constexpr std::string_view kEmptyTypeSlot = "~~~~~~";

struct TypeSlot {
  std::string type;  // one type letter, or kEmptyTypeSlot
  int output = 1;    // 1-based index into the outputs
};

struct CaptureChoice {
  bool all_types = true;        // every type letter goes to output 1
  std::vector<TypeSlot> slots;  // used when !all_types; the first slot holding a letter wins
};

struct CaptureCounters {
  int64_t line_number = 0;
  int64_t headers_recognised = 0;   // capture header lines of any type, taken or not
  int64_t records_saved = 0;        // records opened in any output
  std::vector<int64_t> per_output;  // index 0 = output 1
  std::vector<int64_t> per_slot;    // index 0 = slot 1; empty under the all-types choice
};

using CaptureProgress = std::function<void(const CaptureCounters&)>;

// Shared: one sequence over all outputs (records_saved). PerOutput: each output counts its own.
enum class Numbering { Shared, PerOutput };

// Streams `in` once and writes every kept record to its output; outputs[k] receives output k+1.
// The progress callback (may be empty) runs after every line. Throws std::invalid_argument,
// before reading anything, when there is no output, an output is null, or a slot names an
// output outside 1..outputs.size(). Stream errors are left for the caller to check.
CaptureCounters RunCaptureFilter(std::istream& in, const CaptureChoice& choice,
                                 const std::vector<std::ostream*>& outputs, Numbering numbering,
                                 const CaptureProgress& progress);

}  // namespace tnvx
