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
// in a resource of the stub's; the tail's reader goes on where it was. A
// value that cannot be set is logged as displayname's is.
void WriteFullEntry(App& app, RegRoot root, const std::string& path, RegKey key, const std::string& command) {
  Registry& r = app.platform.registry;
  Stream& s = *app.package;
  const int64_t tail_at = s.Position();
  s.Seek(app.header.entry_texts);
  std::string version = ReadTrimmed(s);
  std::string publisher = ReadTrimmed(s);
  s.Seek(tail_at);
  std::string quiet = command;
  quiet += kQuietSwitch;
  const std::string folder = InstallFolder(app);
  // DisplayIcon is uninstall.exe unquoted: the command without its quotes.
  const std::string icon(command, 1, command.size() - 2);
  static const char* const kNames[] = {kDisplayVersion, kPublisher, kDisplayIcon, kInstallLocation,
                                       kQuietUninstallString, kEstimatedSize, kNoModify, kNoRepair};
  const std::string* texts[] = {&version, &publisher, &icon, &folder, &quiet};
  // The size in KiB, rounded up; and no Modify or Repair button for a
  // package that has neither.
  const uint32_t size = app.header.unpacked_size;
  const uint32_t numbers[] = {(size >> 10) + ((size & 1023) != 0), 1, 1};
  for (int i = 0; i < 8; ++i) {
    bool ok = i < 5 ? r.SetString(key, kNames[i], *texts[i]) : r.SetNumber(key, kNames[i], numbers[i - 5]);
    if (!ok) LogFailed(app, root, path, kNames[i]);
  }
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
  const std::string command = Quoted(InFolder(app, kUninstallerName));
  if (!r.SetString(key, kUninstallString, command)) LogFailed(app, root, path, kUninstallString);
  if (app.header.entry_texts) WriteFullEntry(app, root, path, key, command);
  r.Close(key);
}

void RemoveUninstallKey(App& app) {
  if (!UsableName(app)) return;
  LogLine(app, kRemoveUninstallKeyLine, app.settings.app_name);
  DeleteKeyTree(app.platform.registry, app.MachineRoot(), kUninstallKey + app.settings.app_name);
}

}  // namespace tessel
