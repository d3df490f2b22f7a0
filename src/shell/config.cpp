/*
 * Applies the configuration rules of config_engine to the directories held in App. The places are
 * worked out anew on each call, so LocateFiles has to come first.
 */
#include "shell/config.h"

#include "files/files.h"

namespace tnvx {

ConfigPlaces PlacesOfConfig(const App& app) {
  return PlacesOfConfig(app.install_dir, app.config_dir, app.installed);
}

FilterDefaults ReadConfig(const App& app, bool* found) {
  // No place known gives no path, and so no defaults.
  return ReadConfigFile(ConfigToRead(PlacesOfConfig(app)), found);
}

std::string ConfigSavePath(const App& app) {
  return ConfigToSave(PlacesOfConfig(app));
}

// "TXT" gives ".TXT"; an empty extension gives no lone point.
std::string DefaultFileField(const FilterDefaults& defaults) {
  return defaults.extension.empty() ? std::string() : "." + defaults.extension;
}

bool WriteConfig(const App& app, const FilterDefaults& defaults, bool* written) {
  if (written != nullptr) *written = false;
  const std::string path = ConfigSavePath(app);
  if (path.empty()) {
    SetDosError(kErrorPathNotFound);
    return false;
  }
  // The user's folder is made on the first save.
  if (!app.config_dir.empty() && path == PlacesOfConfig(app).own &&
      !MakeDirectories(app.config_dir))
    return false;
  SafeWriter writer;
  if (!writer.Open(path)) return false;
  if (!writer.Write(FormatConfig(defaults))) return false;
  if (writer.Commit()) return true;
  // Only a failed Commit can leave the new file in place; every earlier failure returns with
  // written still false.
  if (written != nullptr) *written = writer.Replaced();
  return false;
}

}  // namespace tnvx
