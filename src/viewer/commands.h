// The log menu's commands and the link action.
#pragma once
#include "app/app.h"

namespace tessel {

void RunMenuCommand(App& app, Command command);
void OpenLink(App& app, const std::string& link);

}  // namespace tessel
