#include "tail/key_removals.h"

#include "package/install_tail.h"
#include "package/strings.h"
#include "run/run_texts.h"
#include "tail/removal.h"

namespace tessel {

void SkipKeyRemovalRecords(App& app) {
  for (int i = 0; i < 3; ++i) ReadKeyRemovalRecord(*app.package);
}

void RemoveListedKeys(App& app) {
  for (const char* log_text : kKeyRemovalLines) {
    KeyRemovalRecord r = ReadKeyRemovalRecord(*app.package);
    if (!r.present) continue;
    if (!Trim(r.key_path).empty()) DeleteKeyTree(app.platform.registry, RootFromSelector(r.root), r.key_path);
    LogLine(app, log_text, r.key_path);
  }
}

}  // namespace tessel
