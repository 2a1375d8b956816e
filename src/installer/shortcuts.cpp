#include "installer/shortcuts.h"

#include "installer/registry_shell.h"
#include "package/install_tail.h"
#include "package/selectors.h"
#include "package/strings.h"

namespace tessel {

const ShortcutTexts kDesktopShortcutTexts = {
    "  link is not same ,rewrite \r\n",
    "  link is  same ,skip write \r\n",
    "  link is bad,rewrite \r\n",
    "  newcreate \r\n",
};

const ShortcutTexts kGroupShortcutTexts = {
    " link is not same,rewrite\r\n",
    " link is same,skip write\r\n",
    " link is bad,rewrite\r\n",
    " new created\r\n",
};

namespace {

constexpr const char* kFailed = " failed\r\n";
constexpr const char* kLinkExtension = ".lnk";
constexpr const char* kGroupLine = "create program group name ";
constexpr int kLinkIconIndex = 1;

std::string InstallFolder(App& app) { return app.platform.ui.GetText(Control::kFolderEdit); }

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
    TailLog(app, "", file, text);
  } else {
    TailLog(app, "", file, kFailed);
  }
}

}  // namespace

std::string SpecialFolderPath(App& app, int csidl) { return app.platform.shell.SpecialFolder(csidl); }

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
    TailLog(app, "", file, texts.left_alone);
  }
}

void PlaceDesktopShortcut(App& app) {
  DesktopRecord record = ReadDesktopRecord(*app.package);
  if (!record.present) return;
  TailRecordEnd record_end(app);
  std::string desktop = SpecialFolderPath(app, kCsidlDesktop);
  std::string file = desktop + "\\" + record.shortcut.name + kLinkExtension;
  // Without a desktop the path would name the root of the current drive.
  if (desktop.empty()) {
    TailLog(app, "", file, kFailed);
    return;
  }
  PlaceShortcut(app, file, InstallFolder(app) + record.shortcut.target, kDesktopShortcutTexts);
}

bool PlaceProgramGroup(App& app) {
  GroupRecord record = ReadGroupRecord(*app.package);
  if (!IsGroupKind(record.kind)) return true;
  TailRecordEnd record_end(app);
  std::string menu = SpecialFolderPath(app, record.kind == kGroupPrograms ? kCsidlPrograms : kCsidlStartMenu);
  bool known = !menu.empty();
  if (!EndsWith(menu, '\\')) menu += '\\';
  std::string group = menu + record.name;
  // As for the desktop: never a group at the root of the current drive.
  if (!known) {
    TailLog(app, "", group, kFailed);
    return true;
  }
  Files& files = app.platform.files;
  if (!files.FolderExists(group) && !files.CreateFolder(group)) {
    app.FatalError(group);
    return false;
  }
  TailLog(app, kGroupLine, record.name);
  for (const ShortcutRecord& link : record.shortcuts) {
    PlaceShortcut(app, group + "\\" + link.name + kLinkExtension, InstallFolder(app) + link.target,
                  kGroupShortcutTexts);
    if (app.Ended()) return false;
  }
  return true;
}

}  // namespace tessel
