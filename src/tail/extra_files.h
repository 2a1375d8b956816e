// Records k: three files the package names for removal, read by the
// uninstall only (the install tail ends before them). Each goes through
// DeleteExtraFile (tail/removal.h).
#pragma once
#include "run/app.h"

namespace tessel {

void RemoveExtraFiles(App& app);

}  // namespace tessel
