/*
 * Sets up and reads the directories and colours in the shared App value. The path functions only
 * join a name to what LocateFiles has stored, so it must run before them.
 */
#include "shell/app.h"

#include "files/system.h"
#include "shell/frame.h"

namespace tnvx {

App::App(Console& c) : con(c) {
  con.SetFoldRow(kSeparatorRow);
}

void BuildColourSet(App& app, bool force_monochrome) {
  app.colours = BuildColourSet(app.con.MonitorType(), force_monochrome);
}

void LocateFiles(App& app) {
  const Installation where = FindInstallation();
  app.install_dir = where.program_dir;
  app.data_dir = where.data_dir;
  app.installed = where.installed();
  app.config_dir = UserConfigDirectory();
}

std::string InstallFile(const App& app, std::string_view name) {
  // No installation directory known: no such file, rather than one at the root.
  return FileInDirectory(app.install_dir, name);
}

// Gives a reference into app, so it must not outlive app or be kept across another LocateFiles.
const std::string& DataDirectory(const App& app) {
  return app.data_dir.empty() ? app.install_dir : app.data_dir;
}

std::string DataFile(const App& app, std::string_view name) {
  return FileInDirectory(DataDirectory(app), name);
}

}  // namespace tnvx
