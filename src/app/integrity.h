// The start-up comparison of the package with its stored CRC text.
#pragma once
#include "run/app.h"

namespace tessel {

constexpr uint32_t kPleaseWaitFromMiB = 100;  // notice when unpacked MiB > this
// Runs when its conditions hold; leaves the package read stream where it
// found it. A mismatch with stop-on-mismatch set ends the process.
void RunIntegrityCheck(App& app);

}  // namespace tessel
