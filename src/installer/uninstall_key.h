// The application's key under ...\uninstall, named in the settings: written
// by the install, removed by the uninstall.
#pragma once
#include "app/app.h"

namespace tessel {

void WriteUninstallKey(App& app);
void RemoveUninstallKey(App& app);

}  // namespace tessel
