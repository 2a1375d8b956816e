// The display step: one packaged file's decoded bytes into the log view,
// as the viewer choices of the moment say.
#pragma once
#include <string>

#include "run/app.h"

namespace tessel {

// Convert method None: the bytes as they are, loaded as plain text. One: the
// joined lines without tags; Second: also without entities. Then the
// language set's conversion, if any, for One and Second only.
void DisplayFileData(App& app, const std::string& data);

}  // namespace tessel
