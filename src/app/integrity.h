// The start-up comparison of the package with its stored CRC text.
#pragma once
#include "app/app.h"

namespace tessel {

constexpr uint32_t kPleaseWaitFromMiB = 100;  // notice when unpacked MiB > this
// Runs when its conditions hold; closes the package stream when it runs.
// Returns true when it ran (the caller reopens the stream).
bool RunIntegrityCheck(App& app);

}  // namespace tessel
