// The uninstaller cannot delete its own running file; a batch file polls
// until the process has ended, deletes it, then deletes itself.
#pragma once
#include <string>

#include "platform/name_chars.h"
#include "run/app.h"

namespace tessel {

constexpr const char* kSelfDeleteBatchName = "del.bat";

// The four lines of "del.bat" for the uninstaller at `own_path`, a text of
// `codepage`.
std::string SelfDeleteBatchText(const std::string& own_path, unsigned codepage = NameCodePage());
// Writes "del.bat" into the own folder and starts it hidden at idle priority:
// the path in the OEM code page when each of its characters is there as
// itself, and as the names are otherwise. Ends the program when the batch
// file cannot be written.
void ScheduleSelfDelete(App& app);

}  // namespace tessel
