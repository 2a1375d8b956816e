// Records i and j: the desktop shortcut and the program group, placed by the
// install and removed by the uninstall.
#pragma once
#include <string>

#include "run/app.h"
#include "run/run_texts.h"

namespace tessel {


// The file-system path of a special folder without a trailing "\", or empty
// when the shell does not know it.
std::string SpecialFolderPath(App& app, ShellFolder folder);

// Writes `file` unless it already points to `target` (letter case aside) and
// logs which case applied; a shortcut that could not be saved is logged as
// file + " failed" instead.
void PlaceShortcut(App& app, const std::string& file, const std::string& target,
                   const ShortcutTexts& texts);

// Record i.
void PlaceDesktopShortcut(App& app);
// Record j. A group folder that cannot be created is a run-time error; false
// when the process has ended.
bool PlaceProgramGroup(App& app);

// The uninstall's side: the shortcut files go, and the group folder when
// nothing else is left in it.
void RemoveDesktopShortcut(App& app);
void RemoveProgramGroup(App& app);

}  // namespace tessel
