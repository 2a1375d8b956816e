#include "tail/registry_writes.h"

#include "run/run_texts.h"
#include "run/tail_step.h"

namespace tessel {

namespace {

const char* RootName(RegRoot root) {
  return root == RegRoot::kUserClasses ? "HKEY_CURRENT_USER\\Software\\Classes" : kRegRootNames[static_cast<int>(root)];
}

}  // namespace

std::string InFolder(App& app, const std::string& name) {
  std::string path = InstallFolder(app);
  path += name;
  return path;
}

void LogFailed(App& app, RegRoot root, const std::string& key, const std::string& value) {
  std::string line = RootName(root);
  line += '\\';
  line += key;
  if (!value.empty()) {
    line += '\\';
    line += value;
  }
  LogLine(app, "", line, kFailed);
}

void LogFailed(App& app, RegRoot root, const std::string& key) {
  LogFailed(app, root, key, std::string());
}

bool CreateAndClose(Registry& r, RegRoot root, const std::string& path) {
  RegKey key = r.Create(root, path);
  if (key) r.Close(key);
  return key != 0;
}

bool AddUnder(Registry& r, RegRoot root, const std::string& parent, const std::string& child) {
  RegKey open = r.OpenWrite(root, parent);
  if (!open) return false;
  RegKey key = r.OpenRead(root, child);
  if (!key) key = r.Create(root, child);
  if (key) r.Close(key);
  r.Close(open);
  return true;
}

bool SetDefault(App& app, RegRoot root, const std::string& path, const std::string& data,
                bool create) {
  Registry& r = app.platform.registry;
  RegKey key = create ? r.Create(root, path) : r.OpenWrite(root, path);
  bool ok = key && r.SetString(key, std::string(), data);
  if (key) r.Close(key);
  if (!ok) LogFailed(app, root, path);
  return ok;
}

}  // namespace tessel
