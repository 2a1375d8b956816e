// View mode: listing the packaged files and showing one of them.
#pragma once
#include "run/app.h"

namespace tessel {

void ViewCommand(App& app);
void ShowSelectedFile(App& app);
void ShowPreviousFile(App& app);
void ShowNextFile(App& app);

}  // namespace tessel
