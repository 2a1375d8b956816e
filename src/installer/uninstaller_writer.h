// uninstall.exe: the package cut down to what the uninstall run needs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "run/app.h"

namespace tessel {

// Writes the uninstaller image (package/uninstaller_image.h) of the running
// package, with `autorun_position` where its autorun record starts, to the
// install folder + "uninstall.exe" unless an equal file is there, logs what
// it did, releases the file table and turns the Setup button into "exit". A
// file that could not be written is logged as its path + " failed".
void WriteUninstaller(App& app, int64_t autorun_position);

}  // namespace tessel
