/*
 * Performs the registry and registration steps of the install tail: component registration, the
 * uninstall key, autorun, context-menu verbs and the file type. Most steps read their own record
 * from the package's current position, so they depend on being called in record order, and an
 * absent record ends a step early. Program paths are built from the folder edit's text, and
 * registry writes go through small helpers that close each key they open. A failed registry write
 * is logged and the install goes on.
 */
#include "installer/registry_shell.h"

#include "package/blocks.h"
#include "package/selectors.h"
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
constexpr const char* kSilentSwitch = "/s ";

constexpr const char* kRegisterLine = "register ";
constexpr const char* kRegistered = " succeful\r\n";
constexpr const char* kRegServer = "/RegServer";
constexpr const char* kExeExtension = ".exe";

constexpr const char* kUninstallLine = "write registry uninstall key ";
constexpr const char* kUninstallRoot = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The same key as kUninstallRoot, since registry key names ignore case.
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
constexpr const char* kQuotedDocument = "\"%1\"";

constexpr const char* kFileTypeLine = "registry filetype reg ";
constexpr const char* kApplications = "Applications";
constexpr const char* kOpenCommand = "\\Shell\\Open\\Command";
constexpr const char* kDefaultIcon = "\\DefaultIcon";
constexpr const char* kShell = "\\Shell";
constexpr const char* kCommandKey = "\\Command";
constexpr const char* kFirstIcon = ",0";
constexpr const char* kClassSuffix = "file";

std::string InstallFolder(App& app) { return app.platform.ui.GetText(Control::kFolderEdit); }

// `name` under the install folder.
std::string InFolder(App& app, const std::string& name) {
  // Joined without a separator: the folder edit must already end in a backslash, which the install
  // sees to before its file loop.
  std::string path = InstallFolder(app);
  path += name;
  return path;
}

const char* RootName(RegRoot root) {
  // Indexed by the value of RegRoot, so the order must match that enum's, and a new root needs a
  // name here.
  static const char* const kNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                       "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
  return kNames[static_cast<int>(root)];
}

// The failure line names the key, and the value when it has a name.
void LogFailed(App& app, RegRoot root, const std::string& key, const std::string& value) {
  std::string line = RootName(root);
  line += '\\';
  line += key;
  // An empty value stands for the key itself or its default value, so the line then ends with the
  // key path.
  if (!value.empty()) {
    line += '\\';
    line += value;
  }
  line += kFailed;
  app.Log(line);
}

void LogFailed(App& app, RegRoot root, const std::string& key) {
  LogFailed(app, root, key, std::string());
}

// Creates `path` (every missing level) and closes it again.
bool CreateAndClose(Registry& r, RegRoot root, const std::string& path) {
  RegKey key = r.Create(root, path);
  if (key) r.Close(key);
  return key != 0;
}

// With `parent` open for writing, creates `child` (a path below it) unless it
// is there already. False when `parent` could not be opened.
bool AddUnder(Registry& r, RegRoot root, const std::string& parent, const std::string& child) {
  // Opening the parent is a test that it exists and can be written; its handle is held until the
  // child has been dealt with.
  RegKey open = r.OpenWrite(root, parent);
  if (!open) return false;
  RegKey key = r.OpenRead(root, child);
  // A child that could not be created still gives true, so callers learn of that only when they
  // open or write it later.
  if (!key) key = r.Create(root, child);
  if (key) r.Close(key);
  r.Close(open);
  return true;
}

// Sets the default value of `path`, created (every missing level) or only
// opened. One failure line whether the key or its value could not be written.
bool SetDefault(App& app, RegRoot root, const std::string& path, const std::string& data,
                bool create = true) {
  Registry& r = app.platform.registry;
  RegKey key = create ? r.Create(root, path) : r.OpenWrite(root, path);
  // The empty value name is the key's default value. A key of 0 skips the write and leaves ok
  // false, so both kinds of failure share the one log line below.
  bool ok = key && r.SetString(key, std::string(), data);
  if (key) r.Close(key);
  if (!ok) LogFailed(app, root, path);
  return ok;
}

}  // namespace

void ImportRegFile(App& app, const std::string& path) {
  TailLog(app, kImportLine, path);
  app.Log(kImportHint);
  // Yields /s "C:\App\a.reg" for that path; /s makes regedit import without asking.
  std::string arguments = kSilentSwitch;
  arguments += Quoted(path);
  std::string folder = app.platform.files.WindowsFolder();
  folder += '\\';
  app.platform.shell.Execute(kOpenVerb, kRegedit, arguments, folder, kShowNormal);
}

bool RegisterServerExe(App& app, const std::string& path) {
  // Results above 32 are ShellExecute's sign that the program started. Whether it then registered
  // itself is not known here.
  return app.platform.shell.Execute(kOpenVerb, path, kRegServer, std::string(), kShowNormal) > 32;
}

bool RegisterServerDll(App& app, const std::string& path) {
  return app.platform.shell.RegisterDll(path) == RegisterResult::kOk;
}

bool RegisterListedFiles(App& app) {
  Stream& package = *app.package;
  // Without a flag of 1 there is no list, and the answer is true unless the process has ended.
  if (ReadFlag(package) != 1) return !app.Ended();
  // Decoding the list lets window messages run, so the record's end is taken
  // from its length field, not from wherever the package stands afterwards.
  int64_t at = package.Position();
  uint32_t length = 0;
  int64_t end = package.Size();
  // Skips the 4-byte length field plus the data: at = 100 and length = 50 give 154. If the length
  // cannot be read or points past the end, the package's size is used instead. The 64-bit sum
  // keeps a large length from wrapping.
  if (ReadU32(package, &length) && at + 4 + int64_t{length} < end) end = at + 4 + int64_t{length};
  package.Seek(at);
  std::string text = ReadSizedBlock(app.platform, package)->Bytes();
  package.Seek(end);
  if (app.Ended()) return false;
  TailRecordEnd record_end(app);
  for (const std::string& line : SplitLines(text)) {
    // Keeps the windows alive between components. A message may end the process, hence the check
    // right after it and again after the registration call.
    app.platform.ui.PumpMessages();
    if (app.Ended()) return false;
    std::string path = InFolder(app, line);
    // Lower-casing makes ".EXE" count as a program; anything else goes to RegisterServerDll.
    bool ok = LowerAscii(Extension(path)) == kExeExtension ? RegisterServerExe(app, path)
                                                           : RegisterServerDll(app, path);
    if (app.Ended()) return false;
    // A component that fails is only logged; the loop goes on to the next and the function still
    // returns true.
    LogLine(app, kRegisterLine, path, ok ? kRegistered : kFailed);
  }
  return true;
}

void WriteUninstallKey(App& app) {
  const std::string& name = app.settings.app_name;
  // An empty name would make the path below end at the shared Uninstall key, and the two values
  // would land there instead of in a key of this program.
  if (name.empty()) return;
  LogLine(app, kUninstallLine, name);
  Registry& r = app.platform.registry;
  const RegRoot root = RegRoot::kLocalMachine;
  std::string path = kUninstallKey;
  path += '\\';
  path += name;
  // The result is not needed: if the key could not be made, the OpenWrite below fails and logs it.
  // A key left by an earlier install is kept and its two values are set again.
  AddUnder(r, root, kUninstallRoot, path);
  RegKey key = r.OpenWrite(root, path);
  if (!key) {
    LogFailed(app, root, path);
    return;
  }
  // The two values are written and reported separately, so a failure of the first does not stop
  // the second.
  if (!r.SetString(key, kDisplayName, app.settings.app_title))
    LogFailed(app, root, path, kDisplayName);
  if (!r.SetString(key, kUninstallString, InFolder(app, kUninstaller)))
    LogFailed(app, root, path, kUninstallString);
  r.Close(key);
}

void RunAfterInstall(App& app) {
  ProgramRecord record = ReadProgramRecord(*app.package);
  if (!record.present) return;
  TailRecordEnd record_end(app);
  std::string program = InFolder(app, record.program);
  LogLine(app, kExecuteLine, program);
  // Started by file name, with the program's folder as working folder; the result is not checked,
  // so a program that does not start leaves no failure line.
  app.platform.shell.Execute(kOpenVerb, FileNamePart(program),
                      record.has_parameters ? record.parameters : std::string(),
                      FolderPart(program), kShowMinimized);
}

void WriteAutorun(App& app) {
  ProgramRecord record = ReadProgramRecord(*app.package);
  if (!record.present) return;
  std::string program = InFolder(app, record.program);
  std::string data = program;
  if (record.has_parameters) {
    data += ' ';
    data += Quoted(record.parameters);
  }
  // For "C:\App\tool.exe" the value is called "tool.exe", so another install of a program with
  // that file name replaces it.
  std::string value = FileNamePart(program);

  Registry& r = app.platform.registry;
  const RegRoot root = RegRoot::kLocalMachine;
  bool ok = false;
  RegKey key = r.OpenWrite(root, kRunKey);
  if (key) {
    ok = r.SetString(key, value, data);
    r.Close(key);
  }
  LogLine(app, kAutorunLine, program);
  // The failure line names only the Run key when it did not open, and adds the value name when the
  // write was refused.
  if (!ok) LogFailed(app, root, kRunKey, key ? value : std::string());
}

// Puts one verb under a class's shell key and sets its command. For "folder\shell" and verb "Scan"
// the keys are "folder\shell\Scan" and "folder\shell\Scan\command".
void RegisterShellVerb(App& app, const std::string& class_shell_key, const VerbRecord& verb) {
  Registry& r = app.platform.registry;
  const RegRoot root = RegRoot::kClassesRoot;
  std::string k = class_shell_key;
  k += '\\';
  k += verb.verb;
  std::string command_key = k;
  command_key += '\\';
  command_key += kCommand;
  // AddUnder is false when the verb key cannot be opened, as on a first install; the verb key is
  // then created, and the command key below it. When the verb key is there, AddUnder adds the
  // command key if it is missing.
  if (!AddUnder(r, root, k, command_key) && CreateAndClose(r, root, k))
    CreateAndClose(r, root, command_key);

  // The command names the program by its short path, so no blank in it
  // needs quoting.
  std::string data = app.platform.files.ShortPath(InFolder(app, verb.program));
  data += ' ';
  if (verb.has_argument) {
    data += Quoted(verb.argument);
    data += ' ';
  }
  // "%1" is where the shell puts the chosen item. With argument -v the data reads: short path,
  // "-v", "%1", parted by single blanks.
  data += kQuotedDocument;
  // Opens the command key without creating it, so a failure of the steps above shows up here as
  // one failure line.
  SetDefault(app, root, command_key, data, false);
}

void RegisterShellVerbs(App& app) {
  struct Step {
    bool with_exe_only;
    const char* line;
    const char* class_shell_key;
  };
  // The rows follow the order of the verb records in the package, because each pass reads the next
  // record. Moving a row would attach a verb to the wrong class.
  static const Step kSteps[] = {
      {true, kExeShellLine, kExeShell},
      {false, kAnyShellLine, kAnyShell},
      {false, kFolderShellLine, kFolderShell},
  };
  for (const Step& step : kSteps) {
    VerbRecord verb = ReadVerbRecord(*app.package, step.with_exe_only);
    if (!verb.present) continue;
    TailRecordEnd record_end(app);
    LogLine(app, step.line, InFolder(app, verb.program));
    RegisterShellVerb(app, step.class_shell_key, verb);
    // Only the first row reads the exe_only field. Unless it is 1, the same verb is also
    // registered for DLL files.
    if (step.with_exe_only && verb.exe_only != 1) {
      LogLine(app, kDllShellLine, verb.verb);
      RegisterShellVerb(app, kDllShell, verb);
    }
  }
}

std::string FileTypeClassName(const std::string& extension) {
  std::string name = LowerAscii(extension);
  // Drops the first character unseen, so the extension has to start with its dot: ".TXT" becomes
  // "txtfile". An empty extension gives just "file".
  if (!name.empty()) name.erase(0, 1);
  name += kClassSuffix;
  return name;
}

void RegisterFileType(App& app) {
  FileTypeRecord record = ReadFileTypeRecord(*app.package);
  if (!record.present) return;
  std::string program = InFolder(app, record.program);
  LogLine(app, kFileTypeLine, record.extension);

  const RegRoot root = RegRoot::kClassesRoot;
  std::string program_name = FileNamePart(program);
  std::string command = program;
  command += ' ';
  command += kQuotedDocument;
  // Leave an application the user or another installer registered alone.
  if (!app.platform.registry.HasSubkey(root, kApplications, program_name)) {
    std::string application = kApplications;
    application += '\\';
    application += program_name;
    const size_t application_size = application.size();
    application += kOpenCommand;
    // Written only when missing: a half-made key would keep every later
    // install from completing it, so a failed one is taken back whole (never
    // "Applications" itself).
    if (!SetDefault(app, root, application, command) && !program_name.empty()) {
      // Cuts kOpenCommand off again, so the tree that is removed starts at "Applications\" plus
      // the program's name and takes in every level below it.
      application.resize(application_size);
      DeleteKeyTree(app.platform.registry, kRootClassesRoot, application);
    }
  }

  std::string key = FileTypeClassName(record.extension);
  // Links the extension to its class: for ".abc" the default value of ".abc" becomes "abcfile",
  // and the keys below describe that class.
  SetDefault(app, root, record.extension, key);
  SetDefault(app, root, key, record.description);
  const size_t class_size = key.size();
  key += kDefaultIcon;
  // Changes program in place to the icon form, path plus ",0" for the file's first icon, so
  // whatever needs the plain path must be built before this line.
  program += kFirstIcon;
  SetDefault(app, root, key, program);
  // Back to the bare class name: "abcfile\DefaultIcon" is cut to the 7 characters of "abcfile"
  // before the shell path is added.
  key.resize(class_size);
  key += kShell;
  // The default value of the Shell key names the verb used on a double click, here "open".
  SetDefault(app, root, key, kOpenVerb);
  key += '\\';
  key += kOpenVerb;
  // Creates "abcfile\Shell\open" without giving it a value; the command goes in the key below it.
  if (!CreateAndClose(app.platform.registry, root, key)) LogFailed(app, root, key);
  key += kCommandKey;
  SetDefault(app, root, key, command);
}

void SkipKeyRemovalRecords(App& app) {
  // The records are read and dropped so that the package stands at the record after them; the keys
  // they name are left alone.
  for (int i = 0; i < 3; ++i) ReadKeyRemovalRecord(*app.package);
}

}  // namespace tessel
