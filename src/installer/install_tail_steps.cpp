#include "installer/install_tail_steps.h"

namespace tessel {

void CarryOutInstallTail(App& app) {
  app.file_table.clear();
  app.p.ui.SetText(Control::kSetupButton, "exit");
}

}  // namespace tessel
