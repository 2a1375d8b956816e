// Creating an install folder and the sub-folders of its files.
#pragma once
#include <string>

#include "run/app.h"

namespace tessel {

// Creates every missing folder along `folder` (which ends in "\"), one level
// at a time, never the drive root of its first three characters. A folder
// that cannot be created is a run-time error: the report names it and the
// process ends (check app.Ended() after the call). Returns false then.
bool MakeFolderChain(App& app, const std::string& folder);

}  // namespace tessel
