#include "tail/extra_files.h"

#include "package/install_tail.h"
#include "package/strings.h"
#include "run/run_texts.h"
#include "run/tail_step.h"
#include "tail/removal.h"

namespace tessel {

void RemoveExtraFiles(App& app) {
  for (int i = 0; i < 3; ++i) {
    FileRemovalRecord r = ReadFileRemovalRecord(*app.package);
    // Plain names inside the base folder only: "..\boot.ini" is not the package's.
    if (r.present && !Trim(r.name).empty() && !SkipUnsafePath(app, kUnsafeDelete, r.name))
      DeleteExtraFile(app, r.base, r.name);
  }
}

}  // namespace tessel
