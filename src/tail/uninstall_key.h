// The application's key under ...\uninstall, named in the settings: written
// by the install, removed by the uninstall.
#pragma once
#include "platform/name_chars.h"
#include "run/app.h"

namespace tessel {

// The application name is one key's name: one holding "\" would name
// another key, or the parent of every program's.
inline bool IsOneKeyName(const std::string& name) {
  return FindFirstChar(NameCodePage(), name, "\\") == std::string::npos;
}

void WriteUninstallKey(App& app);
void RemoveUninstallKey(App& app);

}  // namespace tessel
