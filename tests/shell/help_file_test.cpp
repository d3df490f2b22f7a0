// The shipped help file against the topic table the help window uses: the
// ranges are checked against the marker lines in the file itself.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "shell/help.h"

namespace tnvx {
namespace {

// Binary mode keeps the CR bytes that the search below needs. The final CR LF adds no empty line:
// for "a", CR LF, "b", CR LF the start reaches the size after two lines and the loop ends.
std::vector<std::string> HelpFileLines() {
  std::ifstream in(std::string(TNVX_SOURCE_DIR) + "/data/TNVX.HLP", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      // ADD_FAILURE records the failure without leaving the function, which has to return a value;
      // the lines read so far are still handed back.
      ADD_FAILURE() << "line " << lines.size() + 1 << " does not end in CR LF";
      break;
    }
    // A lone LF stays inside the line, where the test for plain characters rejects it as a byte
    // below 32.
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(HelpFile, IsPlainAsciiWithCrLfAndLongEnough) {
  const std::vector<std::string> lines = HelpFileLines();
  EXPECT_GE(lines.size(), 441u);
  for (size_t i = 0; i < lines.size(); ++i)
    for (unsigned char c : lines[i])
      ASSERT_TRUE(c >= 32 && c < 127) << "line " << i + 1 << " holds byte " << int(c);
}

int Number(HelpTopic topic) {
  return static_cast<int>(topic);
}

// Topic number -> the line (1-based) of its marker "--- topic N: ... ---".
std::map<int, int> Markers(const std::vector<std::string>& lines) {
  // regex_match has to match the whole line, so a marker with text before or after it does not
  // count. It is static so that the pattern is compiled once.
  static const std::regex kMarker(R"(--- topic (\d+): .* ---)");
  std::map<int, int> markers;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (std::regex_match(lines[i], m, kMarker)) {
      // emplace keeps the first line found for a topic and reports false for a second one.
      EXPECT_TRUE(markers.emplace(std::stoi(m[1]), static_cast<int>(i) + 1).second)
          << "two markers for topic " << m[1];
    }
  }
  return markers;
}

TEST(HelpFile, EveryRangeStartsRightBelowItsMarker) {
  const std::vector<std::string> lines = HelpFileLines();
  const std::map<int, int> markers = Markers(lines);
  // Unequal counts reveal a marker without a window; the lookup below reveals a window without a
  // marker.
  EXPECT_EQ(markers.size(), HelpWindows().size());
  for (const HelpWindow& t : HelpWindows()) {
    SCOPED_TRACE("topic " + std::to_string(Number(t.topic)));
    const auto marker = markers.find(Number(t.topic));
    ASSERT_NE(marker, markers.end()) << "no marker in the help file";
    EXPECT_EQ(marker->second, t.first_line - 1);
    // The range holds no other marker, and after it comes a blank line or
    // the next marker.
    for (int n = t.first_line; n <= t.last_line && n <= static_cast<int>(lines.size()); ++n)
      EXPECT_EQ(lines[n - 1].find("--- "), std::string::npos) << "line " << n;
    // Lines count from 1 and the vector from 0, so index last_line is the line after the range.
    // The assertion keeps that index valid.
    ASSERT_LT(t.last_line, static_cast<int>(lines.size()));
    const std::string& after = lines[t.last_line];
    EXPECT_TRUE(after.empty() || after.starts_with("--- ")) << "line " << t.last_line + 1;
  }
}

TEST(HelpFile, EveryTopicFillsItsRangeAndFitsItsWindow) {
  const std::vector<std::string> lines = HelpFileLines();
  int previous_last = 0;
  for (const HelpWindow& t : HelpWindows()) {
    SCOPED_TRACE("topic " + std::to_string(Number(t.topic)));
    EXPECT_GT(t.first_line, previous_last);  // ranges in file order, never shared
    previous_last = t.last_line;
    ASSERT_LE(t.last_line, static_cast<int>(lines.size()));
    // The text rows lie inside the frame.
    EXPECT_LT(t.first_text_row + (t.last_line - t.first_line), t.bottom);
    bool any_text = false;
    for (int n = t.first_line; n <= t.last_line; ++n) {
      const std::string& line = lines[n - 1];
      EXPECT_LE(static_cast<int>(line.size()), HelpLineWidth(t)) << "line " << n << ": " << line;
      any_text = any_text || !line.empty();
    }
    // A range of nothing but blank lines fails.
    EXPECT_TRUE(any_text);
    // Titles sit on the top border between the corners.
    EXPECT_LT(t.left + 2 + static_cast<int>(std::string(t.title).size()), 78);
  }
}

TEST(HelpFile, TopicTableHasTheFiveWindows) {
  struct Case {
    int topic, top, bottom, left, first_row, col, lines;
  };
  // Seven topics share five geometries: 12 and 101 are equal, as are 111 and 112. In each row the
  // text starts two rows below the top and three columns right of the left edge.
  const Case cases[] = {
      {10, 5, 25, 3, 7, 6, 18},   {11, 9, 22, 5, 11, 8, 10},  {12, 7, 22, 3, 9, 6, 12},
      {101, 7, 22, 3, 9, 6, 12},  {110, 11, 22, 5, 13, 8, 8}, {111, 13, 24, 5, 15, 8, 8},
      {112, 13, 24, 5, 15, 8, 8},
  };
  for (const Case& c : cases) {
    const HelpWindow* t = FindHelpWindow(static_cast<HelpTopic>(c.topic));
    ASSERT_NE(t, nullptr) << c.topic;
    EXPECT_EQ(t->top, c.top) << c.topic;
    EXPECT_EQ(t->bottom, c.bottom) << c.topic;
    EXPECT_EQ(t->left, c.left) << c.topic;
    EXPECT_EQ(t->first_text_row, c.first_row) << c.topic;
    EXPECT_EQ(t->text_col, c.col) << c.topic;
    EXPECT_EQ(t->last_line - t->first_line + 1, c.lines) << c.topic;
  }
  EXPECT_EQ(HelpWindows().size(), 30u);
  // A number without a table entry gives null rather than some default window.
  EXPECT_EQ(FindHelpWindow(static_cast<HelpTopic>(13)), nullptr);
}

}  // namespace
}  // namespace tnvx
