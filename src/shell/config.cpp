#include "shell/config.h"

#include "files/files.h"

namespace tnvx {

FilterDefaults ReadConfig(const App& app, bool* found) {
  // No installation directory gives no path, and so no defaults.
  return ReadConfigFile(InstallFile(app, kConfigFileName), found);
}

std::string DefaultFileField(const FilterDefaults& defaults) {
  return defaults.extension.empty() ? std::string() : "." + defaults.extension;
}

bool WriteConfig(const App& app, const FilterDefaults& defaults, bool* written) {
  if (written != nullptr) *written = false;
  if (app.install_dir.empty()) {
    SetDosError(kErrorPathNotFound);
    return false;
  }
  SafeWriter writer;
  if (!writer.Open(InstallFile(app, kConfigFileName))) return false;
  if (!writer.Write(FormatConfig(defaults))) return false;
  if (writer.Commit()) return true;
  if (written != nullptr) *written = writer.Replaced();
  return false;
}

}  // namespace tnvx
