// The Setup button: extract every file, then carry out the install tail.
#pragma once
#include "run/app.h"

namespace tessel {

void RunInstall(App& app);

// Reads the tail from the package position the file loop left behind:
// registration list, uninstall key, run-after-install, autorun (whose
// position the uninstaller keeps), verbs, file type, key-removal records,
// shortcuts, then writes uninstall.exe and sets the Setup button to "exit".
void CarryOutInstallTail(App& app);

}  // namespace tessel
