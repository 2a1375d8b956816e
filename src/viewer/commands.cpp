#include "viewer/commands.h"

namespace tessel {

void RunMenuCommand(App&, Command) {}
void OpenLink(App&, const std::string&) {}

}  // namespace tessel
