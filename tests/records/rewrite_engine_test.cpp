// How the three rewriters end a run that cannot read or write everything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "files/files.h"
#include "filters/capture_engine.h"
#include "records/page_break_engine.h"
#include "records/reformat_engine.h"
#include "records/renumber_engine.h"
#include "records/rewrite_test_support.h"
#include "support/temp_dir.h"

namespace tnvx {
namespace {

using Engine = std::function<RewriteResult(LineSource&, ByteSink&, const RewriteProgress&)>;

// Puts the three engines behind one signature so that a test can run the same checks on each. What
// an engine needs besides, such as the records per page, is bound in its entry.
struct Rewriter {
  const char* name;
  Engine run;
};

const std::vector<Rewriter>& Rewriters() {
  static const std::vector<Rewriter> all = {
      {"renumber", RenumberRecords},
      {"page breaks",
       [](LineSource& in, ByteSink& out, const RewriteProgress& progress) {
         // One record a page gives a break before each header but the first, the most breaks a
         // positive setting can give.
         return InsertPageBreaks(in, out, 1, progress);
       }},
      {"reformat", ReformatRecords},
  };
  return all;
}

// Six lines a record, so 120000 lines and 20000 records, the totals the tests below expect. At
// some 90 bytes a record this is about 1.8 MB, enough for many pieces of output.
std::string BigRecordFile() {
  std::string text;
  for (int n = 1; n <= 20000; ++n) {
    text += "Record - " + std::to_string(n) + " \r\n\r\nTI- A title of record\r\n";
    text += "AB- Some text that goes on\r\n      over lines.\r\n\r\n";
  }
  return text;
}

TEST(RewriteEngineTest, StopsAtTheFirstFailedWriteAndSaysWhy) {
  const std::string input = BigRecordFile();
  for (const Rewriter& rewriter : Rewriters()) {
    SCOPED_TRACE(rewriter.name);
    MemoryLineSource in(input);
    // Room for the first piece of output, not for the second.
    testing::FullSink out(100000, 61);
    int progress_calls = 0;
    const RewriteResult result =
        rewriter.run(in, out, [&](const RewriteCounters&) { ++progress_calls; });
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.write_error, 61);
    EXPECT_EQ(result.read_error, 0);
    // It gave up there: one failed call, the rest of the input left unread.
    EXPECT_EQ(out.calls(), 2);
    // 12000 lines are 2000 records, about 180 KB of input. An engine that noticed the failure only
    // at the end of the input would have counted ten times as many.
    EXPECT_LT(result.counters.line_number, 12000);  // of 120000
    EXPECT_LT(progress_calls, result.counters.line_number);
  }
}

// Progress comes every kRewriteProgressLines lines, cheaply, and once more
// with the final counts, which the screens show exactly.
TEST(RewriteEngineTest, ReportsProgressInStepsUpToTheFinalCounts) {
  std::string input;
  // Three lines a record make 3000 lines: two full progress steps and a rest, so three reports in
  // all.
  for (int n = 0; n < 1000; ++n) input += "Record - 9 \r\n\r\nTI- t\r\n";
  for (const Rewriter& rewriter : Rewriters()) {
    SCOPED_TRACE(rewriter.name);
    MemoryLineSource in(input);
    StringSink out;
    std::vector<RewriteCounters> seen;
    rewriter.run(in, out, [&](const RewriteCounters& c) { seen.push_back(c); });
    // An ASSERT, because the lines below index the first three reports and must not run on a
    // shorter list.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].line_number, kRewriteProgressLines);
    EXPECT_EQ(seen[1].line_number, 2 * kRewriteProgressLines);
    EXPECT_EQ(seen[2].line_number, 3000);
    EXPECT_EQ(seen[2].record_count, 1000);
    // The record count between steps is not fixed here, only that it does not go down.
    EXPECT_LE(seen[0].record_count, seen[1].record_count);
  }
  // A run of no line still reports its (zero) counts once.
  for (const Rewriter& rewriter : Rewriters()) {
    MemoryLineSource in("");
    StringSink out;
    int calls = 0;
    rewriter.run(in, out, [&](const RewriteCounters& c) {
      ++calls;
      EXPECT_EQ(c.line_number, 0);
    });
    EXPECT_EQ(calls, 1) << rewriter.name;
  }
}

TEST(RewriteEngineTest, WritesInLargePiecesNotLineByLine) {
  const std::string input = BigRecordFile();
  for (const Rewriter& rewriter : Rewriters()) {
    SCOPED_TRACE(rewriter.name);
    MemoryLineSource in(input);
    // A gigabyte of room means this sink does not fail here; it serves only to count the calls.
    testing::FullSink out(size_t{1} << 30, 61);
    EXPECT_TRUE(rewriter.run(in, out, {}).ok());
    // Allows about one call for each 60000 bytes. An output of 1,800,000 bytes gives 30 + 2, so at
    // most 31 calls, where writing line by line would take many thousands.
    EXPECT_LT(out.calls(), static_cast<int>(out.bytes().size() / 60000) + 2);
  }
}

TEST(RewriteEngineTest, ReportsAFailedRead) {
  const std::string input = BigRecordFile();
  for (const Rewriter& rewriter : Rewriters()) {
    SCOPED_TRACE(rewriter.name);
    // Hands out 50 lines and then fails with error 57. The lines read before the failure still
    // count, and the error must not be taken for the end of the input or for a write error.
    testing::FailingSource in(input, 50, 57);
    StringSink out;
    const RewriteResult result = rewriter.run(in, out, {});
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.read_error, 57);
    EXPECT_EQ(result.write_error, 0);
    EXPECT_EQ(result.counters.line_number, 50);
  }
}

TEST(RewriteEngineTest, ReadsWholeInputsThroughAnyLineEnd) {
  // The same file with CR LF and with lone LF gives the same output.
  const std::string crlf = BigRecordFile();
  std::string lf;
  for (char ch : crlf)
    if (ch != '\r') lf += ch;
  for (const Rewriter& rewriter : Rewriters()) {
    SCOPED_TRACE(rewriter.name);
    MemoryLineSource a(crlf), b(lf);
    StringSink out_a, out_b;
    const RewriteResult ra = rewriter.run(a, out_a, {});
    const RewriteResult rb = rewriter.run(b, out_b, {});
    EXPECT_TRUE(ra.ok());
    EXPECT_EQ(ra.counters.line_number, 120000);
    EXPECT_EQ(ra.counters.record_count, 20000);
    EXPECT_EQ(rb.counters.line_number, ra.counters.line_number);
    EXPECT_TRUE(testing::SameBytes(out_b.bytes(), out_a.bytes()));
  }
}

// ---- the steps as written, one ReplaceAll after another --------------------
// The references the engines' one-pass forms are held to.

std::vector<std::string> SplitLines(const std::string& bytes) {
  // The source is local to this function, so each line is copied into a string of its own before
  // the source goes away.
  MemoryLineSource source(bytes);
  std::vector<std::string> lines;
  std::string_view line;
  while (source.Next(line)) lines.emplace_back(line);
  return lines;
}

std::string LiteralRenumber(const std::string& input) {
  std::string out;
  int64_t records = 0;
  for (const std::string& raw : SplitLines(input)) {
    // Cleaning comes before the search, so a mark spelled with bit 7 set or with a TAB for its
    // blank counts as well.
    const std::string line = CleanCaptureLine(raw);
    // A header is replaced as a whole, with the text around the mark: "x Record - 5 y" as the
    // first one becomes "Record - 1". Other lines are written cleaned.
    out +=
        line.find("Record -") != std::string::npos ? "Record - " + std::to_string(++records) : line;
    out += "\r\n";
  }
  return out;
}

std::string LiteralPageBreaks(const std::string& input, int per_page) {
  std::string out;
  int page = 0;
  for (const std::string& raw : SplitLines(input)) {
    const std::string line = CleanCaptureLine(raw);
    if (line.find("Record -") != std::string::npos) ++page;
    // The check is made for each line, not just for headers, and it tests for equality. With 3 a
    // page, the fourth header brings page to 4, gets the form feed before it and restarts the
    // count at 1. With 0, the first header and the lines after it each get one, until the second
    // header makes page 2; from then on no more come.
    if (page == per_page + 1) {
      out += "\f\r\n";
      page = 1;
    }
    out += line + "\r\n";
  }
  return out;
}

std::string LiteralField(std::string f) {
  using namespace std::string_literals;
  if (f.starts_with("DE- ")) {
    // The pair goes first, or the next step would turn it into two slashes. The s suffix matters:
    // it makes a string of one NUL byte, where a plain "\0" would convert to an empty string.
    f = ReplaceAll(f, "||", "\0"s);
    f = ReplaceAll(f, "|", " / ");
    // Underscores are gone after this step, so in a DE field the later "^_" step finds nothing:
    // "a^_b" becomes "a^; b" and then "a, ; b". In other fields it becomes "a; b".
    f = ReplaceAll(f, "_", "; ");
    while (!f.empty() && f.back() == ' ') f.pop_back();
    // Takes off the slash a closing separator left. "DE- a|b|" is "DE- a / b / " by now, loses its
    // last blank, then the slash, and ends as "DE- a / b " with a blank at the end. One slash at
    // most is removed.
    if (!f.empty() && f.back() == '/') f.pop_back();
    f = ReplaceAll(f, "^_", "; ");
    f = ReplaceAll(f, "^", ", ");
  } else {
    f = ReplaceAll(f, "|", "\0"s);
    // Must come before the single "^", which would otherwise use up the first half of the pair.
    f = ReplaceAll(f, "^_", "; ");
    f = ReplaceAll(f, "^", ", ");
  }
  return f;
}

// Gathers a field from its lines and formats it only when the next field, header or empty line
// closes it, so marks that meet across a line end are seen together. Unlike the two references
// above, it takes the lines as read, without cleaning.
std::string LiteralReformat(const std::string& input) {
  std::string out, field;
  const auto put_field = [&] {
    if (!field.empty()) out += LiteralField(field) + "\r\n";
    field.clear();
  };
  for (std::string line : SplitLines(input)) {
    if (line.find("  ") != std::string::npos) {
      // Each pass halves a run of blanks, so four passes bring 16 down to one, while 40 goes to
      // 20, 10, 5 and 3. Longer runs can thus leave a double blank, which the next two steps look
      // for.
      for (int pass = 0; pass < 4; ++pass) line = ReplaceAll(line, "  ", " ");
      // One period still followed by two blanks is enough to widen each ". " in the line, also
      // those that had a single blank.
      if (line.find(".  ") != std::string::npos) line = ReplaceAll(line, ". ", ".  ");
      if (line.find(":  ") != std::string::npos) line = ReplaceAll(line, ": ", ":  ");
    }
    // The length is tested first because substr throws when the line is shorter than its start
    // position.
    const bool dash_blank = line.size() >= 4 && line.substr(2, 2) == "- ";
    if (dash_blank && IsTagLine(line)) {
      put_field();
      field = line;
    } else if (dash_blank) {
      // Looks like a tag line but is not one, so it continues the field and keeps its own text
      // whole.
      field += line;
    } else if (line.starts_with("Record -")) {
      put_field();
      // A header is held as a field too: it goes through the same replacements, and lines after it
      // can be joined to it.
      field = line;
    } else if (!line.empty()) {
      // Joined without adding a blank; what separates the words is the line's own indent. "TI-
      // One" and "    more" give "TI- One more" after the indent has shrunk to one blank.
      field += line;
    } else {
      put_field();
      out += "\r\n";
    }
  }
  // The last field has nothing after it to close it when the input does not end in an empty line.
  put_field();
  return out;
}

// Record files made of pieces that meet every rule: tags, near-miss tags,
// headers, marks in text (also with bit 7 set and a TAB for the blank), runs
// of 1 to 40 blanks after periods and colons, separator marks in every
// combination, control bytes, and now and then a line far longer than a
// block with a mark near a piece boundary.
std::string RandomRecordFile(uint32_t seed, bool long_lines) {
  // The seed alone drives the choices, so a failure reported for a seed comes back when that seed
  // is run again.
  std::mt19937 random(seed);
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[random() % from.size()];
  };
  const std::vector<std::string> starts = {"DE- ", "TI- ",        "AB- ", "Ab- ", "12- ",      "",
                                           "  ",   "Record - 7 ", "ID- ", "DE-x", " DE- ",     "D",
                                           "DE",   "DE-",         "- ",   "E- ",  "record - 1"};
  // The piece with 0xD2 is written as two literals because the e after it is a hex digit and would
  // be read as part of the escape.
  const std::vector<std::string> pieces = {"word",
                                           ".",
                                           ":",
                                           "|",
                                           "||",
                                           "^",
                                           "_",
                                           "^_",
                                           "/",
                                           " ",
                                           "x Record - 5 y",
                                           "\t",
                                           "\xe9",
                                           "\xd2"
                                           "ecord\t-",
                                           "Reco",
                                           "rd -",
                                           "\x01",
                                           "\x1b",
                                           "\x7f",
                                           "DE- ",
                                           "a"};
  std::string text;
  for (int n = 0; n < 3000; ++n) {
    std::string line = pick(starts);
    const int count = static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) {
      line += pick(pieces);
      if (random() % 5 == 0) line += std::string(1 + random() % 40, ' ');
    }
    if (long_lines && random() % 500 == 0) {
      std::string big(70000 + random() % 70000, 'b');
      // The position runs from 4092 to 65539, so the mark may lie before, across or after a
      // multiple of 4096. The text is at least 70000 long, so the replacement stays inside it and
      // keeps its length.
      if (random() % 2) big.replace(4096 * (1 + random() % 16) - 4 + random() % 8, 8, "Record -");
      line += big;
    }
    text += line + (random() % 7 == 0 ? "\n" : "\r\n");
  }
  return text;
}

TEST(RewriteEngineTest, EveryRewriterGivesTheBytesOfItsStepsFromEverySource) {
  struct Expected {
    const char* name;
    std::function<std::string(const std::string&)> literal;
    Engine run;
  };
  const std::vector<Expected> all = {
      {"renumber", LiteralRenumber, RenumberRecords},
      {"page breaks 0", [](const std::string& in) { return LiteralPageBreaks(in, 0); },
       [](LineSource& in, ByteSink& out, const RewriteProgress& progress) {
         return InsertPageBreaks(in, out, 0, progress);
       }},
      {"page breaks 3", [](const std::string& in) { return LiteralPageBreaks(in, 3); },
       [](LineSource& in, ByteSink& out, const RewriteProgress& progress) {
         return InsertPageBreaks(in, out, 3, progress);
       }},
      {"reformat", LiteralReformat, ReformatRecords},
  };
  const auto dir = testing::MakeTempDir("tnvx-rewrite");
  const std::string path = (dir / "in.pro").string();
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    const std::string input = RandomRecordFile(seed, seed % 2 == 0);
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the reader opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << input;
    for (const Expected& e : all) {
      SCOPED_TRACE(std::string(e.name) + ", seed " + std::to_string(seed));
      const std::string expected = e.literal(input);
      // The sources are made anew for each rewriter because a run reads them to their end.
      MemoryLineSource memory(input);
      // A source that hands out its lines one at a time only, as any source may.
      testing::FailingSource lines(input, std::numeric_limits<int>::max(), 0);
      LineReader file;
      ASSERT_TRUE(file.Open(path));
      for (LineSource* source : std::vector<LineSource*>{&memory, &lines, &file}) {
        StringSink out;
        EXPECT_TRUE(e.run(*source, out, {}).ok());
        EXPECT_TRUE(testing::SameBytes(out.bytes(), expected));
      }
    }
  }
  std::filesystem::remove_all(dir);
}

// The mark is found in a line as read, wherever it stands and whatever bytes
// clean to it, exactly where the cleaned line holds "Record -".
TEST(RewriteEngineTest, FindsTheMarkAsTheCleanedLineHoldsIt) {
  std::mt19937 random(3);
  // Spellings that clean to the mark stand beside near misses, such as a missing or doubled blank.
  // In the one ending in 0xE4 0xA0 0xAD, taking off bit 7 leaves d, a blank and a hyphen.
  const std::vector<std::string> marks = {"Record -",
                                          "\xd2"
                                          "ecord -",
                                          "Record\t-",
                                          "Record\x00-",
                                          "Recor\xe4\xa0\xad",
                                          "Record-",
                                          "record -",
                                          "Record  -",
                                          "Rec0rd -",
                                          "Record -"};
  for (size_t length = 0; length <= 48; ++length) {
    for (size_t at = 0; at <= length; ++at) {
      for (const std::string& mark : marks) {
        std::string line(length, 'x');
        // The filler is drawn from characters that also occur in the marks, so that false starts
        // come right before and after the real one.
        for (char& ch : line)
          ch = "xR- \t\xd2"
               "e"[random() % 7];
        line.replace(at, std::min(mark.size(), length - at), mark);
        // Near the end the whole mark is put in and the line is then cut back to its length. With
        // length 10 and position 5, only "Recor" remains and must not be found.
        line.resize(length);
        const bool expected = CleanCaptureLine(line).find("Record -") != std::string::npos;
        ASSERT_EQ(HasRecordMark(line), expected) << ::testing::PrintToString(line);
      }
    }
  }
}

// A line longer than a block is looked at in pieces: a mark anywhere in it,
// across the pieces too, still makes it a header line, and one cleaned
// without a mark comes out whole.
TEST(RewriteEngineTest, LongLinesAreLookedAtWholeAcrossTheirPieces) {
  constexpr size_t kLong = 200000;
  // The mark stands at the very start, across offsets 4096 and 65536, and in the last eight bytes
  // of the line.
  for (const size_t at : {size_t{0}, size_t{4090}, size_t{4095}, size_t{65532}, kLong - 8}) {
    SCOPED_TRACE(at);
    std::string line(kLong, '\xe1');      // bit 7 set: cleaned to "a"
    line.replace(at, 8, "Rec\xefrd\t-");  // cleaned: "Record -"
    const std::string input = "Record - 3 \r\ntext\r\n" + line + "\r\nend\r\n";
    for (const auto& [literal, run] :
         {std::pair<std::string, Engine>{LiteralRenumber(input), RenumberRecords},
          {LiteralPageBreaks(input, 1),
           [](LineSource&in, ByteSink&out, const RewriteProgress&progress) {
             return InsertPageBreaks(in, out, 1, progress);
           }}}) {
      MemoryLineSource in(input);
      StringSink out;
      const RewriteResult result = run(in, out, {});
      // The two are the short header at the top and the long line; the plain lines around them do
      // not count.
      EXPECT_EQ(result.counters.record_count, 2);
      EXPECT_TRUE(testing::SameBytes(out.bytes(), literal));
    }
  }
  // Ends in the first six letters of a mark, which must not count as one at the end of the input.
  // The line has no line end of its own, yet CR LF is written after it.
  const std::string plain = "x" + std::string(kLong, '\xe1') + "Record";
  MemoryLineSource in(plain);
  StringSink out;
  EXPECT_EQ(RenumberRecords(in, out, {}).counters.record_count, 0);
  EXPECT_EQ(out.bytes(), "x" + std::string(kLong, 'a') + "Record\r\n");
}

// A field line longer than a block is put in pieces: a pair of marks across
// two pieces is still one pair.
TEST(ReformatEngineTest, MarksAcrossThePiecesOfALongLine) {
  constexpr size_t kPiece = BufferedSink::kPiece;
  for (const std::string tag : {"DE- ", "TI- "}) {
    for (const std::string pair : {"||", "^_", "|^", "^^", "_|", "| "}) {
      SCOPED_TRACE(tag + pair);
      // The tag and the filler take kPiece - 1 bytes, so the first character of the pair is the
      // last byte of one piece and the second opens the next. The bar at the end checks the
      // closing separator as well.
      std::string line = tag + std::string(kPiece - tag.size() - 1, 'a') + pair + "z|";
      // The short lines after the long one continue the same field. "- x^" followed by "_|" makes
      // a "^_" pair that exists only once the lines are joined.
      const std::string input =
          testing::Lines({"Record - 1 ", "", line, "DE" + pair, "- x^", "_|", ""});
      MemoryLineSource in(input);
      StringSink out;
      EXPECT_TRUE(ReformatRecords(in, out, {}).ok());
      EXPECT_TRUE(testing::SameBytes(out.bytes(), LiteralReformat(input)));
    }
  }
}

// A field of megabytes goes on to the output while it grows: held to the
// steps in turn at its end, whatever ends it, made of many lines or of one.
TEST(ReformatEngineTest, FieldsOfMegabytesEndAsTheStepsInTurnSay) {
  std::string words;
  while (words.size() < 3000000) words += "soil erosion^wind|damage^_x||y_z / ";
  for (const std::string tag : {"DE- ", "TI- "}) {
    for (const std::string end : {"^", "^   ", "/  ", "^ /", "a^/ ", "|", "||", "^_", "   "}) {
      for (const bool one_line : {true, false}) {
        SCOPED_TRACE(tag + end + (one_line ? ", one line" : ", many lines"));
        std::string input = "Record - 1 \r\n\r\n" + tag;
        if (one_line) {
          input += words + "      " + words;
        } else {
          for (size_t at = 0; at < words.size(); at += 70)
            input += words.substr(at, 70) + "\r\n      ";
        }
        input += end + "\r\n\r\nTI- after\r\n";
        MemoryLineSource in(input);
        StringSink out;
        EXPECT_TRUE(ReformatRecords(in, out, {}).ok());
        EXPECT_TRUE(testing::SameBytes(out.bytes(), LiteralReformat(input)));
      }
    }
  }
  // Megabytes of blanks after a descriptor field's last caret or slash: the
  // field goes on meanwhile, but not its end.
  for (const std::string last : {"x^", "x/", "x^/"}) {
    SCOPED_TRACE(last);
    const std::string input = "Record - 1 \r\n\r\nDE- a^b|c\r\n " + last + "\r\n" +
                              std::string(40000000, ' ') + "\r\n\r\n";
    MemoryLineSource in(input);
    StringSink out;
    EXPECT_TRUE(ReformatRecords(in, out, {}).ok());
    EXPECT_TRUE(testing::SameBytes(out.bytes(), LiteralReformat(input)));
  }
}

TEST(ReformatEngineTest, FormatsFieldsAsTheReplacementsInTurn) {
  std::mt19937 random(7);
  // Just the marks, the slash, the blank and two letters, so that nearly each field has marks side
  // by side or at its end, where the order of the replacements shows.
  const std::string alphabet = "|^_/ aD";
  for (int n = 0; n < 20000; ++n) {
    std::string field = random() % 2 ? "DE- " : "TI- ";
    // The length may be 0. A bare "DE- " then loses its blank and becomes "DE-", while "TI- "
    // keeps it.
    const size_t length = random() % 24;
    for (size_t k = 0; k < length; ++k) field += alphabet[random() % alphabet.size()];
    const std::string expected = LiteralField(field);
    ASSERT_EQ(FormatField(field), expected) << ::testing::PrintToString(field);
  }
}

}  // namespace
}  // namespace tnvx
