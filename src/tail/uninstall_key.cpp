#include "tail/uninstall_key.h"

#include "package/selectors.h"
#include "package/scrambler.h"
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

// The entry's texts from a package with an identity, which the builder puts
// in a resource of the stub's; the tail's reader goes on where it was.
void WriteFullEntry(App& app, RegKey key) {
  Registry& r = app.platform.registry;
  Stream& s = *app.package;
  const int64_t tail_at = s.Position();
  s.Seek(app.header.entry_texts);
  std::string version = ReadTrimmed(s);
  std::string publisher = ReadTrimmed(s);
  s.Seek(tail_at);
  const std::string uninstaller = InFolder(app, kUninstallerName);
  std::string quiet = Quoted(uninstaller);
  quiet += ' ';
  quiet += kQuietSwitch;
  const struct {
    const char* name;
    const std::string& text;
  } kTexts[] = {{kDisplayVersion, version},         {kPublisher, publisher},
                {kDisplayIcon, uninstaller},        {kInstallLocation, InstallFolder(app)},
                {kQuietUninstallString, quiet}};
  bool ok = true;
  for (const auto& t : kTexts) ok &= r.SetString(key, t.name, t.text);
  // The size in KiB, rounded up; and no Modify or Repair button for a
  // package that has neither.
  ok &= r.SetNumber(key, kEstimatedSize, (app.header.unpacked_size >> 10) + ((app.header.unpacked_size & 1023) != 0));
  ok &= r.SetNumber(key, kNoModify, 1);
  ok &= r.SetNumber(key, kNoRepair, 1);
  if (!ok) LogLine(app, kEntryTextsLine, app.settings.app_name, kFailed);
}

}  // namespace

void WriteUninstallKey(App& app) {
  const std::string& name = app.settings.app_name;
  if (!UsableName(app)) return;
  LogLine(app, kUninstallKeyLine, name);
  Registry& r = app.platform.registry;
  const RegRoot root = app.MachineRoot();
  std::string path = kUninstallKey;
  path += name;
  // A new profile may lack the user's Uninstall key; the machine's is always there.
  if (!AddUnder(r, root, kUninstallRoot, path) && app.PerUser()) CreateAndClose(r, root, path);
  RegKey key = r.OpenWrite(root, path);
  if (!key) {
    LogFailed(app, root, path);
    return;
  }
  if (!r.SetString(key, kDisplayName, app.settings.app_title))
    LogFailed(app, root, path, kDisplayName);
  if (!r.SetString(key, kUninstallString, Quoted(InFolder(app, kUninstallerName))))
    LogFailed(app, root, path, kUninstallString);
  if (app.header.entry_texts) WriteFullEntry(app, key);
  r.Close(key);
}

void RemoveUninstallKey(App& app) {
  if (!UsableName(app)) return;
  LogLine(app, kRemoveUninstallKeyLine, app.settings.app_name);
  DeleteKeyTree(app.platform.registry, app.MachineRoot(), kUninstallKey + app.settings.app_name);
}

}  // namespace tessel
