#include "filters/capture_engine.h"

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>
#include <stdexcept>

namespace tnvx {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::string_view kTypeLetters = "LMSKF";
constexpr std::string_view kLineEnd = "\r\n";

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Writes to the output that holds the open record. Stream state is the caller's to check.
void WriteLine(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.write(kLineEnd.data(), static_cast<std::streamsize>(kLineEnd.size()));
}

void WriteRecordHeader(std::ostream& out, int64_t number) {
  // The number is always positive, so it is written without sign; one blank follows it.
  WriteLine(out, "Record - " + std::to_string(number) + " ");
}

// Where each type letter goes: slot index (-1 under the all-types choice) and 0-based output,
// or output -1 when the letter is not taken.
struct Route {
  int slot = -1;
  int output = -1;
};

std::array<Route, 128> BuildRoutes(const CaptureChoice& choice,
                                   const std::vector<std::ostream*>& outputs) {
  std::array<Route, 128> routes{};
  for (char letter : kTypeLetters) {
    Route& route = routes[static_cast<unsigned char>(letter)];
    if (choice.all_types) {
      route.output = 0;
    } else {
      for (size_t i = 0; i < choice.slots.size(); ++i) {
        if (choice.slots[i].type.size() == 1 && choice.slots[i].type[0] == letter) {
          route.slot = static_cast<int>(i);
          route.output = choice.slots[i].output - 1;
          break;  // the first slot holding the letter wins
        }
      }
      if (route.slot < 0) continue;
    }
    if (route.output < 0 || static_cast<size_t>(route.output) >= outputs.size() ||
        outputs[static_cast<size_t>(route.output)] == nullptr) {
      throw std::invalid_argument("capture filter: type " + std::string(1, letter) +
                                  " leads to a missing output");
    }
  }
  return routes;
}

}  // namespace

void CleanCaptureLineInPlace(std::string& line) {
  for (char& ch : line) {
    unsigned char byte = static_cast<unsigned char>(ch) & 0x7F;
    if (byte < 32) byte = 32;
    ch = static_cast<char>(byte);
  }
}

std::string CleanCaptureLine(std::string_view line) {
  std::string cleaned(line);
  CleanCaptureLineInPlace(cleaned);
  return cleaned;
}

std::optional<char> ParseCaptureHeader(std::string_view cleaned) {
  // Exactly one leading blank; a '?' right after it makes the line a prompt instead.
  if (cleaned.size() < 2 || cleaned[0] != ' ' || cleaned[1] == ' ' || cleaned[1] == '?') {
    return std::nullopt;
  }
  const size_t first = cleaned.find('/');
  if (first == std::string_view::npos || first > 3) return std::nullopt;
  const size_t second = first + 2;
  if (second >= cleaned.size() || cleaned[second] != '/') return std::nullopt;
  if (cleaned.find('/', second + 1) != std::string_view::npos) return std::nullopt;
  const char letter = cleaned[first + 1];
  if (kTypeLetters.find(letter) == std::string_view::npos) return std::nullopt;

  std::string_view item = cleaned.substr(second + 1);
  const size_t begin = item.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::nullopt;
  item = item.substr(begin, item.find_last_not_of(' ') - begin + 1);
  const size_t blank = item.find(' ');
  if (!AllDigits(item.substr(0, blank))) return std::nullopt;
  if (blank != std::string_view::npos) {
    // Trimmed, so a non-blank always follows the run of blanks.
    if (item.find_first_not_of(' ', blank) - blank != 5) return std::nullopt;
  }
  return letter;
}

bool IsPromptLine(std::string_view cleaned) {
  return (!cleaned.empty() && cleaned[0] == '?') || (cleaned.size() >= 2 && cleaned[1] == '?');
}

bool IsMessageLine(std::string_view cleaned) {
  return cleaned.starts_with(">>>");
}

bool ReadCaptureLine(std::istream& in, std::string& line) {
  line.clear();
  if (!std::getline(in, line)) return false;
  const size_t ctrl_z = line.find(kCtrlZ);
  if (ctrl_z != std::string::npos) {
    // Nothing after the end-of-file mark is input; later calls find the stream at its end.
    line.resize(ctrl_z);
    in.setstate(std::ios::eofbit);
    return !line.empty();
  }
  if (!in.eof() && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

CaptureCounters RunCaptureFilter(std::istream& in, const CaptureChoice& choice,
                                 const std::vector<std::ostream*>& outputs, Numbering numbering,
                                 const CaptureProgress& progress) {
  const std::array<Route, 128> routes = BuildRoutes(choice, outputs);

  CaptureCounters counters;
  counters.per_output.assign(outputs.size(), 0);
  if (!choice.all_types) counters.per_slot.assign(choice.slots.size(), 0);

  bool record_open = false;
  bool skip_header = false;
  int64_t lines_since_header = 0;
  std::ostream* current = nullptr;
  // Only the lengths of the two earlier lines decide anything, so only they are kept.
  size_t previous_length = 0;
  size_t before_previous_length = 0;

  std::string line;
  while (ReadCaptureLine(in, line)) {
    CleanCaptureLineInPlace(line);
    ++counters.line_number;
    if (record_open) ++lines_since_header;

    if (const std::optional<char> letter = ParseCaptureHeader(line)) {
      ++counters.headers_recognised;
      const Route& route = routes[static_cast<unsigned char>(*letter)];
      if (route.output >= 0) {
        const auto output = static_cast<size_t>(route.output);
        record_open = true;
        current = outputs[output];
        skip_header = true;
        lines_since_header = 0;
        ++counters.records_saved;
        ++counters.per_output[output];
        if (route.slot >= 0) ++counters.per_slot[static_cast<size_t>(route.slot)];
        if (previous_length > 0) {
          WriteLine(*current, "");
          if (before_previous_length > 0) WriteLine(*current, "");
        }
        WriteRecordHeader(*current, numbering == Numbering::Shared ? counters.records_saved
                                                                   : counters.per_output[output]);
        WriteLine(*current, "");
      } else {
        record_open = false;
      }
    }

    if (IsPromptLine(line) || IsMessageLine(line)) {
      if (record_open && previous_length > 1) WriteLine(*current, "");
      record_open = false;
    }

    if (record_open) {
      if (skip_header) {
        skip_header = false;
      } else if (lines_since_header == 1) {
        if (!line.empty()) WriteLine(*current, line);
      } else if (!line.empty() || previous_length > 0) {
        WriteLine(*current, line);
      }
    }

    if (progress) progress(counters);
    before_previous_length = previous_length;
    previous_length = line.size();
  }
  return counters;
}

}  // namespace tnvx
