// What an install does after the file loop, in the order of the install tail.
#pragma once
#include "app/app.h"

namespace tessel {

// Reads the tail from the package position the file loop left behind:
// registration list, uninstall key, run-after-install, autorun (whose
// position the uninstaller keeps), verbs, file type, key-removal records,
// shortcuts, then writes uninstall.exe and sets the Setup button to "exit".
void CarryOutInstallTail(App& app);

}  // namespace tessel
