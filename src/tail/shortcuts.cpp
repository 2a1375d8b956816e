#include "tail/shortcuts.h"

#include "package/install_tail.h"
#include "package/selectors.h"
#include "package/strings.h"
#include "run/tail_step.h"

namespace tessel {

namespace {

constexpr int kLinkIconIndex = 1;

// The shell link object makes a missing folder of the link itself, one level.
bool WriteShortcut(App& app, const std::string& file, const std::string& target) {
  Shortcut link;
  link.path = target;
  link.icon_index = kLinkIconIndex;
  return app.platform.shell.CreateShortcut(file, link);
}

void WriteAndLog(App& app, const std::string& file, const std::string& target, const char* text) {
  bool saved = WriteShortcut(app, file, target);
  if (saved) {
    LogLine(app, "", file, text);
  } else {
    LogLine(app, "", file, kFailed);
  }
}

// `name` + ".lnk" in `folder`.
std::string LinkPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  path += '\\';
  path += name;
  path += kLinkExtension;
  return path;
}

// Deletes `name`.lnk in `folder` when it is a file and sets *path to it.
// False, with the skip line and nothing deleted, when the name leaves the
// folder.
bool DeleteLink(App& app, const std::string& folder, const std::string& name, std::string* path) {
  if (SkipUnsafePath(app, kUnsafeDelete, name)) return false;
  *path = LinkPath(folder, name);
  Files& files = app.platform.files;
  if (files.FileExists(*path)) files.DeleteFile(*path);
  return true;
}

// `link` in `folder`. A name may hold sub-folders of the folder, never a way
// out of it: such a link is skipped with its line.
void PlaceLink(App& app, const std::string& folder, const ShortcutRecord& link, const ShortcutTexts& texts) {
  if (SkipUnsafePath(app, kUnsafeLink, link.name)) return;
  PlaceShortcut(app, LinkPath(folder, link.name), InstallFolder(app) + link.target, texts);
}

}  // namespace

std::string SpecialFolderPath(App& app, ShellFolder folder) { return app.platform.shell.SpecialFolder(folder); }

void PlaceShortcut(App& app, const std::string& file, const std::string& target,
                   const ShortcutTexts& texts) {
  if (!app.platform.files.FileExists(file)) {
    WriteAndLog(app, file, target, texts.created);
    return;
  }
  Shortcut stored;
  if (!app.platform.shell.ReadShortcut(file, &stored)) {
    WriteAndLog(app, file, target, texts.unreadable);
  } else if (LowerAscii(stored.path) != LowerAscii(target)) {
    WriteAndLog(app, file, target, texts.rewritten);
  } else {
    LogLine(app, "", file, texts.left_alone);
  }
}

void PlaceDesktopShortcut(App& app) {
  DesktopRecord record = ReadDesktopRecord(*app.package);
  if (!record.present) return;
  TailRecordEnd record_end(app);
  std::string desktop = SpecialFolderPath(app, kDesktopFolder);
  // Without a desktop the path would name the root of the current drive.
  if (desktop.empty()) {
    LogLine(app, "", LinkPath(desktop, record.shortcut.name), kFailed);
    return;
  }
  PlaceLink(app, desktop, record.shortcut, kDesktopShortcutTexts);
}

bool PlaceProgramGroup(App& app) {
  GroupRecord record = ReadGroupRecord(*app.package);
  if (!IsGroupKind(record.kind) || SkipUnsafePath(app, kUnsafeLink, record.name)) return true;
  TailRecordEnd record_end(app);
  std::string menu = SpecialFolderPath(app, record.kind == kGroupPrograms ? kProgramsFolder : kStartMenuFolder);
  bool known = !menu.empty();
  if (!EndsWith(menu, '\\')) menu += '\\';
  std::string group = menu + record.name;
  // As for the desktop: never a group at the root of the current drive.
  if (!known) {
    LogLine(app, "", group, kFailed);
    return true;
  }
  Files& files = app.platform.files;
  if (!files.FolderExists(group) && !files.CreateFolder(group)) {
    app.FatalError(group);
    return false;
  }
  LogLine(app, kGroupLine, record.name);
  for (const ShortcutRecord& link : record.shortcuts) {
    PlaceLink(app, group, link, kGroupShortcutTexts);
    if (app.Ended()) return false;
  }
  return true;
}

void RemoveDesktopShortcut(App& app) {
  DesktopRecord desktop = ReadDesktopRecord(*app.package);
  std::string path;
  if (desktop.present && DeleteLink(app, SpecialFolderPath(app, kDesktopFolder), desktop.shortcut.name, &path))
    app.Log(kDesktopRemoved);
}

void RemoveProgramGroup(App& app) {
  GroupRecord group = ReadGroupRecord(*app.package);
  if (!IsGroupKind(group.kind) || SkipUnsafePath(app, kUnsafeDelete, group.name)) return;
  std::string base = SpecialFolderPath(app, group.kind == kGroupPrograms ? kProgramsFolder : kStartMenuFolder);
  if (!EndsWith(base, '\\')) base += '\\';
  const std::string group_folder = base + group.name;
  for (const ShortcutRecord& link : group.shortcuts) {
    std::string path;
    if (DeleteLink(app, group_folder, link.name, &path)) LogLine(app, kRemoveGroupShortcutLine, path);
  }
  LogLine(app, kRemoveGroupLine, group_folder);
  app.platform.files.RemoveFolder(group_folder);
}

}  // namespace tessel
