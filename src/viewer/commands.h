// The log menu's commands and the link action.
#pragma once
#include "run/app.h"

namespace tessel {

// Every log menu item and shortcut key; ignored while a run, a display or an
// extraction is under way (they let window messages run).
void RunMenuCommand(App& app, Command command);
void OpenLink(App& app, const std::string& link);
// Sets the convert method and moves its radio mark with it.
void SetConvertMethod(App& app, ConvertMethod method);

}  // namespace tessel
