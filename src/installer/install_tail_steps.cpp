#include "installer/install_tail_steps.h"

#include "installer/registry_shell.h"
#include "installer/shortcuts.h"
#include "installer/uninstaller_writer.h"

namespace tessel {

void CarryOutInstallTail(App& app) {
  if (!RegisterListedFiles(app)) return;
  WriteUninstallKey(app);
  RunAfterInstall(app);
  // The uninstaller keeps the tail from the autorun record on.
  int64_t autorun_position = app.package->Position();
  WriteAutorun(app);
  RegisterShellVerbs(app);
  RegisterFileType(app);
  SkipKeyRemovalRecords(app);
  PlaceDesktopShortcut(app);
  if (app.Ended() || !PlaceProgramGroup(app)) return;
  WriteUninstaller(app, autorun_position);
}

}  // namespace tessel
