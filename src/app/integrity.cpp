#include "app/integrity.h"

#include "package/crc32.h"
#include "package/layout.h"
#include "run/switches.h"

namespace tessel {

void RunIntegrityCheck(App& app) {
  const std::string& first = app.FirstArgument();
  if (app.header.uninstaller_flag != 0 || app.settings.integrity_flag != 1 ||
      first == kSwitchSkipCrc || first == kSwitchAuto)
    return;

  const int64_t resume_at = app.package->Position();
  std::string stored(kCrcTextLength, '\0');
  app.package->Seek(kCrcTextOffset);
  if (app.package->Read(&stored[0], kCrcTextLength) != kCrcTextLength) stored.clear();

  if ((app.header.unpacked_size >> 20) > kPleaseWaitFromMiB)
    app.platform.ui.DrawScreenText(200, 200, "crc_calc,please wait");

  // Through the package read stream: the package proper, a signature left out.
  std::string actual = PackageCrcText(app.platform, *app.package);
  app.package->Seek(resume_at);
  if (stored != actual || actual == kCrcError) {
    if (app.settings.stop_on_mismatch == 1) {
      EndProcess(app.platform.process, kExitIntegrity);
      return;
    }
    app.platform.ui.SetVisible(Control::kCrcBadLabel, true);
  } else {
    app.platform.ui.SetVisible(Control::kCrcGoodLabel, true);
  }
}

}  // namespace tessel
