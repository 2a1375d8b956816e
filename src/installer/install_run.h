// The Setup button: extract every file, then carry out the install tail.
#pragma once
#include "app/app.h"

namespace tessel {

void RunInstall(App& app);

}  // namespace tessel
