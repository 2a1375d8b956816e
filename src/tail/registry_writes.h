// How the install steps write the registry. A registry key or value that
// cannot be written is logged as its path ("HKEY_...\key", with "\value" for
// a named value) + " failed".
#pragma once
#include <string>

#include "run/app.h"

namespace tessel {

// The failure line names the key, and the value when it has a name.
void LogFailed(App& app, RegRoot root, const std::string& key, const std::string& value);
void LogFailed(App& app, RegRoot root, const std::string& key);

// Creates `path` (every missing level) and closes it again.
bool CreateAndClose(Registry& r, RegRoot root, const std::string& path);

// With `parent` open for writing, creates `child` (a path below it) unless it
// is there already. False when `parent` could not be opened.
bool AddUnder(Registry& r, RegRoot root, const std::string& parent, const std::string& child);

// Sets the default value of `path`, created (every missing level) or only
// opened. One failure line whether the key or its value could not be written.
bool SetDefault(App& app, RegRoot root, const std::string& path, const std::string& data,
                bool create = true);

}  // namespace tessel
