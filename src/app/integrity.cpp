#include "app/integrity.h"

#include "package/crc32.h"
#include "package/layout.h"
#include "package/package_view.h"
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

  // Through the package read stream: the package proper, a signature left
  // out. A signed package from a writer that does not pad carries the
  // signer's zeros before the table; where its CRC holds without them, the
  // package ends before them, and the uninstaller image is the unsigned one's.
  const bool is_signed = app.package->Size() < app.package_file->Size();
  int64_t end = app.package->Size();
  std::string actual =
      PackageCrcText(app.platform, *app.package, is_signed ? kSignatureAlignment - 1 : 0, stored, &end);
  app.package->Seek(end);
  app.package->Truncate();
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
