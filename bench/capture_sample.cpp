#include "capture_sample.h"

#include <array>
#include <string_view>

namespace tnvx::bench {
namespace {

// Record text lines: tagged fields, continuations and lines that look like
// headers, prompts or messages but are none.
constexpr std::array<std::string_view, 16> kBody = {
    "TI- Automating the small public library",
    "AU- Marlow, Edith; Quent, Harold; Oduya, G.",
    "SO- Regional Library Review 14, no. 2",
    "    (1988), pp. 33-51, ill., refs.",
    "LA- English",
    "AB- Describes how a small public library",
    "    moved its card catalogue and its loans",
    "    onto one shared system.\tCaf\xe9 s\x01rvice",
    "  1/L/2 (a near miss: two leading blanks)",
    " 123/L/3 first slash too far to the right",
    " 1/l/3 a lower-case type letter",
    " 1/L/3a the item field is not all digits",
    "ab? a question mark at the third position",
    " >>> not a message: it has a leading blank",
    "DE- library automation; planning; loans",
    "ID- 88-104433  \xb3 a bar character",
};

constexpr std::string_view kTypes = "LMSFK";

std::string Cleaned(std::string_view raw) {
  std::string out(raw);
  for (char& ch : out) {
    const auto byte = static_cast<unsigned char>(static_cast<unsigned char>(ch) & 0x7F);
    ch = byte < 32 ? ' ' : static_cast<char>(byte);
  }
  return out;
}

void Line(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

}  // namespace

CaptureSample MakeCaptureSample(size_t bytes) {
  CaptureSample s;
  s.separate.resize(std::string_view(kSeparateTypes).size());
  std::vector<int> separate_counts(s.separate.size(), 0);
  std::string& c = s.capture;
  Line(c, "QUILLMERE ONLINE BIBLIOGRAPHIC EXCHANGE");
  Line(c, "Welcome to Quillmere Online.");
  Line(c, ">>> Logon accepted 09:12:31");
  uint32_t state = 2024;
  for (int n = 1; c.size() < bytes; ++n) {
    state = state * 1103515245u + 12345u;
    const char type = kTypes[static_cast<size_t>(n) % kTypes.size()];
    // A display command (it closes the record before, whose last line is
    // longer than one character: the closing empty line) and noise; both
    // hold text, so the record file gets two separator lines before the
    // record.
    Line(c, "? t 2/" + std::string(1, type) + "/" + std::to_string(n));
    Line(c, n % 3 == 0 ? ">>> Display continues" : "     S2      37  S1 AND PUBLIC");
    Line(c, " 2/" + std::string(1, type) + "/" + std::to_string(n));

    std::string record;
    const size_t lines = 6 + (state >> 24) % 8;
    for (size_t i = 0; i < lines; ++i) {
      // One empty line after the third text line of every other record.
      if (i == 3 && n % 2 == 0) {
        Line(c, "");
        Line(record, "");
      }
      const std::string_view raw = kBody[(static_cast<size_t>(n) + i * 5) % kBody.size()];
      Line(c, raw);
      Line(record, Cleaned(raw));
    }
    Line(record, "");  // written when the next prompt closes the record

    const auto numbered = [&](int number) {
      return "\r\n\r\nRecord - " + std::to_string(number) + " \r\n\r\n" + record;
    };
    s.all_types += numbered(n);
    const size_t slot = std::string_view(kSeparateTypes).find(type);
    if (slot != std::string_view::npos) s.separate[slot] += numbered(++separate_counts[slot]);
  }
  Line(c, "? logoff");
  Line(c, ">>> Logoff at 10:42");
  return s;
}

}  // namespace tnvx::bench
