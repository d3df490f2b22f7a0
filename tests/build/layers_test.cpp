// The layout of src/ as the build states it (src/CMakeLists.txt, which writes
// its table to layers.txt in the build tree): every folder in it, every
// #include within what the table allows, and the README's Layout section the
// same table. The linker holds the libraries to their layers; this holds the
// headers too, and the words.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// "engines" is no folder: the *_engine.* files of every folder.
constexpr std::string_view kEngines = "engines";

struct Layer {
  std::string library;
  std::set<std::string> may_include;
  bool operator==(const Layer&) const = default;
};
using Layout = std::map<std::string, Layer>;

std::string Describe(const Layout& layout) {
  std::string text;
  for (const auto& [folder, layer] : layout) {
    text += "\n  " + folder + " " + layer.library + ":";
    for (const std::string& f : layer.may_include) text += " " + f;
  }
  return text;
}

// The table the build read: "folder library include...", a line each.
Layout BuildLayout() {
  std::ifstream in(TNVX_LAYERS_FILE);
  Layout layout;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string folder;
    Layer layer;
    if (!(words >> folder >> layer.library)) continue;
    for (std::string w; words >> w;) layer.may_include.insert(w);
    layout[folder] = layer;
  }
  return layout;
}

// The words between backquotes in a table cell.
std::vector<std::string> Quoted(const std::string& cell) {
  std::vector<std::string> words;
  for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
    const size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    words.push_back(cell.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return words;
}

// The table of the README's "## Layout" section: | `folder/` | `library` | `a`, `b` |.
Layout ReadmeLayout() {
  std::ifstream in(fs::path(TNVX_SOURCE_DIR) / "README.md");
  Layout layout;
  bool in_section = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) in_section = line == "## Layout";
    if (!in_section || !line.starts_with("| `")) continue;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
    if (cells.size() < 3) continue;
    const std::vector<std::string> where = Quoted(cells[0]), library = Quoted(cells[1]);
    if (where.size() != 1 || library.size() != 1) continue;
    std::string folder = where[0];
    if (folder.find("_engine") != std::string::npos) folder = kEngines;
    if (folder.ends_with("/")) folder.pop_back();
    Layer layer{library[0], {}};
    for (const std::string& w : Quoted(cells[2])) layer.may_include.insert(w);
    layout[folder] = layer;
  }
  return layout;
}

bool IsEngine(const std::string& file_name) {
  return file_name.find("_engine.") != std::string::npos;
}

TEST(Layers, EveryFolderOfSrcHasItsPlaceInTheTable) {
  const Layout layout = BuildLayout();
  ASSERT_GT(layout.size(), 5u) << "no table in " << TNVX_LAYERS_FILE;
  const fs::path src = fs::path(TNVX_SOURCE_DIR) / "src";
  std::set<std::string> folders;
  for (const auto& entry : fs::directory_iterator(src))
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  for (const std::string& folder : folders)
    EXPECT_TRUE(layout.contains(folder)) << "src/" << folder << " is in no layer";
  for (const auto& [folder, layer] : layout) {
    EXPECT_TRUE(folder == kEngines || folders.contains(folder)) << folder << " is no folder";
    for (const std::string& below : layer.may_include)
      EXPECT_TRUE(layout.contains(below)) << folder << " may include " << below << ": no layer";
    EXPECT_FALSE(layer.may_include.contains(folder)) << folder;
  }
  // Engines reach nothing but the file layer.
  EXPECT_EQ(layout.at(std::string(kEngines)).may_include, std::set<std::string>{"files"});
}

TEST(Layers, NoFileIncludesWhatItsLayerMayNot) {
  const Layout layout = BuildLayout();
  const fs::path src = fs::path(TNVX_SOURCE_DIR) / "src";
  const std::regex include(R"re(^\s*#\s*include\s+"(([a-z_]+)/[^"]+)")re");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const fs::path rel = fs::relative(entry.path(), src);
    if (rel.parent_path().empty()) continue;  // CMakeLists.txt
    const std::string folder = rel.begin()->string();
    const std::string name = rel.filename().string();
    const std::string layer = IsEngine(name) ? std::string(kEngines) : folder;
    const auto allowed = layout.find(layer);
    ASSERT_NE(allowed, layout.end()) << rel;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string header = m[1];
      const std::string to = IsEngine(header) ? std::string(kEngines) : std::string(m[2]);
      EXPECT_TRUE(to == layer || allowed->second.may_include.contains(to))
          << rel.string() << ":" << n << " includes " << header << " (" << layer << " may not)";
    }
  }
  EXPECT_GT(files, 100);
}

TEST(Layers, TheReadmeShowsTheTableTheBuildReads) {
  const Layout readme = ReadmeLayout(), build = BuildLayout();
  EXPECT_TRUE(readme == build) << "README.md, section Layout:" << Describe(readme)
                               << "\nsrc/CMakeLists.txt:" << Describe(build);
}

}  // namespace
