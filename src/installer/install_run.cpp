#include "installer/install_run.h"

namespace tessel {

void RunInstall(App&) {}

}  // namespace tessel
