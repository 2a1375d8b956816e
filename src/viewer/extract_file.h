// Extracting the file on display to a folder the user picks.
#pragma once
#include "run/app.h"

namespace tessel {

// Asks for a folder, then writes every entry named like the file list's
// current text below it, asking before it replaces an existing file. Never
// writes outside the chosen folder; makes the sub-folders the entry needs.
void ExtractCurrentFile(App& app);

}  // namespace tessel
