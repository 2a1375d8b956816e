// Record g: the extension, its class, icon and open command, registered by
// the install and removed by the uninstall.
#pragma once
#include <string>

#include "run/app.h"

namespace tessel {

void RegisterFileType(App& app);
// The extension lower-cased, without its dot, followed by "file".
std::string FileTypeClassName(const std::string& extension);

// Removes the class the extension names now, then the extension's key.
void RemoveFileType(App& app);

}  // namespace tessel
