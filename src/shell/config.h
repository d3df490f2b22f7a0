// TNVX.CFG: the defaults the capture filters start from. The bytes of the
// file are config_engine.h; this is where the screens find it.
#pragma once

#include <string>

#include "shell/app.h"
#include "shell/config_engine.h"

namespace tnvx {

// The user's folder's TNVX.CFG and the installation directory's, for this run.
ConfigPlaces PlacesOfConfig(const App& app);

// Reads TNVX.CFG, the user's own when there is one, else the installation
// directory's; `found` tells whether one exists. Values come cut to their
// fields (ReadConfigFile).
FilterDefaults ReadConfig(const App& app, bool* found = nullptr);
// Where WriteConfig saves (ConfigToSave); "" when nowhere is known.
std::string ConfigSavePath(const App& app);
// Writes TNVX.CFG safely to ConfigSavePath, making the user's folder when it
// is missing; false + error number on failure (76 when no place is known).
// `written`, when given, tells whether the new file stands in place all the
// same (only its folder's sync failed).
bool WriteConfig(const App& app, const FilterDefaults& defaults, bool* written = nullptr);

// The file prompt's field for the defaults: "." and the extension, or empty
// when there is no default extension.
std::string DefaultFileField(const FilterDefaults& defaults);

}  // namespace tnvx
