// Records h: three keys the package names for removal. The install only
// steps over them; the uninstall deletes each key tree.
#pragma once
#include "run/app.h"

namespace tessel {

void SkipKeyRemovalRecords(App& app);
void RemoveListedKeys(App& app);

}  // namespace tessel
