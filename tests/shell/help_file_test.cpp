// The shipped help file against the topic table the help window uses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/help.h"

namespace tnvx {
namespace {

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
      ADD_FAILURE() << "line " << lines.size() + 1 << " does not end in CR LF";
      break;
    }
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

TEST(HelpFile, EveryTopicFillsItsRangeAndFitsItsWindow) {
  const std::vector<std::string> lines = HelpFileLines();
  int previous_last = 0;
  for (const HelpTopic& t : HelpTopics()) {
    SCOPED_TRACE("topic " + std::to_string(t.topic));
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
    EXPECT_TRUE(any_text);
    // Titles sit on the top border between the corners.
    EXPECT_LT(t.left + 2 + static_cast<int>(std::string(t.title).size()), 78);
  }
}

TEST(HelpFile, TopicTableHasTheFiveWindows) {
  struct Case {
    int topic, top, bottom, left, first_row, col, lines;
  };
  const Case cases[] = {
      {10, 5, 25, 3, 7, 6, 18},   {11, 9, 22, 5, 11, 8, 10},  {12, 7, 22, 3, 9, 6, 12},
      {101, 7, 22, 3, 9, 6, 12},  {110, 11, 22, 5, 13, 8, 8}, {111, 13, 24, 5, 15, 8, 8},
      {112, 13, 24, 5, 15, 8, 8},
  };
  for (const Case& c : cases) {
    const HelpTopic* t = FindHelpTopic(c.topic);
    ASSERT_NE(t, nullptr) << c.topic;
    EXPECT_EQ(t->top, c.top) << c.topic;
    EXPECT_EQ(t->bottom, c.bottom) << c.topic;
    EXPECT_EQ(t->left, c.left) << c.topic;
    EXPECT_EQ(t->first_text_row, c.first_row) << c.topic;
    EXPECT_EQ(t->text_col, c.col) << c.topic;
    EXPECT_EQ(t->last_line - t->first_line + 1, c.lines) << c.topic;
  }
  EXPECT_EQ(HelpTopics().size(), 30u);
  EXPECT_EQ(FindHelpTopic(13), nullptr);
}

}  // namespace
}  // namespace tnvx
