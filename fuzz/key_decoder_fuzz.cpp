// The key decoder on any bytes a terminal (or a line-noise burst) may send.
//
// The first byte says how the bytes arrive: in pieces of 1 to 16 bytes
// (as reads from a terminal return them), with the escape delay passing
// after some pieces or only at the end.
//
// Properties: every byte is consumed (nothing is left pending once the delay
// has passed); the pieces a read happens to return do not change the events
// when no delay passes between them; every key is a key text (one character,
// NUL and a scan code, or the UTF-8 bytes of a character the PC set lacks) and
// every mouse event names a cell from 1.
#include <algorithm>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/keys.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

void Append(std::vector<Event>& to, std::vector<Event> events) {
  for (Event& e : events) to.push_back(std::move(e));
}

void CheckEvent(const Event& e) {
  if (e.IsKey()) {
    FUZZ_CHECK(e.key.size() == 1 || IsExtKey(e.key) || (IsNonPcChar(e.key) && e.key.size() <= 4));
  } else {
    FUZZ_CHECK(e.IsMouse());
    FUZZ_CHECK(e.mouse.row >= 1 && e.mouse.col >= 1);
  }
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  if (size < 1) return 0;
  const uint8_t how = data[0];
  const std::string_view bytes = fuzz::AsText(data + 1, size - 1);
  const size_t piece = 1 + (how & 15);
  const bool delays = (how & 16) != 0;

  // Building the table costs more than decoding: each run starts from a copy.
  static const KeyDecoder fresh;
  KeyDecoder whole = fresh;
  std::vector<Event> at_once = whole.Feed(bytes);
  Append(at_once, whole.Flush());
  FUZZ_CHECK(!whole.Pending());

  KeyDecoder pieces = fresh;
  std::vector<Event> in_pieces;
  for (size_t pos = 0; pos < bytes.size(); pos += piece) {
    Append(in_pieces, pieces.Feed(bytes.substr(pos, piece)));
    // A delay after a piece that ends in a byte with bit 5 set, say: any
    // rule will do, as long as it is the input's.
    if (delays && (static_cast<unsigned char>(bytes[std::min(pos + piece, bytes.size()) - 1]) & 32))
      Append(in_pieces, pieces.Flush());
  }
  Append(in_pieces, pieces.Flush());
  FUZZ_CHECK(!pieces.Pending());

  for (const Event& e : at_once) CheckEvent(e);
  for (const Event& e : in_pieces) CheckEvent(e);
  if (!delays) FUZZ_CHECK(in_pieces == at_once);
  return 0;
}
