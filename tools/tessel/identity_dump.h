// What `tessel inspect` shows of a package's identity: the scope mark, the
// stub's resources (manifest level, icon images, version strings) and the
// uninstall entry's texts.
#pragma once
#include "json.h"
#include "platform/stream.h"

namespace tessel {

// The "identity" member for the package in `file`, or nothing when the file
// is no PE image with resources (a stand-in stub's).
void DumpIdentity(Stream& file, Value* doc);

}  // namespace tessel
