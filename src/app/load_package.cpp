#include "app/load_package.h"

#include "app/integrity.h"
#include "package/blocks.h"
#include "package/colours.h"
#include "package/layout.h"
#include "package/package_view.h"
#include "package/scrambler.h"
#include "package/strings.h"
#include "platform/name_chars.h"
#include "platform/window_texts.h"
#include "run/run_texts.h"
#include "run/switches.h"
#include "tail/uninstall_key.h"

namespace tessel {

namespace {

constexpr const char* kProgramFilesKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* kUserProgramsFolder = "\\Programs\\";

uint8_t ReadByte(Stream& s) {
  uint8_t b = 0;
  ReadU8(s, &b);
  return b;
}

void OpenPackage(App& app) {
  Files& files = app.platform.files;
  const std::string own_path = files.OwnPath();
  StreamPtr file = files.OpenRead(own_path);
  if (!file) {
    // An own file that cannot be opened reads as an empty package: installer
    // mode with the built-in texts. Under "/a" or "/u" (the mode is not known)
    // nobody would see them, so the report goes to the log and the process ends.
    file.reset(new MemoryStream());
    const char* first = app.FirstArgument().c_str();
    if (first[0] == '/' && (first[1] == 'a' || first[1] == 'u') && !first[2]) {
      app.unattended = true;
      app.FatalError(own_path);
    }
  }
  app.package_file = static_cast<StreamPtr&&>(file);
  app.package.reset(new BoundedStream(*app.package_file, 0, PackageEnd(*app.package_file)));
}

// Licence lines end at CR (an LF right after it belongs to the break); each
// is shown followed by CR LF. Shown only: the "/log=" file is the run's.
void ShowLicence(App& app, MemoryStream& text) {
  app.platform.ui.LogClear();
  LineReader lines;
  lines.Start(text, text.Size());
  app.log_to = kLogToView;
  for (std::string line; lines.Next(&line);) LogLine(app, "", line);
  app.log_to = kLogToBoth;
}

}  // namespace

bool ColourFromName(Platform& platform, const std::string& name, uint32_t* colour) {
  if (name == kInfoBackgroundName) {
    *colour = platform.ui.SystemColour(kSysColourInfoBackground);
    return true;
  }
  for (const NamedColour& c : kColours) {
    if (name == c.name) {
      *colour = c.value;
      return true;
    }
  }
  return false;
}

// The items in kSettingsFields' order, each applied as it is read. Filling a
// SettingsBlock with the table's reader and applying it afterwards costs the
// stub 608 bytes (.text 49664 -> 50272), more than the room left, so the
// stub keeps this in-line form; a unit test holds it to the table.
void ReadSettings(App& app) {
  Ui& ui = app.platform.ui;
  Stream& s = *app.package;
  s.Seek(kPayloadOffset);
  uint32_t colour;
  if (ColourFromName(app.platform, ReadScrambledString(s), &colour)) ui.SetFontColour(Control::kBackgroundRed, colour);
  ui.SetText(Control::kBackgroundRed, ReadScrambledString(s));
  ui.SetText(Control::kBackgroundGreen, ReadScrambledString(s));
  ui.SetText(Control::kBackgroundBlue, ReadScrambledString(s));
  ReadByte(s);  // item 5, not used
  app.settings.integrity_flag = ReadByte(s);
  app.settings.stop_on_mismatch = ReadByte(s);
  ReadByte(s);  // item 8, not used

  RunIntegrityCheck(app);
  if (app.Ended()) return;

  ReadByte(s);  // item 9, not used
  app.settings.registry_import = ReadByte(s);
  app.settings.app_name.clear();
  if (ReadByte(s) == 1) app.settings.app_name = ReadTrimmed(s);
  if (ReadByte(s) == 1) {
    std::unique_ptr<MemoryStream> licence = ReadSizedBlock(app.platform, s);
    ShowLicence(app, *licence);
  }
  app.settings.app_title = ReadTrimmed(s);
  std::string caption = app.settings.app_title;
  if (app.header.uninstaller_flag != 0) caption += kUninstallerSuffix;
  ui.SetText(Control::kMainWindow, caption);
  ui.SetApplicationTitle(caption);
  ui.SetText(Control::kCopyrightLabel, ReadTrimmed(s));
  app.settings.default_folder_flag = ReadByte(s);
  if (app.settings.default_folder_flag == 1) ui.SetText(Control::kFolderEdit, ReadTrimmed(s));
  app.settings.settings_end = s.Position();
}

void ResolveInstallFolder(App& app) {
  Ui& ui = app.platform.ui;
  Registry& reg = app.platform.registry;
  std::string folder = ui.GetText(Control::kFolderEdit);
  bool without_drive = folder.size() >= 3 && folder[1] != ':';

  // Only 0 asks for the Program Files folder: any value but 0 and 1 means
  // neither, and leads to the fallback.
  if ((app.settings.default_folder_flag == 0 || without_drive) && app.PerUser()) {
    // The user's own programs folder, where per-user installs go.
    std::string value = app.platform.shell.SpecialFolder(kLocalAppDataFolder);
    if (!value.empty()) {
      value += kUserProgramsFolder;
      if (without_drive) value += folder;
      ui.SetText(Control::kFolderEdit, value);
    }
  } else if (app.settings.default_folder_flag == 0 || without_drive) {
    RegKey key = reg.OpenRead(RegRoot::kLocalMachine, kProgramFilesKey);
    if (key) {
      std::string value;
      if (reg.ReadString(key, "programfilesdir", &value) && !value.empty()) {
        if (!EndsWith(value, '\\')) value += '\\';
        if (without_drive) value += folder;
        ui.SetText(Control::kFolderEdit, value);
      }
      reg.Close(key);
    }
  }

  if (!app.settings.app_name.empty() && IsOneKeyName(app.settings.app_name)) {
    RegKey key = reg.OpenRead(app.MachineRoot(), kUninstallKey + app.settings.app_name);
    if (key) {
      std::string value;
      if (reg.ReadString(key, kUninstallString, &value)) {
        // Written quoted now, unquoted by earlier installs: the same folder from both.
        if (value.c_str()[0] == '"') value.erase(0, 1);
        size_t cut = FindLastChar(NameCodePage(), value, "\\:");
        if (cut != std::string::npos) ui.SetText(Control::kFolderEdit, value.substr(0, cut + 1));
      }
      reg.Close(key);
    }
  }

  if (ui.GetText(Control::kFolderEdit).empty()) ui.SetText(Control::kFolderEdit, "c:\\");
}

void ApplyFolderSwitch(App& app) {
  const std::vector<std::string>& args = app.platform.args;
  // The arguments after the first (none of them when there are none at all).
  const std::string* a = args.data();
  const std::string* end = a + args.size();
  while (a != end && ++a != end) {
    const char* p = a->c_str();
    if (p[0] != '/' || (p[1] | 0x20) != 'd' || p[2] != '=') continue;
    // Other installers take the rest of the line, blanks and all, so the
    // pieces the argument splitting cut an unquoted path into are joined
    // again, up to a "/log=".
    std::string folder(p + 3);
    while (++a < end && !IsLogSwitch(*a)) {
      folder += ' ';
      folder += *a;
    }
    // Only a full path: a relative or empty one would land wherever the
    // current directory happens to be. Refused, the edit is left empty and
    // the run asks for a folder, as it does for one the user cleared.
    const char* f = folder.c_str();
    if (!f[0] || f[1] != ':' || f[2] != '\\') folder.clear();
    app.platform.ui.SetText(Control::kFolderEdit, folder);
    return;
  }
}

void LoadPackage(App& app) {
  Ui& ui = app.platform.ui;
  OpenPackage(app);
  if (app.Ended()) return;
  Stream& s = *app.package;
  s.Seek(kUnpackedSizeOffset);
  ReadU32(s, &app.header.unpacked_size);
  app.header.view_flag = ReadByte(s);
  app.header.uninstaller_flag = ReadByte(s);
  // Names go by the characters of the code page the package was built for,
  // or of the system's when it names none (src/package/layout.h). The
  // reserved words after it hold the scope byte and the entry texts' offset.
  unsigned char word[8];
  unsigned codepage = app.platform.text.AnsiCodePage();
  const int64_t got = s.Seek(kCodePageRecordOffset) ? s.Read(word, 8) : 0;
  if (got >= 4 && word[2] == 'c' && word[3] == 'p') codepage = word[0] | word[1] << 8;
  if (got == 8) {
    app.header.scope = word[kScopeOffset - kCodePageRecordOffset];
    const unsigned char* texts = word + (kEntryTextsOffset - kCodePageRecordOffset);
    app.header.entry_texts = static_cast<uint16_t>(texts[0] | texts[1] << 8);
  }
  SetNameCodePage(codepage);

  app.view_removed = app.header.view_flag == 1;
  ui.SetVisible(Control::kViewButton, !app.view_removed);
  app.uninstaller_mode = app.header.uninstaller_flag != 0;
  ui.SetVisible(Control::kSetupButton, !app.uninstaller_mode);
  ui.SetVisible(Control::kUninstallButton, app.uninstaller_mode);

  ReadSettings(app);
  if (app.Ended()) return;
  const std::string& first = app.FirstArgument();

  if (app.uninstaller_mode) {
    for (Control c : {Control::kFolderEdit, Control::kSkipCrcCheck, Control::kBrowseButton,
                      Control::kAcceptCheck, Control::kHelpButton, Control::kViewButton})
      ui.SetVisible(c, false);
    ui.SetVisible(Control::kCopyrightLabel, true);
    if (first == kSwitchUninstall) {
      app.unattended = true;
      ui.PostPrivate(kRunUninstallMessage);
    }
    return;
  }

  std::string info = ui.GetText(Control::kInfoLabel);
  info += " total unpack space is need ";
  info += DecimalText((app.header.unpacked_size >> 20) + 1);
  info += " mb";
  ui.SetText(Control::kInfoLabel, info);
  ReadByte(*app.package);  // item 19, not used
  // Every read after a short one finds the end too, so item 19 tells.
  app.settings.settings_cut = app.package->ran_out;
  app.settings.file_table_position = app.package->Position();
  ResolveInstallFolder(app);
  ApplyFolderSwitch(app);
  if (first == kSwitchAuto) {
    app.unattended = true;
    ui.PostPrivate(kRunInstallMessage);
  } else if (first == kSwitchView) {
    app.OnClick(Control::kViewButton);
  }
}

}  // namespace tessel
