#include "shell/app.h"

namespace tnvx {

void BuildColourSet(App& app, bool force_monochrome) {
  app.colours.fill(0);
  const int kind = app.con.MonitorType();
  app.colours[0] = kind;
  const bool colour = !force_monochrome && (kind == 3 || kind == 5 || kind == 6 || kind == 7 ||
                                            kind == 8 || kind == 9 || kind == 11);
  app.colours[2] = colour ? 11 : 112;
  app.colours[3] = colour ? 11 : 112;
  app.colours[5] = colour ? 113 : 15;
}

std::string InstallFile(const App& app, std::string_view name) {
  // The program in the root directory: "/" already ends in the separator.
  if (!app.install_dir.empty() && app.install_dir.back() == '/')
    return app.install_dir + std::string(name);
  return app.install_dir + "/" + std::string(name);
}

}  // namespace tnvx
