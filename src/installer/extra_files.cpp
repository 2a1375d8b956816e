/*
 * Reads three file removal records in a row from the package and deletes each present, non-blank
 * name's file.
 */
#include "installer/extra_files.h"

#include "package/install_tail.h"
#include "package/strings.h"
#include "uninstaller/removal.h"

namespace tessel {

void RemoveExtraFiles(App& app) {
  for (int i = 0; i < 3; ++i) {
    FileRemovalRecord r = ReadFileRemovalRecord(*app.package);
    if (r.present && !Trim(r.name).empty()) DeleteExtraFile(app, r.base, r.name);
  }
}

}  // namespace tessel
