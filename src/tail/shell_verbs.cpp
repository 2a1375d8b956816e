#include "tail/shell_verbs.h"

#include "package/selectors.h"
#include "package/strings.h"
#include "run/run_texts.h"
#include "run/tail_step.h"
#include "tail/registry_writes.h"
#include "tail/removal.h"

namespace tessel {

void RegisterShellVerb(App& app, const std::string& class_shell_key, const VerbRecord& verb) {
  Registry& r = app.platform.registry;
  const RegRoot root = app.ClassesRoot();
  std::string k = class_shell_key;
  k += '\\';
  k += verb.verb;
  std::string command_key = k;
  command_key += '\\';
  command_key += kCommand;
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
  data += kQuotedDocument;
  SetDefault(app, root, command_key, data, false);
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
    LogLine(app, step.line, InFolder(app, verb.program));
    RegisterShellVerb(app, step.class_shell_key, verb);
    if (step.with_exe_only && verb.exe_only != 1) {
      LogLine(app, kDllShellLine, verb.verb);
      RegisterShellVerb(app, kDllShell, verb);
    }
  }
}

void RemoveShellVerb(App& app, const char* class_shell_key, const std::string& verb) {
  // An empty verb would name the class's whole shell key, the system's own
  // verbs included.
  if (Trim(verb).empty()) return;
  std::string key = class_shell_key;
  key += '\\';
  key += verb;
  DeleteKeyTree(app.platform.registry, app.ClassesRoot(), key);
}

void RemoveShellVerbs(App& app, const std::string& own_folder) {
  Stream& s = *app.package;
  VerbRecord exe = ReadVerbRecord(s, true);
  if (exe.present) {
    const std::string program_path = own_folder + exe.program;
    LogLine(app, kRemoveExeShellLine, program_path);
    RemoveShellVerb(app, kExeShell, exe.verb);
    if (exe.exe_only != 1) {
      LogLine(app, kRemoveDllShellLine, program_path);
      RemoveShellVerb(app, kDllShell, exe.verb);
    }
  }
  VerbRecord any = ReadVerbRecord(s, false);
  if (any.present) {
    RemoveShellVerb(app, kAnyShell, any.verb);
    LogLine(app, kRemoveAnyShellLine, own_folder + any.program);
  }
  VerbRecord folder = ReadVerbRecord(s, false);
  if (folder.present) {
    RemoveShellVerb(app, kFolderShell, folder.verb);
    LogLine(app, kRemoveFolderShellLine, own_folder + folder.program);
  }
}

}  // namespace tessel
