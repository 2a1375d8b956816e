// uninstall.exe: the package cut down to what the uninstall run needs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "installer/run_texts.h"

namespace tessel {

// The uninstaller image: the package's bytes up to the settings end with the
// header turned into an uninstaller's (offsets 28..33 set to 1, the marker at
// 34..41), u32 L and the file list with CR LF after every entry, then the
// package's bytes from `autorun_position` (the autorun record) to its end.
std::string BuildUninstallerImage(App& app, int64_t autorun_position,
                                  const std::vector<std::string>& file_table);

// Writes the image to the install folder + "uninstall.exe" unless an equal
// file is there, logs what it did, releases the file table and turns the
// Setup button into "exit". A file that could not be written is logged as
// its path + " failed".
void WriteUninstaller(App& app, int64_t autorun_position);

}  // namespace tessel
