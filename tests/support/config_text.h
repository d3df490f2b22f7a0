// TNVX.CFG as the defaults screen must write it, spelled out independently of
// the program's writer: 19 lines, each ended by CR LF, the type labels from
// column 12. Missing types are empty.
#pragma once

#include <string>
#include <vector>

namespace tnvx::testing {

inline std::string ConfigText(const std::string& extension,
                              const std::vector<std::string>& one_file,
                              const std::vector<std::string>& separate) {
  static const char* const kLabels[] = {"First Type", "Second Type", "Third Type", "Fourth Type",
                                        "Fifth Type"};
  auto types = [](const std::vector<std::string>& values) {
    std::string out;
    for (size_t i = 0; i < 5; ++i) {
      const std::string value = i < values.size() ? values[i] : "";
      out += value + std::string(11 - value.size(), ' ') + kLabels[i] + "\r\n";
    }
    return out;
  };
  return "This is your Tarnovelle VX default configuration file.\r\n\r\n"
         "Default search file extension\r\n" +
         extension + "\r\n\r\nDefault types to filter to one file\r\n" + types(one_file) +
         "\r\nDefault types to filter to separate files\r\n" + types(separate) + "\r\n";
}

}  // namespace tnvx::testing
