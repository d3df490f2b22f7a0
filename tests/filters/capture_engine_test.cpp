#include "filters/capture_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace tnvx {
namespace {

// Joins lines with the given line end after each one.
std::string Join(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += end;
  }
  return text;
}

struct RunResult {
  CaptureCounters counters;
  std::vector<std::string> outputs;
};

RunResult Filter(const std::string& input, const CaptureChoice& choice = {},
                 size_t output_count = 1, Numbering numbering = Numbering::Shared) {
  MemoryLineSource in(input);
  std::vector<StringSink> sinks(output_count);
  std::vector<ByteSink*> outputs;
  for (auto& sink : sinks) outputs.push_back(&sink);
  RunResult result;
  result.counters = RunCaptureFilter(in, choice, outputs, numbering, {});
  for (auto& sink : sinks) result.outputs.push_back(sink.bytes());
  return result;
}

// Takes `room` bytes, then refuses every write.
class FullSink final : public ByteSink {
 public:
  explicit FullSink(size_t room) : room_(room) {}
  bool Write(std::string_view bytes) override {
    if (error_ != 0 || bytes.size() > room_) {
      error_ = 61;
      return false;
    }
    room_ -= bytes.size();
    written_ += bytes.size();
    return true;
  }
  int Error() const override { return error_; }
  size_t written() const { return written_; }

 private:
  size_t room_;
  size_t written_ = 0;
  int error_ = 0;
};

CaptureChoice Slots(std::vector<TypeSlot> slots) {
  return CaptureChoice{false, std::move(slots)};
}

// Compares big outputs without gtest's full diff, which is far too costly on megabytes.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return testing::AssertionSuccess();
  const size_t at = static_cast<size_t>(a - actual.begin());
  const size_t from = at < 20 ? 0 : at - 20;
  return testing::AssertionFailure()
         << "sizes " << actual.size() << " vs " << expected.size() << ", first difference at " << at
         << ": " << testing::PrintToString(actual.substr(from, 60)) << " vs "
         << testing::PrintToString(expected.substr(from, 60));
}

TEST(CaptureHeaderTest, RecognisesOnlyWellFormedHeaderLines) {
  struct Case {
    std::string line;
    std::optional<char> type;
  };
  const std::vector<Case> cases = {
      // The documented examples.
      {" 1/L/3", 'L'},
      {" 12/K/104", 'K'},
      {" /L/3", 'L'},
      {" 1/F/7     continued", 'F'},
      {"1/L/3", std::nullopt},
      {"  1/L/3", std::nullopt},
      {" 123/L/3", std::nullopt},
      {" 1/l/3", std::nullopt},
      {" 1/L/3a", std::nullopt},
      {" 1/L/", std::nullopt},
      {" 1/L/3    x", std::nullopt},
      {" ?/L/3", std::nullopt},
      // Every type letter, any set field of up to two characters.
      {" 1/M/3", 'M'},
      {" 1/S/3", 'S'},
      {" ab/K/3", 'K'},
      {" a?/F/3", 'F'},  // a '?' at position 3 is allowed
      {" 1/X/3", std::nullopt},
      {" 1/LL/3", std::nullopt},
      {" 1//3", std::nullopt},
      // Item field: blanks around the digits, exactly five blanks before further text.
      {" 1/L/  3  ", 'L'},
      {" 1/L/3     ", 'L'},
      {" 1/L/3     more words here", 'L'},
      {" 1/L/3      x", std::nullopt},
      {" 1/L/3 4", std::nullopt},
      {" 1/L/   ", std::nullopt},
      {" 1/L/3\x7f", std::nullopt},
      // Exactly two slashes in the whole line.
      {" 1/L/3     x/y", std::nullopt},
      {" 1/L/3/", std::nullopt},
      {" 1/L", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCaptureHeader(c.line), c.type) << '"' << c.line << '"';
  }
}

TEST(CaptureHeaderTest, PromptAndMessageLines) {
  struct Case {
    std::string line;
    bool prompt;
    bool message;
  };
  const std::vector<Case> cases = {
      {"?", true, false},          {"? s library automation", true, false},
      {" ?/L/3", true, false},     {"x?", true, false},
      {"ab?", false, false},       {"", false, false},
      {">>>", false, true},        {">>> Logoff at 10:42", false, true},
      {" >>> late", false, false}, {">> almost", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPromptLine(c.line), c.prompt) << '"' << c.line << '"';
    EXPECT_EQ(IsMessageLine(c.line), c.message) << '"' << c.line << '"';
  }
}

TEST(CaptureCleanTest, ClearsBitSevenAndBlanksControlBytes) {
  struct Case {
    std::string raw;
    std::string cleaned;
  };
  const std::vector<Case> cases = {
      {"plain text", "plain text"},
      {"Caf\xe9", "Cafi"},                       // 233 -> 105
      {"a\tb", "a b"},                           // TAB -> one blank
      {std::string("\0\x01\x1f\r", 4), "    "},  // every byte below 32
      {"\x7f\xff", "\x7f\x7f"},                  // 127 stays, 255 -> 127
      {"\x80\x8d\xa0", "   "},                   // bit 7 cleared, then below 32
  };
  for (const Case& c : cases) EXPECT_EQ(CleanCaptureLine(c.raw), c.cleaned);
  // Headers are recognised on the cleaned line: TAB -> blank, 179 -> '3'.
  EXPECT_EQ(ParseCaptureHeader(CleanCaptureLine("\t1/L/\xb3")), 'L');
}

// The plain rule, byte by byte: bit 7 cleared, every byte below 32 a blank.
std::string PlainClean(std::string_view raw) {
  std::string out;
  for (char ch : raw) {
    const int byte = static_cast<unsigned char>(ch) & 0x7F;
    out += byte < 32 ? ' ' : static_cast<char>(byte);
  }
  return out;
}

TEST(CaptureCleanTest, FastCleaningMatchesThePlainRuleOnRandomBytes) {
  uint32_t state = 987654321;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  // Bytes of every kind, with the edges of the rule (31, 32, 127, 128, 159,
  // 160, 255) and printable text common.
  const auto byte = [&] {
    static constexpr unsigned char kEdges[] = {0, 9, 13, 26, 31, 32, 126, 127, 128, 159, 160, 255};
    switch (next() % 4) {
      case 0:
        return static_cast<char>(kEdges[next() % sizeof kEdges]);
      case 1:
        return static_cast<char>(next() & 0xFF);
      default:
        return static_cast<char>('a' + next() % 26);
    }
  };
  constexpr size_t kGuard = 32;
  for (int round = 0; round < 20000; ++round) {
    const size_t n = round < 300 ? static_cast<size_t>(round) : next() % 200;
    const size_t shift = next() % 16;  // any alignment of the source and the destination
    std::string raw(shift + n, '\0');
    for (char& ch : raw) ch = byte();
    const std::string_view line = std::string_view(raw).substr(shift);
    const std::string expected = PlainClean(line);

    std::string dst(kGuard + n + kGuard, '#');
    CleanCaptureLine(line, dst.data() + kGuard);
    ASSERT_EQ(dst.substr(kGuard, n), expected) << "length " << n;
    ASSERT_EQ(dst.substr(0, kGuard), std::string(kGuard, '#')) << "wrote before, length " << n;
    ASSERT_EQ(dst.substr(kGuard + n), std::string(kGuard, '#')) << "wrote after, length " << n;
    ASSERT_EQ(CleanCaptureLine(line), expected) << "length " << n;
    // In place gives the same.
    std::string same(line);
    CleanCaptureLine(same, same.data());
    ASSERT_EQ(same, expected) << "length " << n;
  }
}

// A long line of every kind of byte is cleaned alike across the pieces it is
// written in.
TEST(CaptureCleanTest, ALongLineIsCleanedAlikeAcrossItsPieces) {
  std::string long_line(200 * 1024 + 7, '\0');
  uint32_t state = 42;
  for (char& ch : long_line) {
    state = state * 1103515245u + 12345u;
    const char b = static_cast<char>(state >> 24);
    ch = b == '\n' || b == 26 ? '\t' : b;
  }
  long_line[0] = 'A';  // not a prompt, message or header line
  long_line[1] = 'B';
  const RunResult result = Filter(Join({" 1/L/1", long_line, "SO- end"}));
  EXPECT_TRUE(
      SameBytes(result.outputs[0], Join({"Record - 1 ", "", PlainClean(long_line), "SO- end"})));
}

// Headers, prompts and messages are recognised on the cleaned line, so bytes
// that clean to a blank, '?', '>' or '/' count as those.
TEST(CaptureFilterTest, LinesAreRecognisedByTheirCleanedBytes) {
  // Octal escapes have at most three digits, so the digit after each is text.
  const std::string input = Join({
      "\2401\257L/1",  // 160 cleans to a blank, 175 to '/'
      "TI- A",
      "x\277 prompt",  // 191 cleans to '?'
      "dropped",
      "\0011/M/2",  // 1 cleans to a blank
      "TI- B",
      "\276\276\276 message",  // 190 cleans to '>'
      "dropped",
      " 1/S/3",
      "TI- C",
      "\277",
      "dropped",
      "\2011/K/4",  // 129 cleans to a blank
      "TI- D",
  });
  const RunResult result = Filter(input);
  EXPECT_EQ(result.counters.headers_recognised, 4);
  EXPECT_EQ(result.outputs[0],
            Join({"Record - 1 ", "", "TI- A", "", "", "", "Record - 2 ", "", "TI- B", "", "", "",
                  "Record - 3 ", "", "TI- C", "", "", "", "Record - 4 ", "", "TI- D"}));
}

// The filter tells headers, prompts and messages apart on the bytes as read;
// on random short lines of the bytes that matter it must agree with the
// tests on the cleaned line.
TEST(CaptureFilterTest, RecognisesLinesAsTheTestsOnTheCleanedLineDo) {
  static constexpr char kBytes[] = {' ',    '/',    'L',    'K',    'l',    '1',    '9',
                                    '?',    '>',    'x',    '\t',   '\x01', '\xa0', '\xaf',
                                    '\xbf', '\xbe', '\xcc', '\xb1', '\x7f', '\r'};
  uint32_t state = 2718281;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string line(next() % 13, ' ');
    for (char& ch : line) ch = kBytes[next() % sizeof kBytes];
    // Lines shaped like headers now and then, so they are met often, a third
    // of their bytes with bit 7 set.
    if (round % 3 == 0 && line.size() >= 6) {
      line.replace(0, 4, next() % 2 ? " 1/L" : " /K/");
      for (size_t i = 0; i < 4; ++i)
        if (next() % 3 == 0) line[i] = static_cast<char>(line[i] | 0x80);
    }
    const std::string cleaned = CleanCaptureLine(line);
    std::string expected = Join({"Record - 1 ", "", "TI- A"});
    if (ParseCaptureHeader(cleaned)) {
      expected += Join({"", "", "Record - 2 ", "", "after"});
    } else if (IsPromptLine(cleaned) || IsMessageLine(cleaned)) {
      expected += Join({""});
    } else {
      expected += Join({cleaned, "after"});
    }
    ASSERT_EQ(Filter(Join({" 1/L/1", "TI- A", line, "after"})).outputs[0], expected)
        << testing::PrintToString(line);
  }
}

// How line ends reach the record file: only the CR of a CR LF belongs to the
// line end; any other CR is a byte of the line and becomes a blank.
TEST(CaptureFilterTest, LineEndsAndStrayCarriageReturns) {
  struct Case {
    std::string after_header;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},  // lone LF; last line without line end
      {"a\r\n\r\n", {"a", ""}},
      {"a\rb\n", {"a b"}},                    // a CR not before LF stays in the line
      {"first\r\r\n", {"first "}},            // CR CR LF: the extra CR is a byte of the line
      {"a\r\n\r\r\nb\r\n", {"a", " ", "b"}},  // a line of one CR is one blank, not empty
      {"a\r", {"a "}},                        // a last line ending in a lone CR
      {"a\r\n\x1a", {"a"}},
      {"a\r\n\x1a b\r\nc\r\n", {"a"}},
      {"a\x1a b\r\n", {"a"}},
      {"\x1a", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected = {"Record - 1 ", ""};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(Filter(" 1/L/1\r\n" + c.after_header).outputs[0], Join(expected))
        << testing::PrintToString(c.after_header);
  }
}

TEST(CaptureFilterTest, StopsAtTheFirstFailedWrite) {
  constexpr int kRecords = 100000;
  std::string input;
  for (int i = 1; i <= kRecords; ++i) input += Join({" 1/L/" + std::to_string(i), "TI- text"});
  MemoryLineSource in(input);
  FullSink full(100);
  ByteSink* outputs[] = {&full};
  const CaptureCounters counters = RunCaptureFilter(in, {}, outputs, Numbering::Shared, {});
  EXPECT_EQ(counters.failed_output, 1);
  // The output is handed on in pieces of 64 KB: the run ends at the first.
  EXPECT_LT(counters.line_number, 2 * kRecords / 20) << "the rest of the input is not read";
  EXPECT_EQ(full.written(), 0u);

  // With room enough nothing fails.
  MemoryLineSource again(input);
  FullSink roomy(64 << 20);
  ByteSink* enough[] = {&roomy};
  EXPECT_EQ(RunCaptureFilter(again, {}, enough, Numbering::Shared, {}).failed_output, 0);
}

// Whole captures through the all-types filter: input lines in, record file bytes out.
TEST(CaptureFilterTest, WritesRecordFilesByteForByte) {
  struct Case {
    std::string name;
    std::string input;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"two separators when both earlier lines hold text",
       Join({"Welcome", "? t 1/L/1", " 1/L/1", "TI- A", "AU- B", "?"}),
       {"", "", "Record - 1 ", "", "TI- A", "AU- B", ""}},
      {"one separator when the line before previous is empty",
       Join({"", "? t 1/L/1", " 1/L/1", "TI- A"}),
       {"", "Record - 1 ", "", "TI- A"}},
      {"no separator for a header on the first line",
       Join({" 1/L/1", "TI- A"}),
       {"Record - 1 ", "", "TI- A"}},
      {"adjacent records with an empty line between",
       Join({" 1/L/1", "TI- A", "", " 1/L/2", "TI- B"}),
       {"Record - 1 ", "", "TI- A", "", "Record - 2 ", "", "TI- B"}},
      {"adjacent records without an empty line",
       Join({" 1/L/1", "TI- A", "SO- X", " 1/M/2", "TI- B"}),
       {"Record - 1 ", "", "TI- A", "SO- X", "", "", "Record - 2 ", "", "TI- B"}},
      {"header straight after header",
       Join({" 1/L/1", " 1/L/2", "TI- B"}),
       {"Record - 1 ", "", "", "Record - 2 ", "", "TI- B"}},
      {"empty-line runs collapse and an empty first line is dropped",
       Join({" 1/M/1", "", "", "TI- A", "", "", "", "AU- B", "?"}),
       {"Record - 1 ", "", "TI- A", "", "AU- B", ""}},
      {"a line of blanks is not empty and trailing blanks are kept",
       Join({" 1/M/1", " ", "TI- A   "}),
       {"Record - 1 ", "", " ", "TI- A   "}},
      {"prompt after a one-character line gets no closing empty line",
       Join({" 1/S/1", "TI- A", "x", "? s cats", "dropped"}),
       {"Record - 1 ", "", "TI- A", "x"}},
      {"prompt after an empty line gets no closing empty line",
       Join({" 1/S/1", "TI- A", "", "?"}),
       {"Record - 1 ", "", "TI- A", ""}},
      {"prompt straight after the header", Join({" 1/S/1", "?"}), {"Record - 1 ", "", ""}},
      {"message line closes and is not copied",
       Join({" 1/F/1", "TI- A", ">>> Session ends in 5 minutes", "TI- dropped"}),
       {"Record - 1 ", "", "TI- A", ""}},
      {"'?' at position 2 inside a record ends it",
       Join({" 1/K/1", "TI- A", "x? rest", "AU- dropped"}),
       {"Record - 1 ", "", "TI- A", ""}},
      {"header-like prompt ends the record",
       Join({" 1/K/1", "TI- A", " ?/L/3", "AU- dropped"}),
       {"Record - 1 ", "", "TI- A", ""}},
      {"near-miss header is an ordinary line",
       Join({" 1/L/1", "TI- A", "  1/L/2", " 1/L/3a", "SO- B"}),
       {"Record - 1 ", "", "TI- A", "  1/L/2", " 1/L/3a", "SO- B"}},
      {"high-bit and TAB bytes are cleaned",
       Join({" 1/L/1", "TI- Caf\xe9\tbar\x01"}),
       {"Record - 1 ", "", "TI- Cafi bar "}},
      {"file ends inside a record without line end",
       " 1/L/1\r\nTI- A\r\nAU- B",
       {"Record - 1 ", "", "TI- A", "AU- B"}},
      {"lone LF input",
       Join({"Welcome", "? t 1/L/1", " 1/L/1", "TI- A", "?"}, "\n"),
       {"", "", "Record - 1 ", "", "TI- A", ""}},
      {"Ctrl-Z ends the input",
       " 1/L/1\r\nTI- A\r\n\x1a 1/L/2\r\nTI- B\r\n",
       {"Record - 1 ", "", "TI- A"}},
      {"lines outside records are dropped", Join({"Welcome", "?", "no header here"}), {}},
  };
  for (const Case& c : cases) {
    const RunResult result = Filter(c.input);
    EXPECT_EQ(result.outputs[0], Join(c.expected)) << c.name;
  }
}

TEST(CaptureFilterTest, CountsLinesHeadersAndRecords) {
  const RunResult result = Filter(Join({"?", " 1/L/1", "TI- A", " 1/X/2", " 1/S/3", "x"}));
  EXPECT_EQ(result.counters.line_number, 6);
  EXPECT_EQ(result.counters.headers_recognised, 2);
  EXPECT_EQ(result.counters.records_saved, 2);
  EXPECT_EQ(result.counters.per_output, std::vector<int64_t>{2});
  EXPECT_TRUE(result.counters.per_slot.empty());
}

TEST(CaptureFilterTest, NotTakenHeaderClosesTheOpenRecord) {
  const RunResult result =
      Filter(Join({" 1/L/1", "TI- A", " 1/M/2", "TI- M", " 1/L/3", "TI- C"}), Slots({{"L", 1}}));
  EXPECT_EQ(result.outputs[0],
            Join({"Record - 1 ", "", "TI- A", "", "", "Record - 2 ", "", "TI- C"}));
  EXPECT_EQ(result.counters.headers_recognised, 3);
  EXPECT_EQ(result.counters.records_saved, 2);
}

TEST(CaptureFilterTest, FirstSlotWinsAndEmptySlotsNeverMatch) {
  const std::string input =
      Join({" 1/L/1", "a", " 1/S/2", "b", " 1/L/3", "c", " 1/M/4", "d", " 1/K/5", "e"});
  const RunResult result = Filter(
      input, Slots({{"L", 1}, {std::string(kEmptyTypeSlot), 1}, {"L", 1}, {"S", 1}, {"l", 1}}));
  EXPECT_EQ(result.counters.per_slot, (std::vector<int64_t>{2, 0, 0, 1, 0}));
  EXPECT_EQ(result.counters.records_saved, 3);
  EXPECT_EQ(result.counters.headers_recognised, 5);
  EXPECT_EQ(result.outputs[0], Join({"Record - 1 ", "", "a", "", "", "Record - 2 ", "", "b", "", "",
                                     "Record - 3 ", "", "c"}));
}

TEST(CaptureFilterTest, SeparateOutputsNumberTheirOwnRecords) {
  const std::string input =
      Join({" 1/L/1", "TI- L1", " 1/S/2", "TI- S1", " 1/L/3", "TI- L2", " 1/M/4", "TI- M"});
  const CaptureChoice choice = Slots({{"L", 1}, {"S", 2}});
  const RunResult separate = Filter(input, choice, 2, Numbering::PerOutput);
  EXPECT_EQ(separate.outputs[0],
            Join({"Record - 1 ", "", "TI- L1", "", "", "Record - 2 ", "", "TI- L2"}));
  EXPECT_EQ(separate.outputs[1], Join({"", "", "Record - 1 ", "", "TI- S1"}));
  EXPECT_EQ(separate.counters.per_output, (std::vector<int64_t>{2, 1}));
  EXPECT_EQ(separate.counters.per_slot, (std::vector<int64_t>{2, 1}));
  EXPECT_EQ(separate.counters.records_saved, 3);

  // With one shared sequence the same run numbers across the outputs.
  const RunResult shared = Filter(input, choice, 2, Numbering::Shared);
  EXPECT_NE(shared.outputs[0].find("Record - 3 \r\n"), std::string::npos);
  EXPECT_NE(shared.outputs[1].find("Record - 2 \r\n"), std::string::npos);
}

TEST(CaptureFilterTest, ReportsProgressEveryFewLinesAndAtTheEnd) {
  std::string input = Join({"?", " 1/L/1", "TI- A"});
  for (int i = 0; i < 2 * kProgressLines; ++i) input += Join({"x"});
  MemoryLineSource in(input);
  StringSink out;
  ByteSink* outputs[] = {&out};
  std::vector<std::vector<int64_t>> seen;
  RunCaptureFilter(in, {}, outputs, Numbering::Shared, [&](const CaptureCounters& c) {
    seen.push_back({c.line_number, c.headers_recognised, c.records_saved, c.per_output.at(0)});
  });
  const int64_t last = 3 + 2 * kProgressLines;
  EXPECT_EQ(seen, (std::vector<std::vector<int64_t>>{
                      {kProgressLines, 1, 1, 1}, {2 * kProgressLines, 1, 1, 1}, {last, 1, 1, 1}}));

  // A run of fewer lines reports once, with its final counters.
  const std::string short_input = Join({"?", " 1/L/1", "TI- A"});
  MemoryLineSource short_in(short_input);
  seen.clear();
  RunCaptureFilter(short_in, {}, outputs, Numbering::Shared, [&](const CaptureCounters& c) {
    seen.push_back({c.line_number, c.headers_recognised, c.records_saved, c.per_output.at(0)});
  });
  EXPECT_EQ(seen, (std::vector<std::vector<int64_t>>{{3, 1, 1, 1}}));
}

// A run stopped by a failed write gives the progress callback its final
// counters too, also when it stops on a line whose number is a multiple of
// kProgressLines.
TEST(CaptureFilterTest, AStoppedRunReportsTheLineItStoppedOn) {
  std::string input = Join({" 1/L/1"});
  for (int64_t i = 2; i < kProgressLines; ++i) input += Join({"x"});
  // A line longer than a piece is handed on at once: the write fails on it.
  input += Join({"AB- " + std::string(100 * 1024, 'x')});
  for (int i = 0; i < 10; ++i) input += Join({"y"});
  MemoryLineSource in(input);
  FullSink full(0);
  ByteSink* outputs[] = {&full};
  std::vector<int64_t> seen;
  const CaptureCounters counters =
      RunCaptureFilter(in, {}, outputs, Numbering::Shared,
                       [&](const CaptureCounters& c) { seen.push_back(c.line_number); });
  EXPECT_EQ(counters.failed_output, 1);
  EXPECT_EQ(counters.line_number, kProgressLines);
  EXPECT_EQ(seen, std::vector<int64_t>{kProgressLines});
}

TEST(CaptureFilterTest, KeepsALineLongerThanOneMegabyte) {
  const std::string long_line = "AB- " + std::string(3 * 1024 * 1024, 'x');
  const RunResult result = Filter(Join({" 1/L/1", long_line, "SO- end", "?"}));
  EXPECT_TRUE(SameBytes(result.outputs[0], Join({"Record - 1 ", "", long_line, "SO- end", ""})));
}

TEST(CaptureFilterTest, NumbersPast32767Records) {
  constexpr int kRecords = 40000;
  std::string input;
  std::string expected;
  for (int i = 1; i <= kRecords; ++i) {
    input += Join({" 1/L/" + std::to_string(i), "TI- " + std::to_string(i)});
    if (i > 1) expected += Join({"", ""});
    expected += Join({"Record - " + std::to_string(i) + " ", "", "TI- " + std::to_string(i)});
  }
  const RunResult result = Filter(input);
  EXPECT_EQ(result.counters.records_saved, kRecords);
  EXPECT_EQ(result.counters.line_number, 2 * kRecords);
  EXPECT_TRUE(SameBytes(result.outputs[0], expected));
  EXPECT_NE(result.outputs[0].find("\r\nRecord - 32768 \r\n"), std::string::npos);
}

TEST(CaptureFilterTest, BinaryInputYieldsOnlyCleanBytes) {
  // NULs, high bytes and stray CRs, with a header hidden in it so something gets copied.
  std::string input = " 1/L/1\n";
  uint32_t state = 12345;
  for (int i = 0; i < 1 << 20; ++i) {
    state = state * 1103515245u + 12345u;
    const char byte = static_cast<char>(state >> 24);
    input += byte == '\n' || byte == 26 ? '\0' : byte;
  }
  const RunResult result = Filter(input);
  EXPECT_EQ(result.counters.line_number, 2);
  const std::string& out = result.outputs[0];
  ASSERT_GT(out.size(), 1u << 20);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto byte = static_cast<unsigned char>(out[i]);
    const bool line_end = (byte == '\r' && i + 1 < out.size() && out[i + 1] == '\n') ||
                          (byte == '\n' && i > 0 && out[i - 1] == '\r');
    ASSERT_TRUE(line_end || (byte >= 32 && byte <= 127)) << "byte " << int(byte) << " at " << i;
  }
}

TEST(CaptureFilterTest, RefusesOutputsThatDoNotExist) {
  MemoryLineSource in(" 1/L/1\r\n");
  StringSink out;
  ByteSink* one[] = {&out};
  ByteSink* null[] = {nullptr};
  EXPECT_THROW(RunCaptureFilter(in, {}, {}, Numbering::Shared, {}), std::invalid_argument);
  EXPECT_THROW(RunCaptureFilter(in, {}, null, Numbering::Shared, {}), std::invalid_argument);
  EXPECT_THROW(RunCaptureFilter(in, Slots({{"L", 2}}), one, Numbering::PerOutput, {}),
               std::invalid_argument);
  // An unreachable slot (empty, or a letter already held) may name no output.
  EXPECT_NO_THROW(RunCaptureFilter(in, Slots({{"L", 1}, {"L", 0}, {"~~~~~~", 0}}), one,
                                   Numbering::PerOutput, {}));
}

// The shipped samples and their expected record files must stay in step with the engine.
TEST(CaptureSamplesTest, AllTypesFilterReproducesExpectedRecordFiles) {
  for (const std::string name : {"capture", "session2"}) {
    const std::string dir = std::string(TNVX_SOURCE_DIR) + "/samples/";
    std::ifstream in_file(dir + name + ".txt", std::ios::binary);
    std::ifstream expected_file(dir + "expected/" + name + ".PRO", std::ios::binary);
    ASSERT_TRUE(in_file && expected_file) << name;
    const std::string input{std::istreambuf_iterator<char>(in_file), {}};
    const std::string expected{std::istreambuf_iterator<char>(expected_file), {}};
    const RunResult result = Filter(input);
    EXPECT_GT(result.counters.records_saved, 0) << name;
    EXPECT_TRUE(SameBytes(result.outputs[0], expected)) << name;
  }
}

}  // namespace
}  // namespace tnvx
