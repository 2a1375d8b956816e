// Registry and shell steps of the install.
#pragma once
#include <string>

#include "app/app.h"

namespace tessel {

void ImportRegFile(App& app, const std::string& path);

}  // namespace tessel
