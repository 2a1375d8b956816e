// Start-up: reading the package, choosing the mode, acting on the switches.
#pragma once
#include "run/app.h"

namespace tessel {

void LoadPackage(App& app);
void ResolveInstallFolder(App& app);
// "/d=PATH" or "/D=PATH" after the first argument sets the folder edit.
void ApplyFolderSwitch(App& app);
// Settings items 1 to 18 (with the integrity check between 8 and 9).
void ReadSettings(App& app);
// The 0x00BBGGRR value of a known colour name; false for any other name.
bool ColourFromName(Platform& platform, const std::string& name, uint32_t* colour);

}  // namespace tessel
