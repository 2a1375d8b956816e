// The Uninstall button: remove what the install left unchanged.
#pragma once
#include "run/app.h"

namespace tessel {

void RunUninstall(App& app);

}  // namespace tessel
