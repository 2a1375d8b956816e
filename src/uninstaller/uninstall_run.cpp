#include "uninstaller/uninstall_run.h"

namespace tessel {

void RunUninstall(App&) {}

}  // namespace tessel
