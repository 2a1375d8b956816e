#include "tail/autorun.h"

#include "package/install_tail.h"
#include "package/strings.h"
#include "run/run_texts.h"
#include "run/tail_step.h"
#include "tail/registry_writes.h"

namespace tessel {

void WriteAutorun(App& app) {
  ProgramRecord record = ReadProgramRecord(*app.package);
  if (!record.present) return;
  std::string program = InFolder(app, record.program);
  // Quoted: unquoted, a folder with blanks lets Windows try each blank-cut
  // prefix as a program first ("C:\Hidden.exe" for "C:\Hidden Tail\...").
  std::string data = Quoted(program);
  if (record.has_parameters) {
    data += ' ';
    data += Quoted(record.parameters);
  }
  std::string value = FileNamePart(program);

  Registry& r = app.platform.registry;
  const RegRoot root = app.MachineRoot();
  bool ok = false;
  // A new profile may lack the user's Run key; the machine's is always there.
  RegKey key = app.PerUser() ? r.Create(root, kRunKey) : r.OpenWrite(root, kRunKey);
  if (key) {
    ok = r.SetString(key, value, data);
    r.Close(key);
  }
  LogLine(app, kAutorunLine, program);
  if (!ok) LogFailed(app, root, kRunKey, key ? value : std::string());
}

void RemoveAutorun(App& app, const std::string& own_folder) {
  ProgramRecord autorun = ReadProgramRecord(*app.package);
  if (!autorun.present) return;
  Registry& reg = app.platform.registry;
  const std::string program_path = own_folder + autorun.program;
  if (RegKey run = reg.OpenWrite(app.MachineRoot(), kRunKey)) {
    reg.DeleteValue(run, FileNamePart(program_path));
    reg.Close(run);
  }
  LogLine(app, kRemoveAutorunLine, program_path);
}

}  // namespace tessel
