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

std::string InstallFile(const App& app, std::string_view name) {
  // No installation directory known: no such file, rather than one at the root.
  return FileInDirectory(app.install_dir, name);
}

}  // namespace tnvx
