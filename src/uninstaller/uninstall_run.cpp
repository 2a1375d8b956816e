#include "uninstaller/uninstall_run.h"

#include "app/load_package.h"
#include "package/crc32.h"
#include "package/file_table.h"
#include "package/install_tail.h"
#include "package/selectors.h"
#include "package/strings.h"
#include "uninstaller/removal.h"
#include "uninstaller/self_delete.h"

namespace tessel {

namespace {

constexpr const char* kExit = "exit";
constexpr const char* kQuestion = "do you realy want to uninstall the app now?";
constexpr const char* kYes = "y";
constexpr const char* kNo = "n";
constexpr const char* kWaitCaption = "please wait!---";
constexpr const char* kFinishCaption = "finish uninstall";
constexpr const char* kHeading = "uninstall logs by tessel install-uninstall app";
constexpr size_t kFileLogLimit = 100;

constexpr const char* kUninstallKey = "software\\microsoft\\windows\\currentversion\\uninstall\\";
constexpr const char* kRunKey = "software\\microsoft\\windows\\currentversion\\run";
constexpr uint8_t kMachine = kRootLocalMachine;
constexpr uint8_t kClasses = kRootClassesRoot;

constexpr int kCsidlDesktop = 0;
constexpr int kCsidlPrograms = 2;
constexpr int kCsidlStartMenu = 11;

const char* const kKeyRemovalLogs[3] = {"supperkill,remove registry ", "supperkill,remove registry2 ",
                                        "supperkill,remove registry3 "};

// Ignores clicks that arrive while a run is under way (messages are pumped
// inside it) and frees the flag on every way out.
class BusyGuard {
 public:
  explicit BusyGuard(App& app) : app_(app) { app_.busy = true; }
  ~BusyGuard() { app_.busy = false; }

 private:
  App& app_;
};

// Leaves *tail at the position right after the list, where the install tail
// from the autorun record on begins.
std::vector<std::string> ReadFileList(App& app, int64_t* tail) {
  Stream& s = *app.package;
  s.Seek(app.settings.settings_end);
  uint32_t length = 0;
  if (!ReadU32(s, &length)) {
    *tail = s.Size();
    return {};
  }
  // A damaged length takes what is there; the tail then reads as absent.
  int64_t left = s.Size() - s.Position();
  int64_t take = left < 0 ? 0 : (static_cast<int64_t>(length) < left ? length : left);
  std::string text(static_cast<size_t>(take), '\0');
  int64_t got = take ? s.Read(&text[0], take) : 0;
  text.resize(got < 0 ? 0 : static_cast<size_t>(got));
  *tail = s.Position();
  return SplitLines(text);
}

// Step 6: only files whose size and CRC text still match the list go.
void DeleteInstalledFiles(App& app, const std::string& own_folder, int64_t* tail) {
  Files& files = app.platform.files;
  std::vector<std::string> list = ReadFileList(app, tail);
  const bool log_files = list.size() <= kFileLogLimit;
  if (!log_files) app.Log(" file is so much,not adding the filedelete logs\r\n");

  for (const std::string& line : list) {
    app.platform.ui.PumpMessages();
    if (app.Ended()) return;
    FileEntry entry = ParseFileEntry(line);
    // The list comes from the package; a path leaving the own folder would
    // delete whatever it names.
    if (IsUnsafeRelativePath(entry.relative_path)) {
      LogLine(app, "unsafe path,skip delete ", entry.relative_path);
      continue;
    }
    const std::string path = own_folder + entry.relative_path;
    uint32_t attributes = 0, size = 0;
    if (!files.GetAttributes(path, &attributes) || (attributes & kAttrDirectory)) continue;
    // Written as the install run compares it (signed 32-bit), so a file the
    // install would skip as unchanged is exactly one the uninstall deletes.
    if (!files.FileSize(path, &size) || DecimalText(static_cast<int32_t>(size)) != entry.size_text)
      continue;
    std::string crc = FileCrcText(app.platform, path);
    if (app.Ended()) return;
    if (crc != entry.crc_text) continue;

    if (log_files) LogLine(app, "", path, " crc same ,deleted\r\n");
    if (attributes & kAttrReadOnly) files.SetAttributes(path, kAttrNormal);
    if (!files.DeleteFile(path) && log_files) LogLine(app, "", path, " failed\r\n");
  }
}

void DeleteVerb(App& app, const char* class_shell_key, const std::string& verb) {
  // An empty verb would name the class's whole shell key, the system's own
  // verbs included.
  if (Trim(verb).empty()) return;
  std::string key = class_shell_key;
  key += verb;
  DeleteKeyTree(app.platform.registry, kClasses, key);
}

void RemoveAutorun(App& app, const std::string& own_folder, Stream& s) {
  ProgramRecord autorun = ReadProgramRecord(s);
  if (!autorun.present) return;
  Registry& reg = app.platform.registry;
  const std::string program_path = own_folder + autorun.program;
  if (RegKey run = reg.OpenWrite(RegRoot::kLocalMachine, kRunKey)) {
    reg.DeleteValue(run, FileNamePart(program_path));
    reg.Close(run);
  }
  LogLine(app, "remove registry autorun ", program_path);
}

void RemoveVerbs(App& app, const std::string& own_folder, Stream& s) {
  VerbRecord exe = ReadVerbRecord(s, true);
  if (exe.present) {
    const std::string program_path = own_folder + exe.program;
    LogLine(app, "remove registry exe shell", program_path);
    DeleteVerb(app, "exefile\\shell\\", exe.verb);
    if (exe.exe_only != 1) {
      LogLine(app, "remove registry dll shell", program_path);
      DeleteVerb(app, "dllfile\\shell\\", exe.verb);
    }
  }
  VerbRecord any = ReadVerbRecord(s, false);
  if (any.present) {
    DeleteVerb(app, "*\\shell\\", any.verb);
    LogLine(app, "remove registry anyfile shell ", own_folder + any.program);
  }
  VerbRecord folder = ReadVerbRecord(s, false);
  if (folder.present) {
    DeleteVerb(app, "folder\\shell\\", folder.verb);
    LogLine(app, "remove registry folder shell ", own_folder + folder.program);
  }
}

void RemoveFileType(App& app, Stream& s) {
  FileTypeRecord type = ReadFileTypeRecord(s);
  if (!type.present) return;
  Registry& reg = app.platform.registry;
  std::string class_name;
  if (RegKey ext = reg.OpenRead(RegRoot::kClassesRoot, type.extension)) {
    if (!reg.ReadString(ext, "", &class_name)) class_name.clear();
    reg.Close(ext);
  }
  LogLine(app, "remove registery ", type.extension);
  if (!class_name.empty()) DeleteKeyTree(reg, kClasses, class_name);
  DeleteKeyTree(reg, kClasses, type.extension);
}

void RemoveNamedKeys(App& app, Stream& s) {
  for (const char* log_text : kKeyRemovalLogs) {
    KeyRemovalRecord r = ReadKeyRemovalRecord(s);
    if (!r.present) continue;
    if (!Trim(r.key_path).empty()) DeleteKeyTree(app.platform.registry, r.root, r.key_path);
    LogLine(app, log_text, r.key_path);
  }
}

std::string LinkPath(const std::string& folder, const std::string& name) {
  std::string path = folder;
  path += '\\';
  path += name;
  path += ".lnk";
  return path;
}

void DeleteIfFile(Files& files, const std::string& path) {
  if (files.FileExists(path)) files.DeleteFile(path);
}

void RemoveShortcuts(App& app, Stream& s) {
  Files& files = app.platform.files;
  Shell& shell = app.platform.shell;
  DesktopRecord desktop = ReadDesktopRecord(s);
  if (desktop.present) {
    DeleteIfFile(files, LinkPath(shell.SpecialFolder(kCsidlDesktop), desktop.shortcut.name));
    app.Log("desktop lnk has removed\r\n");
  }
  GroupRecord group = ReadGroupRecord(s);
  if (!IsGroupKind(group.kind)) return;
  std::string base = shell.SpecialFolder(group.kind == kGroupPrograms ? kCsidlPrograms : kCsidlStartMenu);
  if (!EndsWith(base, '\\')) base += '\\';
  const std::string group_folder = base + group.name;
  for (const ShortcutRecord& link : group.shortcuts) {
    const std::string path = LinkPath(group_folder, link.name);
    DeleteIfFile(files, path);
    LogLine(app, "delete program group shortcut ", path);
  }
  LogLine(app, "delete program group name ", group_folder);
  files.RemoveFolder(group_folder);
}

void RemoveExtraFiles(App& app, Stream& s) {
  for (int i = 0; i < 3; ++i) {
    FileRemovalRecord r = ReadFileRemovalRecord(s);
    if (r.present && !Trim(r.name).empty()) DeleteExtraFile(app, r.base, r.name);
  }
}

}  // namespace

void RunUninstall(App& app) {
  Ui& ui = app.platform.ui;
  if (ui.GetText(Control::kUninstallButton) == kExit) {
    EndProcess(app.platform.process, 0);
    return;
  }
  if (app.busy) return;
  BusyGuard guard(app);

  if (app.FirstArgument() != kSwitchUninstall) {
    // Only a clear "y" goes on: closing the box removes nothing.
    Answer answer = ui.Question(kQuestion, ui.GetText(Control::kMainWindow), kYes, kNo);
    if (app.Ended() || answer != Answer::kFirst) return;
  }

  app.SetTitle(kWaitCaption);
  ui.LogClear();
  LogLine(app, kHeading, app.platform.text.LocalDateTime());

  const std::string own_folder = OwnFolder(app.platform);
  int64_t tail = 0;
  DeleteInstalledFiles(app, own_folder, &tail);
  if (app.Ended()) return;

  LogLine(app, "remove ", own_folder, " possible subfolder\r\n");
  RemoveEmptyFolders(app, own_folder);
  if (app.Ended()) return;

  if (!app.settings.app_name.empty()) {
    LogLine(app, "remove registry uninstall key ", app.settings.app_name);
    DeleteKeyTree(app.platform.registry, kMachine, kUninstallKey + app.settings.app_name);
  }

  // Window messages ran in between; nothing may have moved us off the tail.
  Stream& s = *app.package;
  s.Seek(tail);
  RemoveAutorun(app, own_folder, s);
  RemoveVerbs(app, own_folder, s);
  RemoveFileType(app, s);
  RemoveNamedKeys(app, s);
  RemoveShortcuts(app, s);
  RemoveExtraFiles(app, s);

  // Let go of the own file so the batch file can delete it; an empty stream
  // stands in so nothing later reads through a dangling one.
  app.package.reset(new MemoryStream());
  LogLine(app, "shutdown then delete ", app.platform.files.OwnPath());
  ScheduleSelfDelete(app);
  if (app.Ended()) return;

  app.SetTitle(kFinishCaption);
  ui.SetText(Control::kUninstallButton, kExit);
}

}  // namespace tessel
