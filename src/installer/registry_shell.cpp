#include "installer/registry_shell.h"

#include "package/blocks.h"
#include "package/strings.h"
#include "uninstaller/removal.h"

namespace tessel {

namespace {

constexpr const char* kFailed = " failed\r\n";
constexpr const char* kOpenVerb = "open";

constexpr const char* kImportLine = "autoimport registry files ";
constexpr const char* kImportHint =
    "if install app not worked,please import the registry file manauge\r\n";
constexpr const char* kRegedit = "regedit";
constexpr const char* kSilentSwitch = "/s";

constexpr const char* kRegisterLine = "register ";
constexpr const char* kRegistered = " succeful\r\n";
constexpr const char* kRegServer = "/RegServer";
constexpr const char* kExeExtension = ".exe";

constexpr const char* kUninstallLine = "write registry uninstall key ";
constexpr const char* kUninstallRoot = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr const char* kUninstallKey = "software\\microsoft\\windows\\currentversion\\uninstall";
constexpr const char* kDisplayName = "displayname";
constexpr const char* kUninstallString = "uninstallstring";
constexpr const char* kUninstaller = "uninstall.exe";

constexpr const char* kExecuteLine = "execute ";

constexpr const char* kRunKey = "software\\microsoft\\windows\\currentversion\\run";
constexpr const char* kAutorunLine = "check and confirm write to registry autorun ";

constexpr const char* kExeShellLine = "registry exe shell ";
constexpr const char* kDllShellLine = "registry dll shell ";
constexpr const char* kAnyShellLine = "registry anyfile shell ";
constexpr const char* kFolderShellLine = "registry folder shell ";
constexpr const char* kExeShell = "exefile\\shell";
constexpr const char* kDllShell = "dllfile\\shell";
constexpr const char* kAnyShell = "*\\shell";
constexpr const char* kFolderShell = "folder\\shell";
constexpr const char* kCommand = "command";
constexpr const char* kDocument = "%1";

constexpr const char* kFileTypeLine = "registry filetype reg ";
constexpr const char* kApplications = "Applications";
constexpr const char* kOpenCommand = "\\Shell\\Open\\Command";
constexpr const char* kDefaultIcon = "\\DefaultIcon";
constexpr const char* kShell = "\\Shell";
constexpr const char* kCommandKey = "\\Command";
constexpr const char* kFirstIcon = ",0";
constexpr const char* kClassSuffix = "file";
constexpr uint8_t kClassesRootSelector = 3;  // DeleteKeyTree's HKEY_CLASSES_ROOT

std::string InstallFolder(App& app) { return app.p.ui.GetText(Control::kFolderEdit); }

std::string RootName(RegRoot root) {
  switch (root) {
    case RegRoot::kClassesRoot: return "HKEY_CLASSES_ROOT";
    case RegRoot::kCurrentUser: return "HKEY_CURRENT_USER";
    case RegRoot::kLocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegRoot::kUsers: return "HKEY_USERS";
  }
  return std::string();
}

// What a failure line names: the key, and the value when it has a name.
std::string Subject(RegRoot root, const std::string& key, const std::string& value) {
  std::string subject = RootName(root);
  subject += '\\';
  subject += key;
  if (!value.empty()) {
    subject += '\\';
    subject += value;
  }
  return subject;
}

void LogFailed(App& app, RegRoot root, const std::string& key, const std::string& value) {
  TailLog(app, "", Subject(root, key, value), kFailed);
}

// Creates `path` (every missing level) and sets its default value. One
// failure line whether the key or its value could not be written.
bool CreateWithDefault(App& app, RegRoot root, const std::string& path, const std::string& data) {
  Registry& r = app.p.registry;
  RegKey key = r.Create(root, path);
  bool ok = key && r.SetString(key, std::string(), data);
  if (key) r.Close(key);
  if (!ok) LogFailed(app, root, path, std::string());
  return ok;
}

std::string DocumentCommand(const std::string& program) {
  return program + " " + Quoted(kDocument);
}

}  // namespace

void TailLog(App& app, const char* head, const std::string& text, const char* tail) {
  std::string line = head;
  line += text;
  line += tail;
  app.Log(line);
}

void ImportRegFile(App& app, const std::string& path) {
  TailLog(app, kImportLine, path);
  app.Log(kImportHint);
  app.p.shell.Execute(kOpenVerb, kRegedit, std::string(kSilentSwitch) + " " + Quoted(path),
                      app.p.files.WindowsFolder() + "\\", kShowNormal);
}

bool RegisterServerExe(App& app, const std::string& path) {
  return app.p.shell.Execute(kOpenVerb, path, kRegServer, std::string(), kShowNormal) > 32;
}

bool RegisterServerDll(App& app, const std::string& path) {
  return app.p.shell.RegisterDll(path) == RegisterResult::kOk;
}

bool RegisterListedFiles(App& app) {
  Stream& package = *app.package;
  if (ReadFlag(package) != 1) return !app.Ended();
  // Decoding the list lets window messages run, so the record's end is taken
  // from its length field, not from wherever the package stands afterwards.
  int64_t at = package.Position();
  uint32_t length = 0;
  int64_t end = package.Size();
  if (ReadU32(package, &length) && at + 4 + int64_t{length} < end) end = at + 4 + int64_t{length};
  package.Seek(at);
  std::string text = ReadSizedBlock(app.p, package)->Bytes();
  package.Seek(end);
  if (app.Ended()) return false;
  TailRecordEnd record_end(app);
  for (const std::string& line : SplitLines(text)) {
    app.p.ui.PumpMessages();
    if (app.Ended()) return false;
    std::string path = InstallFolder(app) + line;
    bool ok = LowerAscii(Extension(path)) == kExeExtension ? RegisterServerExe(app, path)
                                                           : RegisterServerDll(app, path);
    if (app.Ended()) return false;
    TailLog(app, kRegisterLine, path, ok ? kRegistered : kFailed);
  }
  return true;
}

void WriteUninstallKey(App& app) {
  const std::string& name = app.settings.app_name;
  if (name.empty()) return;
  TailLog(app, kUninstallLine, name);
  Registry& r = app.p.registry;
  const RegRoot root = RegRoot::kLocalMachine;
  std::string path = std::string(kUninstallKey) + "\\" + name;
  if (RegKey parent = r.OpenWrite(root, kUninstallRoot)) {
    if (!r.HasSubkey(root, kUninstallKey, name)) {
      RegKey created = r.Create(root, path);
      if (created) r.Close(created);
    }
    r.Close(parent);
  }
  RegKey key = r.OpenWrite(root, path);
  if (!key) {
    LogFailed(app, root, path, std::string());
    return;
  }
  if (!r.SetString(key, kDisplayName, app.settings.app_title))
    LogFailed(app, root, path, kDisplayName);
  if (!r.SetString(key, kUninstallString, InstallFolder(app) + kUninstaller))
    LogFailed(app, root, path, kUninstallString);
  r.Close(key);
}

void RunAfterInstall(App& app) {
  ProgramRecord record = ReadProgramRecord(*app.package);
  if (!record.present) return;
  TailRecordEnd record_end(app);
  std::string program = InstallFolder(app) + record.program;
  TailLog(app, kExecuteLine, program);
  app.p.shell.Execute(kOpenVerb, FileNamePart(program),
                      record.has_parameters ? record.parameters : std::string(),
                      FolderPart(program), kShowMinimized);
}

void WriteAutorun(App& app) {
  ProgramRecord record = ReadProgramRecord(*app.package);
  if (!record.present) return;
  std::string program = InstallFolder(app) + record.program;
  std::string data = program;
  if (record.has_parameters) data += " " + Quoted(record.parameters);
  std::string value = FileNamePart(program);

  Registry& r = app.p.registry;
  const RegRoot root = RegRoot::kLocalMachine;
  bool ok = false;
  bool key_open = false;
  if (RegKey key = r.OpenWrite(root, kRunKey)) {
    key_open = true;
    ok = r.SetString(key, value, data);
    r.Close(key);
  }
  TailLog(app, kAutorunLine, program);
  if (!ok) LogFailed(app, root, kRunKey, key_open ? value : std::string());
}

void RegisterShellVerb(App& app, const std::string& class_shell_key, const VerbRecord& verb) {
  Registry& r = app.p.registry;
  const RegRoot root = RegRoot::kClassesRoot;
  std::string k = class_shell_key + "\\" + verb.verb;
  std::string command_key = k + "\\" + kCommand;
  if (RegKey key = r.OpenWrite(root, k)) {
    if (!r.HasSubkey(root, k, kCommand)) {
      RegKey created = r.Create(root, command_key);
      if (created) r.Close(created);
    }
    r.Close(key);
  } else if (RegKey created = r.Create(root, k)) {
    r.Close(created);
    RegKey command = r.Create(root, command_key);
    if (command) r.Close(command);
  }

  // The command names the program by its short path, so no blank in it
  // needs quoting.
  std::string program = app.p.files.ShortPath(InstallFolder(app) + verb.program);
  std::string data = program + " ";
  if (verb.has_argument) data += Quoted(verb.argument) + " ";
  data += Quoted(kDocument);
  RegKey key = r.OpenWrite(root, command_key);
  bool ok = key && r.SetString(key, std::string(), data);
  if (key) r.Close(key);
  if (!ok) LogFailed(app, root, command_key, std::string());
}

void RegisterShellVerbs(App& app) {
  struct Step {
    bool with_exe_only;
    const char* line;
    const char* class_shell_key;
  };
  static const Step kSteps[] = {
      {true, kExeShellLine, kExeShell},
      {false, kAnyShellLine, kAnyShell},
      {false, kFolderShellLine, kFolderShell},
  };
  for (const Step& step : kSteps) {
    VerbRecord verb = ReadVerbRecord(*app.package, step.with_exe_only);
    if (!verb.present) continue;
    TailRecordEnd record_end(app);
    TailLog(app, step.line, InstallFolder(app) + verb.program);
    RegisterShellVerb(app, step.class_shell_key, verb);
    if (step.with_exe_only && verb.exe_only != 1) {
      TailLog(app, kDllShellLine, verb.verb);
      RegisterShellVerb(app, kDllShell, verb);
    }
  }
}

std::string FileTypeClassName(const std::string& extension) {
  std::string lower = LowerAscii(extension);
  return (lower.empty() ? lower : lower.substr(1)) + kClassSuffix;
}

void RegisterFileType(App& app) {
  FileTypeRecord record = ReadFileTypeRecord(*app.package);
  if (!record.present) return;
  std::string program = InstallFolder(app) + record.program;
  TailLog(app, kFileTypeLine, record.extension);

  const RegRoot root = RegRoot::kClassesRoot;
  std::string program_name = FileNamePart(program);
  std::string command = DocumentCommand(program);
  // Leave an application the user or another installer registered alone.
  if (!app.p.registry.HasSubkey(root, kApplications, program_name)) {
    std::string application = std::string(kApplications) + "\\" + program_name;
    // Written only when missing: a half-made key would keep every later
    // install from completing it, so a failed one is taken back whole (never
    // "Applications" itself).
    if (!CreateWithDefault(app, root, application + kOpenCommand, command) && !program_name.empty())
      DeleteKeyTree(app.p.registry, kClassesRootSelector, application);
  }

  std::string key = FileTypeClassName(record.extension);
  CreateWithDefault(app, root, record.extension, key);
  CreateWithDefault(app, root, key, record.description);
  CreateWithDefault(app, root, key + kDefaultIcon, program + kFirstIcon);
  key += kShell;
  CreateWithDefault(app, root, key, kOpenVerb);
  key += '\\';
  key += kOpenVerb;
  if (RegKey open = app.p.registry.Create(root, key)) {
    app.p.registry.Close(open);
  } else {
    LogFailed(app, root, key, std::string());
  }
  key += kCommandKey;
  CreateWithDefault(app, root, key, command);
}

void SkipKeyRemovalRecords(App& app) {
  for (int i = 0; i < 3; ++i) ReadKeyRemovalRecord(*app.package);
}

}  // namespace tessel
