// Record c: the value under ...\run named like the program's file, written by
// the install and removed by the uninstall.
#pragma once
#include <string>

#include "run/app.h"

namespace tessel {

void WriteAutorun(App& app);
// `own_folder` is the uninstaller's folder, where the program was installed.
void RemoveAutorun(App& app, const std::string& own_folder);

}  // namespace tessel
