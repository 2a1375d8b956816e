#include "tail/removal.h"

#include "package/file_table.h"
#include "package/selectors.h"
#include "package/strings.h"
#include "platform/name_chars.h"
#include "run/run_texts.h"

namespace tessel {

namespace {

constexpr size_t kSubkeyNameLength = 256;

// A key path with no name in it would open the root itself and wipe it.
bool NamesNoKey(const std::string& key_path) {
  return key_path.find_first_not_of("\\ ") == std::string::npos;
}

std::string WithBackslash(const std::string& folder) {
  return EndsWith(folder, '\\') ? folder : folder + "\\";
}

// Makes `folder` the current directory; ends the program when it cannot.
bool EnterFolder(App& app, const std::string& folder) {
  if (app.platform.files.SetCurrentDirectory(folder)) return true;
  app.FatalError(folder);
  return false;
}

enum Swept : int { kListed = 1, kHadEntries = 2, kNotEntered = 4 };

// A listed name is joined to its folder only when it names one thing in it:
// a name read back through a code page may come back as "..\victim" (the
// best-fit form of "．．＼victim") or "??" (one the page cannot hold).
bool IsOneListedName(const std::string& name) {
  return !name.empty() && FindFirstChar(NameCodePage(), name, "\\/?*") == std::string::npos &&
         !IsUnsafeRelativePath(name);
}

// One pass over `folder`, which it enters first; `top` is the folder the pass
// began with (the same object on the first call). Windows refuses to remove
// the current directory, but rather than stepping back out of every folder
// (each step is two trips to the system), only the last folder entered steps
// back, straight to `top`: a chain of folders going away costs one step, not
// one per level. Below `top` a folder is removed once, by its parent, after
// its sweep; asking for the current directory there costs no trip.
int SweepFolder(App& app, const std::string& top, const std::string& folder) {
  Files& files = app.platform.files;
  const std::string remembered = files.CurrentDirectory();
  // A folder below that cannot be entered is left as it is.
  if (&folder != &top && !files.SetCurrentDirectory(folder)) {
    LogLine(app, kFolderNotEntered, folder);
    return kNotEntered;
  }
  if (&folder == &top && !EnterFolder(app, folder)) return 0;
  std::vector<DirEntry> entries;
  int swept = files.ListFolder(folder, &entries) ? kListed : 0;
  bool entered = false;
  for (const DirEntry& e : entries) {
    if (e.name == "." || e.name == "..") continue;
    swept |= kHadEntries;
    // Hidden, read-only or system folders are the user's or the system's,
    // and a reparse point (a link or junction) leads elsewhere: never entered.
    if (e.attributes != kAttrDirectory) continue;
    if (!IsOneListedName(e.name)) {
      LogLine(app, kUnsafeFolder, WithBackslash(folder) + e.name);
      continue;
    }
    const std::string sub = WithBackslash(folder) + e.name;
    if (SweepFolder(app, top, sub) & kNotEntered) continue;
    if (app.Ended()) return 0;
    files.RemoveFolder(sub);
    entered = true;
  }
  if (&folder != &top) return entered || EnterFolder(app, top);
  if (swept == kListed) {
    files.SetCurrentDirectory("..");
    files.RemoveFolder(folder);
  }
  return EnterFolder(app, remembered) && (swept & kListed);
}

}  // namespace

RegRoot RootFromSelector(uint8_t selector) {
  switch (selector) {
    case kRootLocalMachine: return RegRoot::kLocalMachine;
    case kRootClassesRoot: return RegRoot::kClassesRoot;
    case kRootUsers: return RegRoot::kUsers;
    default: return RegRoot::kCurrentUser;
  }
}

std::string OwnFolder(Platform& platform) { return FolderPart(platform.files.OwnPath()); }

std::string BaseFolder(Platform& platform, uint8_t selector) {
  switch (selector) {
    case kBaseWindows: return WithBackslash(platform.files.WindowsFolder());
    case kBaseSystem: return WithBackslash(platform.files.SystemFolder());
    default: return OwnFolder(platform);
  }
}

bool ListSubkeys(Registry& registry, RegKey key, std::vector<std::string>* names) {
  names->clear();
  uint32_t count = 0;
  if (!registry.SubkeyCount(key, &count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    if (!registry.SubkeyName(key, i, &name)) continue;
    size_t zero = name.find('\0');
    if (zero != std::string::npos) name.resize(zero);
    if (name.size() >= kSubkeyNameLength) name.resize(kSubkeyNameLength - 1);
    names->push_back(name);
  }
  return true;
}

void DeleteKeyTree(Registry& registry, RegRoot root, const std::string& key_path) {
  if (NamesNoKey(key_path)) return;

  if (RegKey key = registry.OpenWrite(root, key_path)) {
    std::vector<std::string> names;
    ListSubkeys(registry, key, &names);
    // Leaves go in one call each; the names left have subkeys of their own.
    for (size_t i = names.size(); i-- > 0;)
      if (registry.DeleteSubkey(key, names[i])) names[i].clear();
    // A stored path may end in a backslash; a doubled one names no key.
    const std::string below = WithBackslash(key_path);
    for (const std::string& name : names)
      if (!name.empty()) DeleteKeyTree(registry, root, below + name);
    registry.Close(key);
  }

  // A backslash at the very end belongs to the key name, not the split.
  std::string bare = key_path;
  if (EndsWith(bare, '\\')) bare.pop_back();
  size_t cut = FindLastChar(NameCodePage(), bare, "\\");
  std::string parent, name = key_path;
  if (cut != std::string::npos) {
    parent.assign(key_path, 0, cut);
    name.erase(0, cut + 1);
  }
  if (RegKey up = registry.OpenWrite(root, parent)) {
    if (registry.HasSubkey(root, parent, name)) registry.DeleteSubkey(up, name);
    registry.Close(up);
  }
}

bool RemoveEmptyFolderTree(App& app, const std::string& folder) { return SweepFolder(app, folder, folder); }

bool RemoveEmptyFolders(App& app, const std::string& folder) {
  if (!RemoveEmptyFolderTree(app, folder) || app.Ended()) return false;
  return RemoveEmptyFolderTree(app, folder);
}

void DeleteExtraFile(App& app, uint8_t base_selector, const std::string& name) {
  Files& files = app.platform.files;
  const std::string path = BaseFolder(app.platform, base_selector) + name;
  if (!files.FileExists(path)) return;
  LogLine(app, kExtraFileDeleted, path);
  // Attributes stay as they are: a read-only extra file is kept on purpose.
  if (!files.DeleteFile(path)) LogLine(app, "", path, kFailed);
}

}  // namespace tessel
