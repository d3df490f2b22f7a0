#include "filters/capture_engine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "files/text.h"
#include "filters/cleaning_engine.h"

namespace tnvx {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A line longer than this is cleaned into its output piece by piece, so a
// line of any length is held only once (by the reader).
constexpr size_t kPiece = BufferedSink::kPiece;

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
  if (kRecordTypeLetters.find(letter) == std::string_view::npos) return std::nullopt;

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
  for (char letter : kRecordTypeLetters) {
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

#if defined(__SSE2__)
inline void Clean16(const char* raw, char* dst) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw));
  const __m128i cleaned = _mm_max_epu8(_mm_and_si128(v, _mm_set1_epi8(0x7F)), _mm_set1_epi8(' '));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), cleaned);
}
#endif

// Cleans `n` bytes from `raw` into `dst` without a branch on their values:
// 16 bytes at a time where the processor allows, else 8, the last piece of a
// line taken as the full-width piece that ends with it (it may overlap bytes
// already cleaned: cleaning a cleaned byte leaves it as it is, so `dst` may
// even be `raw`). Only the length decides the way.
void CleanBytes(const char* raw, size_t n, char* dst) {
#if defined(__SSE2__)
  if (n >= 16) {
    for (size_t i = 0; i + 16 < n; i += 16) Clean16(raw + i, dst + i);
    Clean16(raw + n - 16, dst + n - 16);
    return;
  }
#else
  if (n >= 16) {
    for (size_t i = 0; i + 8 < n; i += 8) Store8(dst + i, CleanWord(Load8(raw + i)));
    Store8(dst + n - 8, CleanWord(Load8(raw + n - 8)));
    return;
  }
#endif
  if (n >= 8) {
    const uint64_t head = CleanWord(Load8(raw));
    const uint64_t tail = CleanWord(Load8(raw + n - 8));
    Store8(dst, head);
    Store8(dst + n - 8, tail);
  } else if (n >= 4) {
    uint32_t head, tail;
    std::memcpy(&head, raw, 4);
    std::memcpy(&tail, raw + n - 4, 4);
    head = static_cast<uint32_t>(CleanWord(head));
    tail = static_cast<uint32_t>(CleanWord(tail));
    std::memcpy(dst, &head, 4);
    std::memcpy(dst + n - 4, &tail, 4);
  } else if (n > 0) {
    // One to three bytes: the first, the middle and the last.
    const char first = Clean(raw[0]), middle = Clean(raw[n / 2]), last = Clean(raw[n - 1]);
    dst[0] = first;
    dst[n / 2] = middle;
    dst[n - 1] = last;
  }
}

// A line cleaned into `out` with its CR LF; a line longer than a piece goes
// a piece at a time, so it is held only once (by the reader). False once the
// output failed.
bool PutLine(BufferedSink& out, std::string_view raw) {
  if (raw.size() > kPiece) {
    while (!raw.empty()) {
      const size_t n = std::min(raw.size(), kPiece);
      CleanBytes(raw.data(), n, out.Extend(n));
      if (!out.Due()) return false;
      raw.remove_prefix(n);
    }
    return out.EndLine();
  }
  char* dst = out.Extend(raw.size() + kLineEnd.size());
  CleanBytes(raw.data(), raw.size(), dst);
  std::memcpy(dst + raw.size(), kLineEnd.data(), kLineEnd.size());
  return out.Due();
}

// "Record - 12 " and its line end, built in place.
bool PutHeader(BufferedSink& out, int64_t number) {
  constexpr size_t kRoom = kRecordHeadRoom + 3;
  char* dst = out.Extend(kRoom);
  char* end = dst + PutRecordHead(dst, number);
  std::memcpy(end, " \r\n", 3);
  out.Shrink(kRoom - static_cast<size_t>(end + 3 - dst));
  return out.Due();
}

// The prompt and message tests over a line whose i-th cleaned byte is at(i),
// n bytes long: a prompt has its first '?' at position 1 or 2, a message
// begins with ">>>".
template <typename At>
bool PromptAt(size_t n, const At& at) {
  return (n >= 1 && at(0) == '?') || (n >= 2 && at(1) == '?');
}

template <typename At>
bool MessageAt(size_t n, const At& at) {
  return n >= 3 && at(0) == '>' && at(1) == '>' && at(2) == '>';
}

// Where the first byte that cleans to '/' stands among the first four bytes
// of the line; 4 when none does (or the line is shorter and holds none).
inline size_t FirstSlashOfFour(std::string_view line) {
  if (line.size() < 4) {
    size_t i = 0;
    while (i < line.size() && Clean(line[i]) != '/') ++i;
    return i < line.size() ? i : 4;
  }
  uint32_t word;
  std::memcpy(&word, line.data(), 4);
  // Each byte's low seven bits compared with '/': a byte that differs has
  // bit 7 set in (x + 0x7F) | x, and no byte carries into the next.
  const uint32_t x = (word & 0x7F7F7F7Fu) ^ 0x2F2F2F2Fu;
  const uint32_t slashes = ~(((x + 0x7F7F7F7Fu) | x)) & 0x80808080u;
  return slashes == 0 ? 4 : static_cast<size_t>(__builtin_ctz(slashes)) / 8;
}

// Whether a line may be a header, a prompt or a message, told from its
// first two bytes without a branch on them; a line that may is looked at in
// full. Each kind needs its first byte to clean to one thing and its second
// to be something: a header a blank, then not a blank (a byte above 32); a
// message '>', then '>'; a prompt '?', then anything, or anything, then '?'.
// kFirstNeeds (by the low seven bits of the first byte) holds what the second
// may be, kSecondIs (by those of the second) what it is, as the same bits.
constexpr uint8_t kNotBlank = 1, kGreater = 2, kQuestion = 4, kAny = 8;

constexpr std::array<uint8_t, 128> kFirstNeeds = [] {
  std::array<uint8_t, 128> table{};
  for (size_t b = 0; b < table.size(); ++b) table[b] = kQuestion;
  for (size_t b = 0; b <= ' '; ++b) table[b] |= kNotBlank;
  table['>'] |= kGreater;
  table['?'] |= kAny;
  return table;
}();

constexpr std::array<uint8_t, 128> kSecondIs = [] {
  std::array<uint8_t, 128> table{};
  for (size_t b = 0; b < table.size(); ++b) table[b] = b > ' ' ? kAny | kNotBlank : kAny;
  table['>'] |= kGreater;
  table['?'] |= kQuestion;
  return table;
}();

inline bool MaySpecial(std::string_view line) {
  if (line.size() < 2) return !line.empty();  // rare: looked at in full
  const auto first = static_cast<unsigned char>(line[0]) & 0x7Fu;
  const auto second = static_cast<unsigned char>(line[1]) & 0x7Fu;
  return (kFirstNeeds[first] & kSecondIs[second]) != 0;
}

}  // namespace

void CleanCaptureLine(std::string_view line, char* dst) {
  CleanBytes(line.data(), line.size(), dst);
}

std::string CleanCaptureLine(std::string_view line) {
  std::string cleaned(line);
  CleanBytes(cleaned.data(), cleaned.size(), cleaned.data());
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

bool IsRecordTypeLetter(std::string_view text) {
  return text.size() == 1 && FindAnyNoCase(1, text, kRecordTypeLetters) != 0;
}

std::optional<char> ParseCaptureHeader(std::string_view cleaned) {
  const size_t first = cleaned.find('/');
  if (first == std::string_view::npos) return std::nullopt;
  return ParseHeader(
      cleaned.size(), [cleaned](size_t i) { return cleaned[i]; }, first);
}

bool IsPromptLine(std::string_view cleaned) {
  return PromptAt(cleaned.size(), [cleaned](size_t i) { return cleaned[i]; });
}

bool IsMessageLine(std::string_view cleaned) {
  return MessageAt(cleaned.size(), [cleaned](size_t i) { return cleaned[i]; });
}

CaptureCounters RunCaptureFilter(LineSource& in, const CaptureChoice& choice,
                                 std::span<ByteSink* const> outputs, Numbering numbering,
                                 const CaptureProgress& progress) {
  const std::array<Route, 128> routes = BuildRoutes(choice, outputs);

  CaptureCounters counters;
  counters.per_output.assign(outputs.size(), 0);
  if (!choice.all_types) counters.per_slot.assign(choice.slots.size(), 0);

  bool record_open = false;
  bool after_header = false;  // the line before was the header line of the open record
  int64_t reported = 0;       // the line number the progress callback was last given
  size_t current = 0;
  // Only the lengths of the two earlier lines decide anything, so only they are kept.
  size_t previous_length = 0;
  size_t before_previous_length = 0;
  std::vector<std::unique_ptr<BufferedSink>> buffers;
  buffers.reserve(outputs.size());
  for (ByteSink* sink : outputs) buffers.push_back(std::make_unique<BufferedSink>(*sink));
  BufferedSink* out = buffers[0].get();  // the output of the open record
  // A write to the output of the open record; false stops the run.
  const auto failed = [&](bool ok) {
    if (!ok) counters.failed_output = static_cast<int>(current) + 1;
    return !ok;
  };

  LineScanner lines(in);
  std::string_view line;
  while (lines.Next(line)) {
    ++counters.line_number;
    const size_t n = line.size();
    bool header_taken = false;

    // Most lines are none of header, prompt or message: their first two
    // bytes tell so.
    if (MaySpecial(line)) {
      const auto at = [line](size_t i) { return Clean(line[i]); };
      // A header has its first slash among the first four bytes; only such a
      // line is looked at further.
      const size_t first_slash = FirstSlashOfFour(line);
      std::optional<char> letter;
      if (first_slash < 4) letter = ParseHeader(n, at, first_slash);

      if (letter) {
        ++counters.headers_recognised;
        const Route& route = routes[static_cast<unsigned char>(*letter)];
        if (route.output >= 0) {
          current = static_cast<size_t>(route.output);
          out = buffers[current].get();
          record_open = true;
          header_taken = true;
          ++counters.records_saved;
          ++counters.per_output[current];
          if (route.slot >= 0) ++counters.per_slot[static_cast<size_t>(route.slot)];
          if (previous_length > 0) {
            if (failed(out->EndLine())) break;
            if (before_previous_length > 0 && failed(out->EndLine())) break;
          }
          const int64_t number = numbering == Numbering::Shared ? counters.records_saved
                                                                : counters.per_output[current];
          if (failed(PutHeader(*out, number)) || failed(out->EndLine())) break;
        } else {
          record_open = false;
        }
      }

      // A header line is neither: its first byte is a blank, its second no '?'.
      if (PromptAt(n, at) || MessageAt(n, at)) {
        if (record_open && previous_length > 1 && failed(out->EndLine())) break;
        record_open = false;
      }
    }

    // Inside a record every line is copied but an empty one that follows an
    // empty one or the header line (runs of empty lines shrink to one, and
    // the header's own empty line stands for the first).
    const bool copy =
        record_open & !header_taken & ((n != 0) | ((previous_length != 0) & !after_header));
    if (copy && failed(PutLine(*out, line))) break;
    after_header = header_taken;

    if ((counters.line_number & (kProgressLines - 1)) == 0 && progress) {
      progress(counters);
      reported = counters.line_number;
    }
    before_previous_length = previous_length;
    previous_length = n;
  }
  if (counters.failed_output == 0) {
    for (size_t k = 0; k < buffers.size(); ++k) {
      current = k;
      if (failed(buffers[k]->Flush())) break;
    }
  }
  if (progress && counters.line_number != reported) progress(counters);
  return counters;
}

}  // namespace tnvx
