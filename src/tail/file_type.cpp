#include "tail/file_type.h"

#include "package/install_tail.h"
#include "package/selectors.h"
#include "package/strings.h"
#include "run/run_texts.h"
#include "run/tail_step.h"
#include "tail/registry_writes.h"
#include "tail/removal.h"

namespace tessel {

std::string FileTypeClassName(const std::string& extension) {
  std::string name = LowerAscii(extension);
  if (!name.empty()) name.erase(0, 1);
  name += kClassSuffix;
  return name;
}

void RegisterFileType(App& app) {
  FileTypeRecord record = ReadFileTypeRecord(*app.package);
  if (!record.present) return;
  std::string program = InFolder(app, record.program);
  LogLine(app, kFileTypeLine, record.extension);

  const RegRoot root = app.ClassesRoot();
  std::string program_name = FileNamePart(program);
  // Quoted as the Run value is; the icon below is a path, not a command line.
  std::string command = Quoted(program);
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
      application.resize(application_size);
      DeleteKeyTree(app.platform.registry, root, application);
    }
  }

  std::string key = FileTypeClassName(record.extension);
  SetDefault(app, root, record.extension, key);
  SetDefault(app, root, key, record.description);
  const size_t class_size = key.size();
  key += kDefaultIcon;
  program += kFirstIcon;
  SetDefault(app, root, key, program);
  key.resize(class_size);
  key += kShell;
  SetDefault(app, root, key, kOpenVerb);
  key += '\\';
  key += kOpenVerb;
  if (!CreateAndClose(app.platform.registry, root, key)) LogFailed(app, root, key);
  key += kCommandKey;
  SetDefault(app, root, key, command);
}

void RemoveFileType(App& app) {
  FileTypeRecord type = ReadFileTypeRecord(*app.package);
  if (!type.present) return;
  Registry& reg = app.platform.registry;
  const RegRoot root = app.ClassesRoot();
  std::string class_name;
  if (RegKey ext = reg.OpenRead(root, type.extension)) {
    if (!reg.ReadString(ext, "", &class_name)) class_name.clear();
    reg.Close(ext);
  }
  LogLine(app, kRemoveFileTypeLine, type.extension);
  if (!class_name.empty()) DeleteKeyTree(reg, root, class_name);
  DeleteKeyTree(reg, root, type.extension);
}

}  // namespace tessel
