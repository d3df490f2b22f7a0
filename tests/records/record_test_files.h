// Record files for the record tools' tests, as the filters write them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tnvx::testing {

// One leading empty line, then record n (1-based) as its header line, an empty line,
// text_lines[n - 1] lines "R<n> line <k>" and a closing empty line. Record 1 thus has
// text + 4 lines, every later record text + 3.
inline std::string RecordFileText(const std::vector<int>& text_lines,
                                  std::string_view end = "\r\n") {
  const std::string e(end);
  std::string file = e;
  for (size_t r = 1; r <= text_lines.size(); ++r) {
    file += "Record - " + std::to_string(r) + " " + e + e;
    for (int k = 1; k <= text_lines[r - 1]; ++k)
      file += "R" + std::to_string(r) + " line " + std::to_string(k) + e;
    file += e;
  }
  return file;
}

}  // namespace tnvx::testing
