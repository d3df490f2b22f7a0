// The Set Up Defaults screen.
#pragma once

#include "shell/app.h"

namespace tnvx {

void SetUpDefaults(App& app);

}  // namespace tnvx
