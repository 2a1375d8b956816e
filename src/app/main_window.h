// Actions that belong to the main window itself.
#pragma once
#include "run/app.h"

namespace tessel {

void AcceptToggle(App& app);
void Browse(App& app);
void ShowHelp(App& app);

}  // namespace tessel
