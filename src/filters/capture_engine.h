// Capture engine: turns a captured search session into record files.
//
// Every line is cleaned, capture header lines open records, prompt and
// message lines close them, and the kept lines are written under numbered
// "Record - N " header lines with CR LF line ends. The engine knows nothing of
// screens or files: it reads a LineSource and writes ByteSinks.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/streams.h"

namespace tnvx {

// What every record header line begins with: "Record - 12 ". A line holding
// it anywhere starts a record for the record tools.
inline constexpr std::string_view kRecordHead = "Record - ";
// Room PutRecordHead needs.
inline constexpr size_t kRecordHeadRoom = kRecordHead.size() + 20;

// Writes kRecordHead and `number` (no trailing blank) into `dst`, which has
// room for kRecordHeadRoom bytes; returns the bytes written.
inline size_t PutRecordHead(char* dst, int64_t number) {
  std::memcpy(dst, kRecordHead.data(), kRecordHead.size());
  char* end = std::to_chars(dst + kRecordHead.size(), dst + kRecordHeadRoom, number).ptr;
  return static_cast<size_t>(end - dst);
}

// Clears bit 7 of every byte and turns every byte below 32 into a blank; 127 stays.
std::string CleanCaptureLine(std::string_view line);
// The same into `dst`, which has room for line.size() bytes (no allocation).
void CleanCaptureLine(std::string_view line, char* dst);

// The record types, as capture header lines name them.
inline constexpr std::string_view kRecordTypeLetters = "LMSKF";

// A one-character text holding a record type letter, in either case.
bool IsRecordTypeLetter(std::string_view text);

// The type letter ('L', 'M', 'S', 'K' or 'F') when the cleaned line is a capture header line
// such as " 1/L/3", nothing otherwise.
std::optional<char> ParseCaptureHeader(std::string_view cleaned);

// A prompt line has its first '?' at position 1 or 2.
bool IsPromptLine(std::string_view cleaned);

// A message line begins with ">>>".
bool IsMessageLine(std::string_view cleaned);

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

// The type slots of a run with chosen types: slot k holds types[k - 1] up to
// `count` (an empty type never matches), kEmptyTypeSlot above it. All five
// lead to output 1; with `separate` there are `count` slots, slot k leading to
// output k.
CaptureChoice ChosenTypeSlots(const std::array<std::string, 5>& types, int count, bool separate);

// The record file of a name typed for one type slot when filtering to
// separate files: cut before its first ".", in capitals, ".PRO" appended
// ("long" and "LONG.X" both give "LONG.PRO"). Empty for a name that gives no
// file: blanks only ("   .PRO"), or nothing but an extension (a hidden ".PRO").
std::string SeparateRecordFileName(std::string_view typed);

struct CaptureCounters {
  int64_t line_number = 0;
  int64_t headers_recognised = 0;   // capture header lines of any type, taken or not
  int64_t records_saved = 0;        // records opened in any output
  std::vector<int64_t> per_output;  // index 0 = output 1
  std::vector<int64_t> per_slot;    // index 0 = slot 1; empty under the all-types choice
  int failed_output = 0;            // 1-based output whose write failed (the run stopped); 0 none
};

using CaptureProgress = std::function<void(const CaptureCounters&)>;

// Shared: one sequence over all outputs (records_saved). PerOutput: each output counts its own.
enum class Numbering { Shared, PerOutput };

// The progress callback runs after every kProgressLines lines and once more when the run ends
// (read to its end or stopped by a failed write) on any line not yet reported, so the counters
// it is last given are the final ones. The screens draw at most every few milliseconds; a call
// every thousand lines or so is all they need and costs the run nothing.
inline constexpr int64_t kProgressLines = 1024;
static_assert((kProgressLines & (kProgressLines - 1)) == 0, "a power of two");

// Reads `in` once and writes every kept record to its output; outputs[k] receives output k+1.
// The lines are split in the source's own blocks (LineScanner) and each output is written in
// whole pieces through a BufferedSink, a line of any length held once. The progress callback
// may be empty. The run stops at the first
// write that fails (failed_output names it) and at a failed read (in.Error() tells why).
// Throws std::invalid_argument, before reading anything, when there is no output, an output
// is null, or a slot names an output outside 1..outputs.size().
CaptureCounters RunCaptureFilter(LineSource& in, const CaptureChoice& choice,
                                 std::span<ByteSink* const> outputs, Numbering numbering,
                                 const CaptureProgress& progress);

}  // namespace tnvx
