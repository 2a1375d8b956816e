#include "installer/shortcuts.h"

#include "installer/tail_step.h"
#include "package/install_tail.h"
#include "package/selectors.h"
#include "package/strings.h"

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

void DeleteIfFile(Files& files, const std::string& path) {
  if (files.FileExists(path)) files.DeleteFile(path);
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
  std::string file = desktop + "\\" + record.shortcut.name + kLinkExtension;
  // Without a desktop the path would name the root of the current drive.
  if (desktop.empty()) {
    LogLine(app, "", file, kFailed);
    return;
  }
  PlaceShortcut(app, file, InstallFolder(app) + record.shortcut.target, kDesktopShortcutTexts);
}

bool PlaceProgramGroup(App& app) {
  GroupRecord record = ReadGroupRecord(*app.package);
  if (!IsGroupKind(record.kind)) return true;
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
    PlaceShortcut(app, group + "\\" + link.name + kLinkExtension, InstallFolder(app) + link.target,
                  kGroupShortcutTexts);
    if (app.Ended()) return false;
  }
  return true;
}

void RemoveDesktopShortcut(App& app) {
  DesktopRecord desktop = ReadDesktopRecord(*app.package);
  if (!desktop.present) return;
  DeleteIfFile(app.platform.files,
               LinkPath(SpecialFolderPath(app, kDesktopFolder), desktop.shortcut.name));
  app.Log(kDesktopRemoved);
}

void RemoveProgramGroup(App& app) {
  Files& files = app.platform.files;
  GroupRecord group = ReadGroupRecord(*app.package);
  if (!IsGroupKind(group.kind)) return;
  std::string base = SpecialFolderPath(app, group.kind == kGroupPrograms ? kProgramsFolder : kStartMenuFolder);
  if (!EndsWith(base, '\\')) base += '\\';
  const std::string group_folder = base + group.name;
  for (const ShortcutRecord& link : group.shortcuts) {
    const std::string path = LinkPath(group_folder, link.name);
    DeleteIfFile(files, path);
    LogLine(app, kRemoveGroupShortcutLine, path);
  }
  LogLine(app, kRemoveGroupLine, group_folder);
  files.RemoveFolder(group_folder);
}

}  // namespace tessel
