// How the three rewriters end a run that cannot read or write everything.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "records/page_break_engine.h"
#include "records/reformat_engine.h"
#include "records/renumber_engine.h"
#include "records/rewrite_test_support.h"

namespace tnvx {
namespace {

using Engine = std::function<RewriteResult(LineSource&, ByteSink&, const RewriteProgress&)>;

struct Rewriter {
  const char* name;
  Engine run;
};

const std::vector<Rewriter>& Rewriters() {
  static const std::vector<Rewriter> all = {
      {"renumber", RenumberRecords},
      {"page breaks",
       [](LineSource& in, ByteSink& out, const RewriteProgress& progress) {
         return InsertPageBreaks(in, out, 1, progress);
       }},
      {"reformat", ReformatRecords},
  };
  return all;
}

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
    EXPECT_LT(result.counters.line_number, 12000);  // of 120000
    EXPECT_LT(progress_calls, result.counters.line_number);
  }
}

TEST(RewriteEngineTest, WritesInLargePiecesNotLineByLine) {
  const std::string input = BigRecordFile();
  for (const Rewriter& rewriter : Rewriters()) {
    SCOPED_TRACE(rewriter.name);
    MemoryLineSource in(input);
    testing::FullSink out(size_t{1} << 30, 61);
    EXPECT_TRUE(rewriter.run(in, out, {}).ok());
    EXPECT_LT(out.calls(), static_cast<int>(out.bytes().size() / 60000) + 2);
  }
}

TEST(RewriteEngineTest, ReportsAFailedRead) {
  const std::string input = BigRecordFile();
  for (const Rewriter& rewriter : Rewriters()) {
    SCOPED_TRACE(rewriter.name);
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

}  // namespace
}  // namespace tnvx
