// The viewers' line table on any file: indexing, slices, shown parts and
// searches, against the viewers' line rule applied to the whole file in
// memory.
//
// As for the line reader, a run of one byte (up to 127 KiB) is put into the
// file so that lines cross the 64 KiB blocks. The last bytes of the input
// choose that stretch, the table's limit and the questions asked.
//
// Properties: the table's lines are the rule's lines (start and length), up
// to the limit; the line count agrees; a slice, a shown part (with and
// without the display filter) and a search give what the same question on
// the line held whole gives, filtering a line in pieces gives what filtering
// it whole gives; a search over many lines finds what a search of each line
// in turn finds.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fuzz_support.h"
#include "viewer/line_table_engine.h"

namespace tnvx {
namespace {

struct Span {
  int64_t start;
  int64_t length;
};

// The rule: LF ends a line, a CR right before it belongs to the line end, a
// last line without a line end is a line, one Ctrl-Z at the end of a line's
// bytes is dropped.
std::vector<Span> RuleLines(std::string_view file) {
  std::vector<Span> lines;
  size_t pos = 0;
  while (pos < file.size()) {
    const size_t lf = file.find('\n', pos);
    const bool ended = lf != std::string_view::npos;
    size_t end = ended ? lf : file.size();
    if (ended && end > pos && file[end - 1] == '\r') --end;
    if (end > pos && file[end - 1] == '\x1a') --end;
    lines.push_back({static_cast<int64_t>(pos), static_cast<int64_t>(end - pos)});
    pos = ended ? lf + 1 : file.size();
  }
  return lines;
}

std::string Filtered(std::string_view text, bool strip) {
  DisplayFilter filter(strip);
  std::string out;
  filter.Apply(text, out);
  return out;
}

std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  static fuzz::MemoryFile file;
  FuzzedDataProvider fdp(data, size);
  const fuzz::Stretch stretch = fuzz::ConsumeStretch(fdp);
  const int64_t limit = fdp.ConsumeBool() ? 16383 : fdp.ConsumeIntegralInRange<int64_t>(1, 40);
  struct Question {
    int64_t line, first, after;
    size_t width;
    bool fold, filter, strip;
    std::string text;
  };
  std::vector<Question> questions;
  for (int n = fdp.ConsumeIntegralInRange(0, 4); n > 0; --n) {
    Question q;
    q.line = fdp.ConsumeIntegralInRange<int64_t>(0, 50);
    q.first = fdp.ConsumeIntegralInRange<int64_t>(0, 300000);
    q.after = fdp.ConsumeIntegralInRange<int64_t>(0, 300000);
    q.width = fdp.ConsumeIntegralInRange<size_t>(0, 100);
    q.fold = fdp.ConsumeBool();
    q.filter = fdp.ConsumeBool();
    q.strip = fdp.ConsumeBool();
    q.text = fdp.ConsumeRandomLengthString(8);
    if (q.fold) q.text = Folded(q.text);
    questions.push_back(std::move(q));
  }
  std::string bytes = fdp.ConsumeRemainingBytesAsString();
  fuzz::ApplyStretch(stretch, bytes);
  file.Set(bytes);

  const std::vector<Span> rule = RuleLines(bytes);
  const auto rule_count = static_cast<int64_t>(rule.size());
  FUZZ_CHECK(CountViewLines(file.Path()) == rule_count);

  LineTable table(limit);
  FUZZ_CHECK(table.Open(file.Path()));
  FUZZ_CHECK(table.IndexTo(rule_count + 1));
  FUZZ_CHECK(table.Error() == 0);
  FUZZ_CHECK(table.Indexed() == std::min(limit, rule_count));
  FUZZ_CHECK(table.Complete());
  FUZZ_CHECK(table.AtEndOfFile() == (rule_count <= limit));
  int64_t longest = 0;
  for (int64_t i = 1; i <= table.Indexed(); ++i) {
    const Span& s = rule[static_cast<size_t>(i - 1)];
    FUZZ_CHECK(table.Start(i) == s.start && table.Length(i) == s.length);
    longest = std::max(longest, s.length);
  }
  FUZZ_CHECK(table.Longest() == longest);

  for (const Question& q : questions) {
    std::string line;
    if (q.line >= 1 && q.line <= table.Indexed()) {
      const Span& s = rule[static_cast<size_t>(q.line - 1)];
      line = bytes.substr(static_cast<size_t>(s.start), static_cast<size_t>(s.length));
    }
    const size_t from = static_cast<size_t>(std::max<int64_t>(q.first, 1) - 1);
    std::string out;
    FUZZ_CHECK(table.Slice(q.line, q.first, q.width, out));
    FUZZ_CHECK(out == (from < line.size() ? line.substr(from, q.width) : std::string()));

    DisplayFilter filter(q.strip);
    const std::string shown_whole = Filtered(line, q.strip);
    FUZZ_CHECK(ShownPart(table, q.line, q.first, q.width, out, &filter));
    FUZZ_CHECK(out ==
               (from < shown_whole.size() ? shown_whole.substr(from, q.width) : std::string()));

    // Filtering in pieces: the cut falls anywhere, a tab's columns carry over.
    DisplayFilter pieces(q.strip);
    std::string in_pieces;
    const size_t cut = std::min(from, line.size());
    pieces.Apply(std::string_view(line).substr(0, cut), in_pieces);
    pieces.Apply(std::string_view(line).substr(cut), in_pieces);
    FUZZ_CHECK(in_pieces == shown_whole);

    std::string searched = q.fold ? Folded(line) : line;
    if (q.filter) searched = Filtered(searched, q.strip);
    int64_t want = 0;
    if (!q.text.empty()) {
      const size_t at = searched.find(q.text, static_cast<size_t>(q.after));
      want = at == std::string::npos ? 0 : static_cast<int64_t>(at) + 1;
    }
    DisplayFilter search_filter(q.strip);
    FUZZ_CHECK(FindInLine(table, q.line, q.after, q.text, q.fold,
                          q.filter ? &search_filter : nullptr) == want);

    // Over many lines, from the question's line and position to a last line: the first
    // line, from its position on, then the lines after it whole, each as FindInLine finds.
    if (q.filter || q.line < 1 || q.text.empty()) continue;
    const int64_t last = q.line + static_cast<int64_t>(q.width);
    int64_t want_line = 0, want_pos = 0;
    for (int64_t n = q.line; n <= std::min(last, table.Indexed()) && want_pos == 0; ++n) {
      const int64_t p = FindInLine(table, n, n == q.line ? q.after : 0, q.text, q.fold);
      if (p > 0) {
        want_line = n;
        want_pos = p;
      }
    }
    int64_t at = q.line, pos = q.after;
    const SearchEnd end = FindInLines(table, at, pos, last, q.text, q.fold);
    FUZZ_CHECK(end == (want_pos > 0 ? SearchEnd::kFound : SearchEnd::kNotFound));
    if (want_pos > 0) {
      FUZZ_CHECK(at == want_line && pos == want_pos);
    } else {
      FUZZ_CHECK(at > std::min(last, table.Indexed()) && pos == 0);
    }
  }
  return 0;
}
