#include "filters/capture_engine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "console/text.h"

namespace tnvx {
namespace {

constexpr std::string_view kTypeLetters = "LMSKF";
constexpr std::string_view kLineEnd = "\r\n";
// Lines are cleaned into a buffer of this size, piece by piece, on their way
// out, so a line of any length is held only once (by the reader).
constexpr size_t kPiece = 64 * 1024;

constexpr char Clean(char raw) {
  const auto byte = static_cast<unsigned char>(static_cast<unsigned char>(raw) & 0x7F);
  return byte < 32 ? ' ' : static_cast<char>(byte);
}

constexpr bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

// The header test over a line whose i-th cleaned byte is at(i), n bytes long,
// whose first slash stands at `first`. The cheap tests come first; only a
// line that passes them is read to its end (no third slash, the item field).
template <typename At>
std::optional<char> ParseHeader(size_t n, const At& at, size_t first) {
  // Exactly one leading blank; a '?' right after it makes the line a prompt instead.
  if (n < 2 || at(0) != ' ' || at(1) == ' ' || at(1) == '?') return std::nullopt;
  if (first > 3) return std::nullopt;
  const size_t second = first + 2;
  if (second >= n || at(second) != '/') return std::nullopt;
  const char letter = at(first + 1);
  if (kTypeLetters.find(letter) == std::string_view::npos) return std::nullopt;

  // The item field: blanks, digits, and either blanks only or exactly five
  // blanks before further text, which holds no third slash.
  size_t i = second + 1;
  while (i < n && at(i) == ' ') ++i;
  const size_t digits = i;
  while (i < n && IsDigit(at(i))) ++i;
  if (i == digits) return std::nullopt;
  if (i == n) return letter;
  if (at(i) != ' ') return std::nullopt;
  const size_t blanks = i;
  while (i < n && at(i) == ' ') ++i;
  if (i == n) return letter;  // trailing blanks only
  if (i - blanks != 5) return std::nullopt;
  for (; i < n; ++i)
    if (at(i) == '/') return std::nullopt;
  return letter;
}

// Where each type letter goes: slot index (-1 under the all-types choice) and 0-based output,
// or output -1 when the letter is not taken.
struct Route {
  int slot = -1;
  int output = -1;
};

std::array<Route, 128> BuildRoutes(const CaptureChoice& choice,
                                   std::span<ByteSink* const> outputs) {
  std::array<Route, 128> routes{};
  if (outputs.empty()) throw std::invalid_argument("capture filter: no output");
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

// Cleans `n` bytes from `raw` into `dst`. Eight bytes at a time while they
// are all printable ASCII (the usual case), byte by byte otherwise.
void CleanBytes(const char* raw, size_t n, char* dst) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  constexpr uint64_t kBlanks = 0x2020202020202020ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, raw + i, 8);
    // A byte with bit 7 set, or one below 32 (its subtraction borrows).
    if (((word | (word - kBlanks)) & kHigh) == 0) {
      std::memcpy(dst + i, &word, 8);
      continue;
    }
    for (size_t j = i; j < i + 8; ++j) dst[j] = Clean(raw[j]);
  }
  for (; i < n; ++i) dst[i] = Clean(raw[i]);
}

// Collects what goes to one output and hands it on in large pieces, so a
// line costs no call of the output of its own.
class OutputBuffer {
 public:
  explicit OutputBuffer(ByteSink* sink)
      : sink_(sink), bytes_(std::make_unique_for_overwrite<char[]>(kCapacity)) {}

  // Each returns false once the output failed.
  bool Line(std::string_view raw) {
    if (raw.size() > kPiece) return LongLine(raw);
    char* dst = Grow(raw.size() + kLineEnd.size());
    CleanBytes(raw.data(), raw.size(), dst);
    std::memcpy(dst + raw.size(), kLineEnd.data(), kLineEnd.size());
    return Due();
  }
  bool Empty() {
    std::memcpy(Grow(kLineEnd.size()), kLineEnd.data(), kLineEnd.size());
    return Due();
  }
  bool Header(int64_t number) {
    // "Record - 12 " and the line end; the number is always positive.
    constexpr std::string_view kHead = "Record - ";
    char* dst = Grow(kHead.size() + 24);
    std::memcpy(dst, kHead.data(), kHead.size());
    char* end = std::to_chars(dst + kHead.size(), dst + kHead.size() + 20, number).ptr;
    std::memcpy(end, " \r\n", 3);
    size_ = static_cast<size_t>(end + 3 - bytes_.get());
    return Due();
  }
  bool Flush() {
    if (size_ == 0 || failed_) return !failed_;
    failed_ = !sink_->Write(std::string_view(bytes_.get(), size_));
    size_ = 0;
    return !failed_;
  }

 private:
  // Less than a piece is held between calls; one call adds at most a piece
  // and a header line's worth.
  static constexpr size_t kCapacity = 2 * kPiece + 64;

  char* Grow(size_t n) {
    char* at = bytes_.get() + size_;
    size_ += n;
    return at;
  }
  bool Due() { return size_ < kPiece || Flush(); }
  // A line longer than a piece goes out piece by piece.
  bool LongLine(std::string_view raw) {
    while (!raw.empty()) {
      const size_t n = std::min(raw.size(), kPiece);
      CleanBytes(raw.data(), n, Grow(n));
      if (!Flush()) return false;
      raw.remove_prefix(n);
    }
    return Empty();
  }

  ByteSink* sink_;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  bool failed_ = false;
};

}  // namespace

void CleanCaptureLine(std::string_view line, char* dst) {
  CleanBytes(line.data(), line.size(), dst);
}

std::string CleanCaptureLine(std::string_view line) {
  std::string cleaned(line);
  for (char& ch : cleaned) ch = Clean(ch);
  return cleaned;
}

CaptureChoice ChosenTypeSlots(const std::array<std::string, 5>& types, int count, bool separate) {
  CaptureChoice choice;
  choice.all_types = false;
  const int slots = separate ? count : 5;
  for (int k = 1; k <= slots && k <= 5; ++k) {
    const std::string& type = types[k - 1];
    const bool used = k <= count && !type.empty();
    choice.slots.push_back(TypeSlot{used ? type : std::string(kEmptyTypeSlot), separate ? k : 1});
  }
  return choice;
}

std::string SeparateRecordFileName(std::string_view typed) {
  if (typed.find_first_not_of(' ') == std::string_view::npos || typed.front() == '.') return {};
  return ToUpper(typed.substr(0, typed.find('.'))) + ".PRO";
}

std::optional<char> ParseCaptureHeader(std::string_view cleaned) {
  const size_t first = cleaned.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  return ParseHeader(
      cleaned.size(), [cleaned](size_t i) { return cleaned[i]; }, first);
}

bool IsPromptLine(std::string_view cleaned) {
  return (!cleaned.empty() && cleaned[0] == '?') || (cleaned.size() >= 2 && cleaned[1] == '?');
}

bool IsMessageLine(std::string_view cleaned) {
  return cleaned.starts_with(">>>");
}

CaptureCounters RunCaptureFilter(LineSource& in, const CaptureChoice& choice,
                                 std::span<ByteSink* const> outputs, Numbering numbering,
                                 const CaptureProgress& progress) {
  const std::array<Route, 128> routes = BuildRoutes(choice, outputs);

  CaptureCounters counters;
  counters.per_output.assign(outputs.size(), 0);
  if (!choice.all_types) counters.per_slot.assign(choice.slots.size(), 0);

  bool record_open = false;
  bool skip_header = false;
  int64_t lines_since_header = 0;
  size_t current = 0;
  // Only the lengths of the two earlier lines decide anything, so only they are kept.
  size_t previous_length = 0;
  size_t before_previous_length = 0;
  std::vector<OutputBuffer> buffers;
  buffers.reserve(outputs.size());
  for (ByteSink* sink : outputs) buffers.emplace_back(sink);
  // A write to the output of the open record; false stops the run.
  const auto failed = [&](bool ok) {
    if (!ok) counters.failed_output = static_cast<int>(current) + 1;
    return !ok;
  };

  std::string_view line;
  while (in.Next(line)) {
    ++counters.line_number;
    if (record_open) ++lines_since_header;
    const size_t n = line.size();
    const auto at = [line](size_t i) { return Clean(line[i]); };

    // A header has its first slash among the first four bytes; only such a
    // line is looked at further.
    size_t first_slash = 0;
    while (first_slash < n && first_slash < 4 && at(first_slash) != '/') ++first_slash;
    std::optional<char> letter;
    if (first_slash < n && first_slash < 4) letter = ParseHeader(n, at, first_slash);

    if (letter) {
      ++counters.headers_recognised;
      const Route& route = routes[static_cast<unsigned char>(*letter)];
      if (route.output >= 0) {
        current = static_cast<size_t>(route.output);
        OutputBuffer& out = buffers[current];
        record_open = true;
        skip_header = true;
        lines_since_header = 0;
        ++counters.records_saved;
        ++counters.per_output[current];
        if (route.slot >= 0) ++counters.per_slot[static_cast<size_t>(route.slot)];
        if (previous_length > 0) {
          if (failed(out.Empty())) break;
          if (before_previous_length > 0 && failed(out.Empty())) break;
        }
        const int64_t number =
            numbering == Numbering::Shared ? counters.records_saved : counters.per_output[current];
        if (failed(out.Header(number)) || failed(out.Empty())) break;
      } else {
        record_open = false;
      }
    }

    const bool prompt = (n >= 1 && at(0) == '?') || (n >= 2 && at(1) == '?');
    const bool message = n >= 3 && at(0) == '>' && at(1) == '>' && at(2) == '>';
    if (prompt || message) {
      if (record_open && previous_length > 1 && failed(buffers[current].Empty())) break;
      record_open = false;
    }

    if (record_open) {
      if (skip_header) {
        skip_header = false;
      } else if (lines_since_header == 1 ? n > 0 : n > 0 || previous_length > 0) {
        if (failed(buffers[current].Line(line))) break;
      }
    }

    if (progress && counters.line_number % kProgressLines == 0) progress(counters);
    before_previous_length = previous_length;
    previous_length = n;
  }
  if (counters.failed_output == 0) {
    for (size_t k = 0; k < buffers.size(); ++k) {
      current = k;
      if (failed(buffers[k].Flush())) break;
    }
  }
  if (progress && counters.line_number % kProgressLines != 0) progress(counters);
  return counters;
}

}  // namespace tnvx
