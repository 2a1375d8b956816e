// Creating an install folder and the sub-folders of its files.
#pragma once
#include <string>

#include "run/app.h"
#include "run/file_loop.h"

namespace tessel {

// Creates every missing folder along `folder` (which ends in "\"), one level
// at a time, never the drive root of its first three characters. A folder
// that cannot be created is a run-time error: the report names it and the
// process ends (check app.Ended() after the call). Returns false then.
// Within a file loop, the entries handed out that write a file where the
// chain has a folder are reported first (the folder's fate depends on
// them), and a failure's report comes after every entry out. False too
// when that stopped the loop.
bool MakeFolderChain(App& app, const std::string& folder, FileLoop* loop = nullptr);

}  // namespace tessel
