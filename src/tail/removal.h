// What the uninstall run removes with: registry key trees, folders left
// empty, extra files named by the package.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "run/app.h"

namespace tessel {

// Root selector of a key-removal record: 2 HKLM, 3 HKCR, 4 HKU, anything else HKCU.
RegRoot RootFromSelector(uint8_t selector);
// Base selector of a file-removal record: 2 Windows folder, 3 System folder,
// anything else the own folder; always ends in a backslash.
std::string BaseFolder(Platform& platform, uint8_t selector);
// The folder of the running program, ending in a backslash.
std::string OwnFolder(Platform& platform);

// Removes the key at `key_path` under the selected root with everything below
// it, bottom-up (the registry refuses to delete a key that has subkeys).
void DeleteKeyTree(Registry& registry, RegRoot root, const std::string& key_path);
// The direct subkeys of an open key in enumeration order; false (and an empty
// list) when the key's subkey count cannot be queried.
bool ListSubkeys(Registry& registry, RegKey key, std::vector<std::string>* names);

// One pass: removes every subfolder tree that holds no files and consists of
// plain folders only, and `folder` itself when it had no entries at all.
// False when the folder could not be listed. Ends the program when the folder
// cannot be entered or the previous current directory cannot be restored.
bool RemoveEmptyFolderTree(App& app, const std::string& folder);
// Two passes, so a folder emptied by the first goes in the second.
bool RemoveEmptyFolders(App& app, const std::string& folder);


// Deletes base folder + name when it is a file, with a log line.
void DeleteExtraFile(App& app, uint8_t base_selector, const std::string& name);

}  // namespace tessel
