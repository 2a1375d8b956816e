// The report of `tessel simulate` and of the tests: what a run changed on
// the simulated machine, from two snapshots. It reads the platform's state;
// it is no part of it.
#pragma once
#include <string>

#include "platform/sim/sim_platform.h"

namespace tessel {

// What changed between two snapshots, one line per change:
//   "+ file C:\App\a.dll (1234 bytes)", "- folder C:\Old",
//   "* file C:\App\b.txt (10 -> 12 bytes)", "* attributes C:\App\c (0x20 -> 0x21)",
//   "+ key [HKEY_...]", "- key [...]", "+ value [...] "name"="data"",
//   "- value [...] "name"="data"", "* value [...] "name"="new" (was "old")",
//   "+ shortcut C:\...\x.lnk -> C:\App\x.exe", "* shortcut ... -> new (was old)".
// Paths compare as Windows compares them.
std::string DiffSnapshots(const SimSnapshot& before, const SimSnapshot& after);

}  // namespace tessel
