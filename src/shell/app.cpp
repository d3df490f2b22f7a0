#include "shell/app.h"

namespace tnvx {

void BuildColourSet(App& app, bool force_monochrome) {
  app.colours = BuildColourSet(app.con.MonitorType(), force_monochrome);
}

std::string InstallFile(const App& app, std::string_view name) {
  // No installation directory known: no such file, rather than one at the root.
  if (app.install_dir.empty()) return {};
  // The program in the root directory: "/" already ends in the separator.
  if (!app.install_dir.empty() && app.install_dir.back() == '/')
    return app.install_dir + std::string(name);
  return app.install_dir + "/" + std::string(name);
}

}  // namespace tnvx
