// What a package (installer or uninstaller) holds, read the way the runtime
// reads it but without trusting any length: every count is checked against the
// bytes that are left, and the first thing that cannot be followed is reported
// with its offset and the reason, after which the dump stops.
#pragma once
#include <string>

#include "json.h"
#include "platform/stream.h"

namespace tessel {

struct DumpOptions {
  // Inflate every packaged file and compare its size and CRC with its entry.
  bool verify = false;
};

// The dump: "kind", "header", "settings", then for an installer "file_table",
// "files", "tail", for an uninstaller "file_list", "tail"; "trailing", and the
// lists "notes" (odd but readable) and "problems" (where reading stopped).
Value DumpPackage(Stream& package, const DumpOptions& options);

// A read-only stream over a host file; null with a reason when it cannot open.
StreamPtr OpenHostFileForReading(const std::string& path, std::string* error);

}  // namespace tessel
