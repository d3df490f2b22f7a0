// TNVX.CFG on any bytes: the parser, and the reader the filters call.
//
// Properties: what a configuration holds survives being written and read
// back; a type is at most six characters without trailing blanks; the reader
// hands the filters values that fit their fields (an extension that fits the
// file prompt after its ".", one type letter); the file it reads is left as
// it was; what the defaults screen saves from those values reads back the
// same (a type cut to a blank reads back empty).
#include <filesystem>
#include <string>

#include "console/virtual_terminal.h"
#include "files/files.h"
#include "files/text.h"
#include "shell/app.h"
#include "shell/config.h"
#include "support/fuzz_support.h"

namespace tnvx {
namespace {

bool SameDefaults(const FilterDefaults& a, const FilterDefaults& b) {
  return a.extension == b.extension && a.one_file == b.one_file && a.separate == b.separate;
}

// The installation directory of the reader: one scratch directory per run.
struct ScratchInstallation {
  ScratchInstallation() : con(terminal), app(con) {
    app.install_dir = fuzz::ScratchDirectory("tnvx-config-fuzz");
  }
  ~ScratchInstallation() { std::filesystem::remove_all(app.install_dir); }
  VirtualTerminal terminal;
  Console con;
  App app;
};

}  // namespace
}  // namespace tnvx

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tnvx;
  static ScratchInstallation installation;
  const std::string_view bytes = fuzz::AsText(data, size);

  const FilterDefaults parsed = ParseConfig(bytes);
  for (const auto* types : {&parsed.one_file, &parsed.separate}) {
    for (const std::string& type : *types) {
      FUZZ_CHECK(type.size() <= 6);
      FUZZ_CHECK(type.empty() || type.back() != ' ');
    }
  }
  const std::string formatted = FormatConfig(parsed);
  FUZZ_CHECK(SameDefaults(ParseConfig(formatted), parsed));

  const std::string path = InstallFile(installation.app, "TNVX.CFG");
  {
    SafeWriter writer;
    FUZZ_CHECK(writer.Open(path) && writer.Write(bytes) && writer.Commit());
  }
  bool found = false;
  const FilterDefaults read = ReadConfig(installation.app, &found);
  FUZZ_CHECK(found);
  FUZZ_CHECK(read.extension.size() < kFilePromptWidth);
  FUZZ_CHECK(parsed.extension.starts_with(read.extension));
  for (size_t i = 0; i < read.one_file.size(); ++i) {
    FUZZ_CHECK(read.one_file[i].size() <= 1 && read.separate[i].size() <= 1);
    FUZZ_CHECK(parsed.one_file[i].starts_with(read.one_file[i]));
    FUZZ_CHECK(parsed.separate[i].starts_with(read.separate[i]));
  }
  std::string after;
  FUZZ_CHECK(ReadWholeFile(path, after) && after == bytes);

  // The defaults screen saves what the filters were given; it reads back the
  // same, but for a type cut to a blank, which reads back empty.
  FUZZ_CHECK(WriteConfig(installation.app, read));
  FilterDefaults trimmed = read;
  for (auto* types : {&trimmed.one_file, &trimmed.separate})
    for (std::string& type : *types) type = TrimRight(type);
  FUZZ_CHECK(SameDefaults(ReadConfig(installation.app), trimmed));
  return 0;
}
