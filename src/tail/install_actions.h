// What the install hands to other programs: ".reg" imports, the components'
// self-registration (record a) and the program started after the install
// (record b). The uninstall undoes none of them, so they have no removal step.
#pragma once
#include <string>

#include "run/app.h"

namespace tessel {

// Hands an extracted ".reg" file to regedit, silently and without waiting.
void ImportRegFile(App& app, const std::string& path);

// Record a: each listed component registers itself; one log line each.
// False when the process ended while window messages ran.
bool RegisterListedFiles(App& app);
bool RegisterServerExe(App& app, const std::string& path);  // "/RegServer"
bool RegisterServerDll(App& app, const std::string& path);  // DllRegisterServer

// Record b.
void RunAfterInstall(App& app);

}  // namespace tessel
