// No folder of src/ includes a folder above it, and engines include nothing
// but the byte-level file layer and other engines. The linker holds the
// libraries to their layers; this holds the headers too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// What each folder may include besides itself.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"files", {}},
    {"console", {"files"}},
    {"ui", {"files", "console"}},
    {"shell", {"files", "console", "ui"}},
    {"filters", {"files", "console", "ui", "shell"}},
    {"records", {"files", "console", "ui", "shell", "filters"}},
    {"viewer", {"files", "console", "ui", "shell", "filters", "records"}},
    {"utilities", {"files", "console", "ui"}},
    {"batch", {}},  // and the file layer and the engines, never a screen
};

bool IsFileLayer(const std::string& header) {
  return header.starts_with("files/");
}

TEST(Layers, NoFolderIncludesAFolderAboveIt) {
  const fs::path src = fs::path(TNVX_SOURCE_DIR) / "src";
  const std::regex include(R"re(^\s*#\s*include\s+"(([a-z_]+)/[^"]+)")re");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), src);
    const std::string folder = rel.begin()->string();
    const auto allowed = kMayInclude.find(folder);
    if (allowed == kMayInclude.end()) continue;  // CMakeLists.txt and the like
    ++files;
    const std::string name = rel.filename().string();
    const bool engine = name.find("_engine.") != std::string::npos;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string header = m[1], to = m[2];
      const std::string where = rel.string() + ":" + std::to_string(n) + " includes " + header;
      if (engine || folder == "batch") {
        const bool engine_header = header.find("_engine.h") != std::string::npos;
        const bool own = !engine && to == folder;
        EXPECT_TRUE(IsFileLayer(header) || engine_header || own) << where;
        continue;
      }
      // The utilities program links the engines library, whatever folder an engine is in.
      const bool utility_engine =
          folder == "utilities" && header.find("_engine.h") != std::string::npos;
      EXPECT_TRUE(to == folder || allowed->second.contains(to) || utility_engine) << where;
    }
  }
  EXPECT_GT(files, 20);
}

}  // namespace
