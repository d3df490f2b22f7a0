// The capture engine on any bytes, under both choices.
//
// The first byte picks the run: bit 0 the all-types choice or type slots,
// bit 1 the numbering, bits 2-4 the number of outputs (slots only), bit 5 an
// output that fills up part-way. With slots, the next five bytes are the
// slots: a type letter (or none) and the output it leads to. With a full
// output, two more bytes give its room. The rest is the captured file.
//
// Properties: every line is counted once; what is written is CR LF lines of
// cleaned bytes only; every record saved has its "Record - N " header line in
// its output, numbered in order, and the record index reading the output
// finds one record per header; the counters agree with each other and the
// progress numbers never go back; a failed write stops the run and is named.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "filters/capture_engine.h"
#include "records/index_engine.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

class RoomSink final : public ByteSink {
 public:
  explicit RoomSink(size_t room) : room_(room) {}
  bool Write(std::string_view bytes) override {
    if (error_ != 0 || bytes.size() > room_) {
      error_ = 61;
      return false;
    }
    room_ -= bytes.size();
    bytes_.append(bytes);
    return true;
  }
  int Error() const override { return error_; }
  const std::string& bytes() const { return bytes_; }

 private:
  size_t room_;
  int error_ = 0;
  std::string bytes_;
};

// The number of a "Record - N " header line, 0 when the line is none.
int64_t HeaderNumber(std::string_view line) {
  constexpr std::string_view kHead = "Record - ";
  if (!line.starts_with(kHead) || !line.ends_with(' ') || line.size() < kHead.size() + 2) return 0;
  int64_t n = 0;
  const char* first = line.data() + kHead.size();
  const char* last = line.data() + line.size() - 1;
  const auto [ptr, ec] = std::from_chars(first, last, n);
  return ec == std::errc() && ptr == last && n > 0 ? n : 0;
}

// The header numbers `wanted` appear, in this order, among the output's lines.
bool HasHeadersInOrder(const std::vector<std::string_view>& lines,
                       const std::vector<int64_t>& wanted) {
  size_t k = 0;
  for (std::string_view line : lines)
    if (k < wanted.size() && HeaderNumber(line) == wanted[k]) ++k;
  return k == wanted.size();
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  size_t used = 1;
  CaptureChoice choice;
  choice.all_types = (mode & 1) == 0;
  const Numbering numbering = (mode & 2) ? Numbering::PerOutput : Numbering::Shared;
  size_t output_count = 1;
  if (!choice.all_types) {
    output_count = 1 + ((mode >> 2) & 7) % 5;
    constexpr std::string_view kLetters = "LMSKFX";
    for (int k = 0; k < 5 && used < size; ++k, ++used) {
      const uint8_t b = data[used];
      TypeSlot slot;
      const char letter = kLetters[(b & 7) % kLetters.size()];
      slot.type = letter == 'X' ? std::string(kEmptyTypeSlot) : std::string(1, letter);
      slot.output = 1 + (b >> 3) % static_cast<int>(output_count);
      choice.slots.push_back(slot);
    }
  }
  const bool fills_up = (mode & 32) != 0;
  size_t room = static_cast<size_t>(-1);
  if (fills_up && used + 2 <= size) {
    room = static_cast<size_t>(data[used]) | static_cast<size_t>(data[used + 1]) << 8;
    used += 2;
  }
  const std::string_view capture = fuzz::AsText(data + used, size - used);

  std::vector<RoomSink> sinks;
  for (size_t k = 0; k < output_count; ++k)
    sinks.emplace_back(fills_up && k == output_count - 1 ? room : static_cast<size_t>(-1));
  std::vector<ByteSink*> outputs;
  for (RoomSink& sink : sinks) outputs.push_back(&sink);

  CaptureCounters last_progress;
  bool progressed = false;
  const auto progress = [&](const CaptureCounters& c) {
    FUZZ_CHECK(c.line_number >= last_progress.line_number);
    FUZZ_CHECK(c.records_saved >= last_progress.records_saved);
    FUZZ_CHECK(c.headers_recognised >= last_progress.headers_recognised);
    last_progress = c;
    progressed = true;
  };
  MemoryLineSource in(capture);
  const CaptureCounters c = RunCaptureFilter(in, choice, outputs, numbering, progress);

  // The failure, if any, is the full output's, and only then does the run stop short.
  const bool failed = fills_up && sinks.back().Error() != 0;
  FUZZ_CHECK(c.failed_output == (failed ? static_cast<int>(output_count) : 0));
  if (c.line_number > 0) {
    FUZZ_CHECK(progressed);
    FUZZ_CHECK(last_progress.line_number == c.line_number);
    FUZZ_CHECK(last_progress.records_saved == c.records_saved);
  }

  int64_t per_output_sum = 0;
  for (int64_t n : c.per_output) per_output_sum += n;
  FUZZ_CHECK(per_output_sum == c.records_saved);
  FUZZ_CHECK(c.records_saved <= c.headers_recognised);
  if (choice.all_types) {
    FUZZ_CHECK(c.per_slot.empty());
    FUZZ_CHECK(c.records_saved == c.headers_recognised);
  } else {
    int64_t per_slot_sum = 0;
    for (int64_t n : c.per_slot) per_slot_sum += n;
    FUZZ_CHECK(per_slot_sum == c.records_saved);
  }
  if (failed) return 0;  // the run stopped: the rest holds for whole runs only

  MemoryLineSource count(capture);
  int64_t lines = 0;
  for (std::string_view line; count.Next(line);) ++lines;
  FUZZ_CHECK(c.line_number == lines);

  const bool marks_in_input =
      CleanCaptureLine(capture).find(kRecordHead) != std::string::npos;
  // Shared numbering over several outputs interleaves the numbers: only
  // their order within each output is known.
  const bool interleaved = numbering == Numbering::Shared && output_count > 1;
  for (size_t k = 0; k < output_count; ++k) {
    const std::string& out = sinks[k].bytes();
    for (char ch : out) {
      const auto b = static_cast<unsigned char>(ch);
      FUZZ_CHECK(b < 128 && (b >= 32 || b == '\r' || b == '\n'));
    }
    const std::vector<std::string_view> out_lines = fuzz::CrLfLines(out);
    for (std::string_view line : out_lines)
      FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
    const int64_t records = c.per_output[k];
    if (interleaved) {
      int64_t headers = 0;
      for (std::string_view line : out_lines) headers += HeaderNumber(line) > 0;
      FUZZ_CHECK(headers >= records);
    } else {
      std::vector<int64_t> wanted(static_cast<size_t>(records));
      for (int64_t n = 1; n <= records; ++n) wanted[static_cast<size_t>(n - 1)] = n;
      FUZZ_CHECK(HasHeadersInOrder(out_lines, wanted));
    }
    if (records == 0) FUZZ_CHECK(out.empty());

    // The record index finds one record per header (and more only where a
    // kept line holds the header mark itself).
    MemoryLineSource record_file(out);
    RecordIndex index;
    index.Reset();
    FUZZ_CHECK(BuildRecordIndex(record_file, index, {}, kNoLineLimit).error == 0);
    if (marks_in_input)
      FUZZ_CHECK(index.count >= records);
    else
      FUZZ_CHECK(index.count == records);
  }
  return 0;
}
