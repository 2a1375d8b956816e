#include "tail/uninstall_key.h"

#include "package/selectors.h"
#include "package/strings.h"
#include "run/run_texts.h"
#include "run/tail_step.h"
#include "tail/registry_writes.h"
#include "tail/removal.h"

namespace tessel {

namespace {

// An empty name asks for no key; a name that is not one key's name is
// skipped with its line: the settings come from the package, not from the
// builder that refuses such names.
bool UsableName(App& app) {
  const std::string& name = app.settings.app_name;
  if (name.empty()) return false;
  if (IsOneKeyName(name)) return true;
  LogLine(app, kUnsafeRegistry, name);
  return false;
}

}  // namespace

void WriteUninstallKey(App& app) {
  const std::string& name = app.settings.app_name;
  if (!UsableName(app)) return;
  LogLine(app, kUninstallKeyLine, name);
  Registry& r = app.platform.registry;
  const RegRoot root = RegRoot::kLocalMachine;
  std::string path = kUninstallKey;
  path += name;
  AddUnder(r, root, kUninstallRoot, path);
  RegKey key = r.OpenWrite(root, path);
  if (!key) {
    LogFailed(app, root, path);
    return;
  }
  if (!r.SetString(key, kDisplayName, app.settings.app_title))
    LogFailed(app, root, path, kDisplayName);
  if (!r.SetString(key, kUninstallString, Quoted(InFolder(app, kUninstallerName))))
    LogFailed(app, root, path, kUninstallString);
  r.Close(key);
}

void RemoveUninstallKey(App& app) {
  if (!UsableName(app)) return;
  LogLine(app, kRemoveUninstallKeyLine, app.settings.app_name);
  DeleteKeyTree(app.platform.registry, kRootLocalMachine, kUninstallKey + app.settings.app_name);
}

}  // namespace tessel
