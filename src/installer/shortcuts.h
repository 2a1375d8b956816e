// Shortcuts: the desktop shortcut and the program group of the install tail.
#pragma once
#include <string>

#include "app/app.h"

namespace tessel {

constexpr int kCsidlDesktop = 0;
constexpr int kCsidlPrograms = 2;
constexpr int kCsidlStartMenu = 11;

// The file-system path of a special folder without a trailing "\", or empty
// when the shell does not know it.
std::string SpecialFolderPath(App& app, int csidl);

// The four log texts of one kind of shortcut, each appended after the
// shortcut file's path, CR LF included.
struct ShortcutTexts {
  const char* rewritten;    // existing, pointing elsewhere
  const char* left_alone;   // existing, pointing to the wanted target
  const char* unreadable;   // existing but not a readable shortcut
  const char* created;      // missing
};
extern const ShortcutTexts kDesktopShortcutTexts;
extern const ShortcutTexts kGroupShortcutTexts;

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

}  // namespace tessel
